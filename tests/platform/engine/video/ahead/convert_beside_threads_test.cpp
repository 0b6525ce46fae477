// The serial decode-ahead's two stages: with more than two cores the decoder goes on with the next
// picture while the one before converts, and a decode or a conversion that fails is answered at
// its frame and ends the run, on either path.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/src/engine/video/ahead/decode_ahead.h"
#include "platform/src/process/core_count.h"

namespace {

using platform_impl::DecodeAhead;
using platform_impl::FramePtr;

// The same value is passed for both the pitch and the argument after it in take, so a picture is
// 16 * 4 = 64 bytes, all of them written by fillRows.
constexpr std::ptrdiff_t kPitch = 16;
constexpr int kHeight = 4;
constexpr std::int64_t kFrames = 8;

// The frame gets no pixel buffers: its index travels in pts alone, which is all the conversion
// reads.
HRESULT decodeFrame(std::int64_t n, FramePtr& picture)
{
    picture.reset(av_frame_alloc());
    if (!picture) return E_OUTOFMEMORY;
    picture->pts = n;
    return S_OK;
}

void fillRows(const AVFrame& picture, std::uint8_t* rows)
{
    // One more than the index, so that frame 0 gives rows of 1 and differs from the zeros
    // takeFrame starts with.
    for (std::ptrdiff_t i = 0; i < kPitch * kHeight; ++i) rows[i] = static_cast<std::uint8_t>(picture.pts + 1);
}

bool takeFrame(DecodeAhead& ahead, std::int64_t n, HRESULT& status, std::vector<std::uint8_t>& rows)
{
    // Cleared for each take, so the bytes of the frame before cannot pass for this one's.
    rows.assign(kPitch * kHeight, 0);
    return ahead.take(n, rows.data(), kPitch, kPitch, kHeight, status);
}

// Frames 0 to count - 1 are taken whole, each with its own rows.
void expectFrames(DecodeAhead& ahead, std::int64_t count)
{
    std::vector<std::uint8_t> rows;
    for (std::int64_t n = 0; n < count; ++n) {
        // Starts as a failure, so the S_OK expected below has to come from take.
        HRESULT status = E_FAIL;
        ASSERT_TRUE(takeFrame(ahead, n, status, rows)) << "frame " << n;
        EXPECT_EQ(status, S_OK);
        EXPECT_EQ(rows.front(), n + 1);
        EXPECT_EQ(rows.back(), n + 1);
    }
}

TEST(ConvertBesideThreads, TheNextPictureDecodesWhileOneConverts)
{
    if (platform_impl::usableCores() < platform_impl::kConvertBesideFromCores) GTEST_SKIP() << "the worker converts as it decodes";
    // Declared before the DecodeAhead whose callbacks hold references to them, so they are
    // destroyed after it.
    std::mutex mutex;
    std::condition_variable changed;
    std::int64_t decodesBegun = 0;
    bool overlapped = false;
    DecodeAhead ahead(
        [&](std::int64_t n, FramePtr& picture) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                // Counted under the mutex the waiting conversion checks it with, so the wake-up
                // cannot be lost.
                ++decodesBegun;
            }
            changed.notify_all();
            return decodeFrame(n, picture);
        },
        [&](const AVFrame& picture, std::uint8_t* rows, std::ptrdiff_t) {
            if (picture.pts == 0) {
                // The first conversion lasts until the decoder is on the next picture.
                std::unique_lock<std::mutex> lock(mutex);
                // Frame 0's own decode makes the count 1 and the next one's makes it 2. The wait
                // releases the mutex, so the decoder can count meanwhile; if no second decode
                // begins, it returns false after two seconds and the test fails instead of
                // hanging.
                overlapped = changed.wait_for(lock, std::chrono::seconds(2), [&] { return decodesBegun >= 2; });
            }
            fillRows(picture, rows);
            return S_OK;
        },
        [] {}, 2, std::chrono::minutes(1));
    ahead.start(0, kFrames, kPitch, kHeight);
    expectFrames(ahead, kFrames);
    ahead.stop();
    EXPECT_TRUE(overlapped);
}

TEST(ConvertBesideThreads, AFailedStageIsAnsweredAtItsFrameAndEndsTheRun)
{
    constexpr std::int64_t kFailing = 3;
    // Exactly one stage fails in each row; S_OK marks the one that works.
    const struct {
        const char* name;
        HRESULT decodeFailure, convertFailure;
    } cases[] = {{"decode", E_FAIL, S_OK}, {"conversion", S_OK, E_OUTOFMEMORY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeAhead ahead(
            [&](std::int64_t n, FramePtr& picture) {
                // In the conversion row frame 3 decodes normally, so its failure can only come
                // from the second stage.
                return n == kFailing && c.decodeFailure != S_OK ? c.decodeFailure : decodeFrame(n, picture);
            },
            [&](const AVFrame& picture, std::uint8_t* rows, std::ptrdiff_t) {
                if (picture.pts == kFailing && c.convertFailure != S_OK) return c.convertFailure;
                fillRows(picture, rows);
                return S_OK;
            },
            [] {}, 2, std::chrono::minutes(1));
        ahead.start(0, kFrames, kPitch, kHeight);
        expectFrames(ahead, kFailing);
        std::vector<std::uint8_t> rows;
        HRESULT status = S_OK;
        // A failed frame is still answered: take returns true and the failure is in status. Frame
        // 4, after it, gets false.
        ASSERT_TRUE(takeFrame(ahead, kFailing, status, rows));
        EXPECT_EQ(status, c.decodeFailure != S_OK ? c.decodeFailure : c.convertFailure);
        EXPECT_FALSE(takeFrame(ahead, kFailing + 1, status, rows)) << "the run goes on past its failure";
        ahead.stop();
    }
}

}  // namespace
