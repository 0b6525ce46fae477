// The handler's own operations: initial state, channel limits, window geometry and copyOut.
#include "importer/audio/audio_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace halvorn {
namespace {

// Exercises AudioHandler with no stream behind it. setChannels and bytesPerSample give the format
// from which setBufferSize derives the window's frame and value counts; prepareBuffer then sizes
// and silences the float window, and copyOut splits its interleaved floats into one buffer per
// channel. The copy tests write bufferStart, samplesPerBuffer and floatBuffer directly, to place
// known frames at a known position. The order of calls matters: format first, then setBufferSize,
// then prepareBuffer.
TEST(AudioHandler, StartsWithTheDocumentedValues)
{
    const AudioHandler handler(6);
    EXPECT_EQ(handler.totalSamples, -1);
    EXPECT_EQ(handler.channelCount, 0u);
    EXPECT_EQ(handler.outputChannelCount, 0u);
    EXPECT_EQ(handler.bytesPerSample, 2u);
    EXPECT_EQ(handler.sampleType, 3u);
    EXPECT_EQ(handler.flags, 0xFFFFFFFFu);
    EXPECT_EQ(handler.samplesPerBuffer, -1);
    EXPECT_EQ(handler.valuesPerBuffer, 0xFFFFFFFFu);
    EXPECT_EQ(handler.bufferStart, -1);
    EXPECT_EQ(handler.nextPosition, -1);
    EXPECT_EQ(handler.readCallback, nullptr);
    EXPECT_EQ(handler.maxChannels, 6u);
    EXPECT_TRUE(handler.rawBuffer.empty());
    EXPECT_TRUE(handler.floatBuffer.empty());
}

struct ChannelCase {
    std::uint32_t source, output, expectedOutput;
};

TEST(AudioHandler, SetChannelsLimitsTheOutputs)
{
    // Only the output count is limited: with the constructor's 6, a source of 8 keeps channelCount
    // 8 but gets 6 outputs. The pair 2/4 gives 2, so outputs never exceed the source channels
    // either.
    for (const ChannelCase& c : {ChannelCase{2, 2, 2}, ChannelCase{8, 8, 6}, ChannelCase{6, 6, 6},
                                 ChannelCase{1, 1, 1}, ChannelCase{2, 4, 2}}) {
        SCOPED_TRACE(testing::Message() << c.source << "/" << c.output);
        AudioHandler handler(6);
        handler.setChannels(c.source, c.output);
        EXPECT_EQ(handler.channelCount, c.source);
        EXPECT_EQ(handler.outputChannelCount, c.expectedOutput);
    }
}

struct GeometryCase {
    std::uint32_t channels, bytes;
    std::int32_t frames;
    std::uint32_t values;
};

TEST(AudioHandler, SetBufferSizeDerivesTheWindowGeometry)
{
    // Frames are the buffer size divided by channels times bytes, rounded down, and values are
    // frames times channels. For 6 channels of 3 bytes a frame takes 18 bytes, so 32768 / 18 gives
    // 1820 frames and 1820 * 6 = 10920 values. A zero channel count or width must give an empty
    // geometry instead of a division by zero.
    for (const GeometryCase& g : {GeometryCase{2, 2, 8192, 16384}, GeometryCase{1, 1, 32768, 32768},
                                  GeometryCase{6, 3, 1820, 10920}, GeometryCase{3, 2, 5461, 16383},
                                  GeometryCase{0, 2, 0, 0}, GeometryCase{2, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << g.channels << "x" << g.bytes);
        AudioHandler handler(6);
        handler.setChannels(g.channels, g.channels);
        handler.bytesPerSample = g.bytes;
        // A new handler already has -1 here, so another value is needed to show that setBufferSize
        // resets it.
        handler.nextPosition = 0;
        handler.setBufferSize(32768);
        EXPECT_EQ(handler.rawBuffer.size(), 32768u);
        EXPECT_TRUE(std::all_of(handler.rawBuffer.begin(), handler.rawBuffer.end(), [](auto b) { return b == 0; }));
        EXPECT_EQ(handler.samplesPerBuffer, g.frames);
        EXPECT_EQ(handler.valuesPerBuffer, g.values);
        EXPECT_EQ(handler.bufferStart, 2147483647);
        EXPECT_EQ(handler.nextPosition, -1);
        EXPECT_TRUE(handler.floatBuffer.empty());
    }
}

TEST(AudioHandler, PrepareBufferGivesAWindowOfSilenceInTheSameStorage)
{
    AudioHandler handler(6);
    handler.setChannels(2, 2);
    handler.setBufferSize(32768);
    handler.prepareBuffer();
    ASSERT_EQ(handler.floatBuffer.size(), 16384u);
    EXPECT_TRUE(std::all_of(handler.floatBuffer.begin(), handler.floatBuffer.end(), [](float v) { return v == 0.0f; }));

    // Dirties the window first; otherwise zeros left from the first call would hide a
    // prepareBuffer that clears nothing.
    std::fill(handler.floatBuffer.begin(), handler.floatBuffer.end(), 1.0f);
    const float* storage = handler.floatBuffer.data();
    handler.prepareBuffer();
    EXPECT_EQ(handler.floatBuffer.data(), storage);
    EXPECT_TRUE(std::all_of(handler.floatBuffer.begin(), handler.floatBuffer.end(), [](float v) { return v == 0.0f; }));

    handler.releaseBuffers();
    EXPECT_TRUE(handler.floatBuffer.empty());
    EXPECT_TRUE(handler.rawBuffer.empty());
    // empty() would also hold after a plain clear(), which keeps the allocation; zero capacity
    // shows that the memory was given back.
    EXPECT_EQ(handler.floatBuffer.capacity(), 0u);
    EXPECT_EQ(handler.rawBuffer.capacity(), 0u);
}

struct CopyCase {
    const char* name;
    std::int64_t position;
    std::uint32_t remaining;
    std::uint32_t copied;  // frames expected per channel
};

TEST(AudioHandler, CopyOutDeliversWhatTheWindowHolds)
{
    constexpr std::uint32_t kOffset = 7;
    for (const CopyCase& c : {CopyCase{"before the window", 999, 500, 0}, CopyCase{"at the window's end", 9192, 500, 0},
                              CopyCase{"partial run at the end", 9000, 500, 192}, CopyCase{"inside", 1000, 500, 500},
                              CopyCase{"exactly to the end", 8692, 500, 500}, CopyCase{"remaining 0", 2000, 0, 0}}) {
        SCOPED_TRACE(c.name);
        AudioHandler handler(6);
        handler.setChannels(2, 2);
        handler.setBufferSize(32768);
        handler.prepareBuffer();
        // The window covers frames 1000 to 9191. A copy from 9000 therefore gets 9192 - 9000 = 192
        // of its 500 frames, while one from 8692 ends exactly on the last frame.
        handler.bufferStart = 1000;
        handler.samplesPerBuffer = 8192;
        for (std::size_t i = 0; i < handler.floatBuffer.size(); ++i) {
            // Each float names its own frame and channel as frame * 10 + channel: index 3 is frame
            // 1001, channel 1, so 10011. A copy from the wrong frame or channel then shows in the
            // value.
            handler.floatBuffer[i] = static_cast<float>((1000 + i / 2) * 10 + i % 2);
        }
        std::vector<float> left(1000, -1.0f), right(1000, -1.0f);
        float* outputs[] = {left.data(), right.data()};
        std::int64_t position = c.position;
        std::uint32_t remaining = c.remaining, offset = kOffset;
        handler.copyOut(outputs, position, remaining, offset);
        // Position and offset advance, and remaining shrinks, by the same number of frames, so a
        // caller can refill the window and call again with the same variables. On a miss all three
        // stay as they were.
        EXPECT_EQ(position, c.position + c.copied);
        EXPECT_EQ(remaining, c.remaining - c.copied);
        EXPECT_EQ(offset, kOffset + c.copied);
        for (std::uint32_t k = 0; k < left.size(); ++k) {
            const bool written = k >= kOffset && k < kOffset + c.copied;
            // Output index kOffset receives the frame at c.position, so index k holds frame
            // c.position + k - 7. The value is used only where written is true.
            const auto frame = static_cast<float>((c.position + k - kOffset) * 10);
            ASSERT_EQ(left[k], written ? frame : -1.0f) << k;
            ASSERT_EQ(right[k], written ? frame + 1 : -1.0f) << k;
        }
    }
}

TEST(AudioHandler, CopyOutMissesAfterSetBufferSize)
{
    AudioHandler handler(6);
    handler.setChannels(2, 2);
    handler.setBufferSize(32768);
    float sentinel = -1.0f;
    float* outputs[] = {&sentinel, &sentinel};
    // The second start equals the bufferStart that setBufferSize leaves, and samplesPerBuffer is
    // already 8192, so by range alone it would lie inside the window. The float buffer is still
    // empty, so nothing may be copied.
    for (std::int64_t start : {std::int64_t{0}, std::int64_t{2147483647}}) {
        std::int64_t position = start;
        std::uint32_t remaining = 1, offset = 0;
        handler.copyOut(outputs, position, remaining, offset);
        EXPECT_EQ(position, start);
        EXPECT_EQ(remaining, 1u);
        EXPECT_EQ(offset, 0u);
    }
    EXPECT_EQ(sentinel, -1.0f);
}

TEST(AudioHandler, CopyOutTakesTheFirstSixOfEightChannels)
{
    AudioHandler handler(6);
    handler.setChannels(8, 8);
    handler.setBufferSize(32768);
    handler.prepareBuffer();
    handler.bufferStart = 0;
    // Shortens the window to 4 frames, so only the first 4 * 8 = 32 floats count.
    handler.samplesPerBuffer = 4;
    for (std::size_t i = 0; i < 32; ++i) {
        handler.floatBuffer[i] = static_cast<float>(i);
    }
    std::array<std::array<float, 4>, 8> buffers{};
    for (auto& b : buffers) {
        b.fill(-1.0f);
    }
    float* outputs[8];
    for (std::size_t c = 0; c < 8; ++c) {
        outputs[c] = buffers[c].data();
    }
    std::int64_t position = 0;
    std::uint32_t remaining = 4, offset = 0;
    handler.copyOut(outputs, position, remaining, offset);
    EXPECT_EQ(remaining, 0u);
    for (std::size_t c = 0; c < 8; ++c) {
        for (std::size_t k = 0; k < 4; ++k) {
            // Frames stay 8 floats apart although only 6 channels are delivered: frame 1 of
            // channel 2 is float 1 * 8 + 2 = 10. Output buffers 6 and 7 must keep their -1.
            EXPECT_EQ(buffers[c][k], c < 6 ? static_cast<float>(k * 8 + c) : -1.0f) << c << "," << k;
        }
    }
}

TEST(AudioHandler, CopyOutOfMonoIsAStraightCopy)
{
    AudioHandler handler(6);
    handler.setChannels(1, 1);
    handler.bytesPerSample = 1;
    handler.setBufferSize(32768);
    handler.prepareBuffer();
    handler.bufferStart = 0;
    for (std::size_t i = 0; i < handler.floatBuffer.size(); ++i) {
        handler.floatBuffer[i] = static_cast<float>(i) * 0.5f;
    }
    std::vector<float> out(32768);
    float* outputs[] = {out.data()};
    std::int64_t position = 0;
    // Asks for more than the 32768 frames of the window, so the copy must stop at its end and
    // leave 7232 remaining.
    std::uint32_t remaining = 40000, offset = 0;
    handler.copyOut(outputs, position, remaining, offset);
    EXPECT_EQ(remaining, 40000u - 32768u);
    EXPECT_EQ(out, handler.floatBuffer);
}

}  // namespace
}  // namespace halvorn
