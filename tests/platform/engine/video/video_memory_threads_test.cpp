// The memory of many open video files: the frame cache and the read-ahead queues stay within the
// process's budgets together whatever the order of the requests, a file left alone gives its
// decoders back when others begin to be read, and closing every file gives everything back.
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "platform/src/engine/video/ahead/decode_ahead.h"
#include "platform/test_seams.h"
#include "tests/platform/clip_decode.h"

namespace platform_testing {
namespace {

constexpr int kFiles = 12;
constexpr std::size_t kCacheBudget = 1 << 20;  // about 30 of these clips' pictures, of 12 x 40
constexpr std::size_t kAheadBudget = 400 << 10;  // room for a few queues at once

avigen::ClipOptions clip(avigen::Video video)
{
    avigen::ClipOptions options;
    options.video = video;
    options.frames = 40;
    return options;
}

class VideoMemoryThreadsTest : public PlatformTest {};

TEST_F(VideoMemoryThreadsTest, ManyFilesStayWithinTheProcessBudgetsAndGiveEverythingBackWhenClosed)
{
    const struct {
        const char* name;
        avigen::Video video;
        bool randomOrder;
    } cases[] = {
        {"h264, round robin", avigen::Video::H264, false},
        {"mpeg4, random order", avigen::Video::Mpeg4, true},
        {"mjpeg (side by side), random order", avigen::Video::Mjpeg, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform_test::ScopedFrameCacheBudget cache(kCacheBudget);
        const platform_test::ScopedDecodeAheadBudget ahead(kAheadBudget);
        const std::string path = avigen::clipPath(clip(c.video));
        std::vector<DecodedFrame> sequential;
        {
            VideoGraph v;
            ASSERT_EQ(v.open(path), S_OK);
            sequential = decodeToEnd(v);
            ASSERT_EQ(sequential.size(), 40u);
        }
        std::vector<std::unique_ptr<VideoGraph>> files;
        for (int i = 0; i < kFiles; ++i) {
            files.push_back(std::make_unique<VideoGraph>());
            ASSERT_EQ(files.back()->open(path), S_OK);
        }
        std::mt19937 random(7);
        std::size_t aheadSeen = 0;
        for (int k = 0; k < 5 * kFiles; ++k) {
            const int file = c.randomOrder ? static_cast<int>(random() % kFiles) : k % kFiles;
            const int from = c.randomOrder ? static_cast<int>(random() % 36) : (k / kFiles * 7) % 36;
            VideoGraph& v = *files[static_cast<std::size_t>(file)];
            ASSERT_EQ(v.seekFrame(from, v.avgTimePerFrame()), S_OK);
            for (int n = from; n < from + 4; ++n) {  // a short play: the queues fill
                EXPECT_EQ(nextFrame(v).hash, sequential[static_cast<std::size_t>(n)].hash) << "file " << file << " frame " << n;
                aheadSeen = std::max(aheadSeen, platform_test::decodeAheadBytes());
                EXPECT_LE(platform_test::frameCacheBytes(), kCacheBudget);
                EXPECT_LE(platform_test::decodeAheadBytes(), kAheadBudget);
            }
        }
        EXPECT_GT(aheadSeen, 0u) << "the plays decoded ahead";
        EXPECT_GT(platform_test::frameCacheBytes(), kCacheBudget / 2);
        files.clear();
        EXPECT_EQ(platform_test::frameCacheBytes(), 0u);
        EXPECT_EQ(platform_test::decodeAheadBytes(), 0u);
        EXPECT_EQ(platform_test::pictureBufferBytes(), 0u);
        EXPECT_EQ(platform_test::videoSourcesHoldingDecoders(), 0);
    }
}

TEST_F(VideoMemoryThreadsTest, FilesLeftAloneGiveTheirDecodersBackWhenOthersBeginToBeRead)
{
    const platform_test::ScopedVideoRestDelay longRest(60'000);  // no release of their own
    const std::string path = avigen::clipPath(clip(avigen::Video::H264));
    std::vector<std::unique_ptr<VideoGraph>> files;
    std::vector<std::uint64_t> firstFrames;
    constexpr int kOpen = 5;
    for (int i = 0; i < kOpen; ++i) {
        files.push_back(std::make_unique<VideoGraph>());
        ASSERT_EQ(files.back()->open(path), S_OK);
        ASSERT_EQ(files.back()->seekFrame(i, files.back()->avgTimePerFrame()), S_OK);
        firstFrames.push_back(nextFrame(*files.back()).hash);
        nextFrame(*files.back());
        std::this_thread::sleep_for(platform_impl::kPressureGrace + std::chrono::milliseconds(50));
    }
    // Each file that began to be read released those left alone but the last two.
    long holding = -1;
    for (int wait = 0; wait < 200 && holding != static_cast<long>(platform_impl::kHeldAtRest) + 1; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        holding = platform_test::videoSourcesHoldingDecoders();
    }
    EXPECT_EQ(holding, static_cast<long>(platform_impl::kHeldAtRest) + 1);
    // The first file decodes anew, as after a rest.
    VideoGraph& first = *files.front();
    ASSERT_EQ(first.seekFrame(0, first.avgTimePerFrame()), S_OK);
    EXPECT_EQ(nextFrame(first).hash, firstFrames.front());
}

}  // namespace
}  // namespace platform_testing
