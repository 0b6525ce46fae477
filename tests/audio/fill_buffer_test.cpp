// fillBuffer: the window after short, failed and empty reads, and what it asks the stream for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "importer/audio/audio_handler.h"
#include "importer/host/results.h"
#include "tests/audio/scripted_stream.h"

namespace halvorn {
namespace {

using testing_audio::ReadStep;
using testing_audio::ScriptedStream;

// Checks the window that fillBuffer leaves behind. It asks the handler's readCallback for a full
// window, converts the delivered frames to floats and keeps the rest silent, while bufferStart and
// samplesPerBuffer record what the window holds. The reads come from a ScriptedStream or from a
// small callback within the test. silentFrom counts in floats, not frames, so in stereo the
// silence after 100 frames starts at 200.
bool silentFrom(const AudioHandler& handler, std::size_t first)
{
    return std::all_of(handler.floatBuffer.begin() + static_cast<std::ptrdiff_t>(first), handler.floatBuffer.end(),
                       [](float v) { return v == 0.0f; });
}

TEST(FillBuffer, AShortReadFillsTheStartOfTheWindowAndTheNextFillAsksAFullWindowAgain)
{
    AudioHandler handler(6);
    // Attaching the stream also readies the handler: fillBuffer works below with no call to
    // setChannels or setBufferSize.
    ScriptedStream stream(handler, 2, 100000);
    stream.then({.maxFrames = 100});

    ASSERT_EQ(handler.fillBuffer(5000, nullptr), resNoError);
    EXPECT_EQ(handler.bufferStart, 5000);
    EXPECT_EQ(handler.samplesPerBuffer, 100);
    ASSERT_EQ(handler.floatBuffer.size(), 16384u);
    for (std::size_t i = 0; i < 200; ++i) {
        // The stream delivers its frames in sequence from 0, whatever position is asked for. The
        // position 5000 only labels the window, and the next fill therefore gets frame 100.
        ASSERT_EQ(handler.floatBuffer[i], stream.expected(static_cast<std::int64_t>(i / 2), i % 2)) << i;
    }
    EXPECT_TRUE(silentFrom(handler, 200));

    const float* storage = handler.floatBuffer.data();
    ASSERT_EQ(handler.fillBuffer(5100, nullptr), resNoError);
    ASSERT_EQ(stream.calls().size(), 2u);
    EXPECT_EQ(stream.calls()[0].position, 5000);
    EXPECT_EQ(stream.calls()[0].wanted, 8192u);
    EXPECT_EQ(stream.calls()[1].position, 5100);
    // The short read lowered samplesPerBuffer to 100, and the next request must not be sized from
    // that value.
    EXPECT_EQ(stream.calls()[1].wanted, 8192u);
    EXPECT_EQ(handler.samplesPerBuffer, 8192);
    EXPECT_EQ(handler.floatBuffer[0], stream.expected(100, 0));
    EXPECT_EQ(handler.floatBuffer.data(), storage) << "a fill must reuse the float storage";
}

struct FailedFillCase {
    const char* name;
    ReadStep step;
    std::int32_t result;
};

TEST(FillBuffer, AFailedOrEmptyReadLeavesAnEmptyWindowAtThePosition)
{
    // A failing callback's code is returned as it is, even one like 12345. A read that succeeds
    // with no frames becomes resNoAudioData, so a caller that loops until it is served cannot
    // spin.
    for (const FailedFillCase& c : {FailedFillCase{"read fails", {.result = resReadFailed}, resReadFailed},
                                    FailedFillCase{"own code passed up", {.result = 12345}, 12345},
                                    FailedFillCase{"no frame", {.maxFrames = 0}, resNoAudioData}}) {
        SCOPED_TRACE(c.name);
        AudioHandler handler(6);
        ScriptedStream stream(handler, 2, 100000);
        ASSERT_EQ(handler.fillBuffer(0, nullptr), resNoError);  // a full window to be replaced
        stream.then(c.step);
        EXPECT_EQ(handler.fillBuffer(777, nullptr), c.result);
        EXPECT_EQ(handler.bufferStart, 777);
        // With 0 frames at 777 no position lies inside the window, so frames of the earlier fill
        // cannot be served by mistake.
        EXPECT_EQ(handler.samplesPerBuffer, 0);
        EXPECT_TRUE(silentFrom(handler, 0));
    }
}

TEST(FillBuffer, NeverTrustsACallbackThatReportsMoreThanItWasAsked)
{
    AudioHandler handler(6);
    ScriptedStream stream(handler, 2, 100000);
    // Reports 8242 frames for the 8192 asked. The count has to be capped, because samplesPerBuffer
    // limits what copyOut takes from a float window of 8192 frames.
    handler.readCallback = [](LocalRec*, AudioHandler*, std::int64_t, std::uint32_t wanted, std::uint8_t*,
                              std::int32_t* delivered) {
        *delivered = static_cast<std::int32_t>(wanted) + 50;
        return 0;
    };
    ASSERT_EQ(handler.fillBuffer(0, nullptr), resNoError);
    EXPECT_EQ(handler.samplesPerBuffer, 8192);
}

TEST(FillBuffer, ConvertsByTheHandlersSampleType)
{
    // Unsigned 8-bit mono: the bytes 0, 128, 255 of a three-frame read.
    AudioHandler handler(6);
    handler.setChannels(1, 1);
    handler.bytesPerSample = 1;
    handler.sampleType = sampleU8;
    handler.readCallback = [](LocalRec*, AudioHandler*, std::int64_t, std::uint32_t wanted, std::uint8_t* destination,
                              std::int32_t* delivered) {
        *delivered = 0;
        EXPECT_EQ(wanted, 32768u);
        destination[0] = 0;
        destination[1] = 128;
        destination[2] = 255;
        *delivered = 3;
        return 0;
    };
    // Comes after the format is set: one channel of one byte makes the 32768 frames that the
    // callback expects to be asked for.
    handler.setBufferSize(32768);
    ASSERT_EQ(handler.fillBuffer(0, nullptr), resNoError);
    EXPECT_EQ(handler.floatBuffer[0], -1.0f);
    EXPECT_EQ(handler.floatBuffer[1], 0.0f);
    EXPECT_EQ(handler.floatBuffer[2], 0.9921875f);
    // The raw bytes after the third are 0, which U8 would convert to -1.0. Silence here shows that
    // only the delivered frames are converted.
    EXPECT_TRUE(silentFrom(handler, 3));
}

}  // namespace
}  // namespace halvorn
