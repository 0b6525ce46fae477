// importAudio over a scripted stream: the position rule, clamping and silence, failures, rewinds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "importer/audio/audio.h"
#include "importer/host/results.h"
#include "importer/instance/local_rec.h"
#include "tests/audio/scripted_stream.h"
#include "tests/support/platform_mocks.h"

namespace halvorn {
namespace {

using testing_audio::ReadStep;
using testing_audio::ScriptedStream;

// Sends requests to importAudio through a LocalRec tied to an AudioHandler, a ScriptedStream and a
// mocked graph. Position 0 seeks the graph to the start and begins again, while other positions
// are ignored and the request continues at the handler's nextPosition. Samples are copied from the
// handler's window, which is refilled from the stream when it runs out, so the outcome of a
// request depends on those before it. kUntouched marks output that importAudio must not write.
constexpr float kUntouched = -9.0f;

// A stereo file of `frames` frames, opened: the handler configured as the open leaves it, its
// graph's Seek rewinding the scripted stream.
class ImportAudio : public testing::Test {
protected:
    explicit ImportAudio(std::int64_t frames = 100000) : stream_(handler_, 2, frames)
    {
        // This is the default action, so a test's EXPECT_CALL on Seek that names no action only
        // counts the calls and still rewinds the stream.
        ON_CALL(graph_, Seek).WillByDefault([this](STREAM_TIME time) {
            EXPECT_EQ(time, 0);
            stream_.rewind();
            return S_OK;
        });
        record_.tag = kLocalRecTag;
        record_.hasAudio = 1;
        record_.audioHandler = &handler_;
        record_.audioMultiStream = &graph_;
    }

    // One request; the channel buffers hold count floats, pre-set to kUntouched.
    std::int32_t request(std::int64_t position, std::uint32_t count)
    {
        for (auto& channel : channels_) {
            channel.assign(count, kUntouched);
        }
        // The pointers are taken after assign, which may move a vector's storage when the count
        // grows.
        float* buffers[] = {channels_[0].data(), channels_[1].data()};
        AudioRequest audioRequest{};
        audioRequest.position = position;
        audioRequest.frameCount = count;
        audioRequest.channelBuffers = buffers;
        return importAudio(&recordPointer_, &audioRequest);
    }

    // Indices [from, to) of both channels hold the frames first, first + 1, ...
    void expectFrames(std::uint32_t from, std::uint32_t to, std::int64_t first) const
    {
        for (std::uint32_t k = from; k < to; ++k) {
            for (std::uint32_t c = 0; c < 2; ++c) {
                // Frames are numbered from the start of the stream, so a lost, repeated or swapped
                // frame shows as a wrong value.
                ASSERT_EQ(channels_[c][k], stream_.expected(first + (k - from), c)) << "index " << k << " channel " << c;
            }
        }
    }
    void expectAll(std::uint32_t from, std::uint32_t to, float value) const
    {
        for (std::uint32_t k = from; k < to; ++k) {
            for (std::uint32_t c = 0; c < 2; ++c) {
                ASSERT_EQ(channels_[c][k], value) << "index " << k << " channel " << c;
            }
        }
    }

    // Must stay declared before stream_, which is constructed from it: members are initialised in
    // declaration order.
    AudioHandler handler_{6};
    ScriptedStream stream_;
    testing::NiceMock<platform_mocks::MockAMMultiMediaStream> graph_;
    LocalRec record_{};
    LocalRec* recordPointer_ = &record_;
    std::vector<float> channels_[2];
};

TEST_F(ImportAudio, TheFirstRequestRewindsAndReadsOneFullWindow)
{
    EXPECT_CALL(graph_, Seek(0)).Times(1);
    ASSERT_EQ(request(0, 1000), resNoError);
    expectFrames(0, 1000, 0);
    EXPECT_EQ(handler_.nextPosition, 1000);
    ASSERT_EQ(stream_.calls().size(), 1u);
    EXPECT_EQ(stream_.calls()[0].position, 0);
    // A whole window is read although only 1000 frames were requested; the rest serves the
    // requests that follow.
    EXPECT_EQ(stream_.calls()[0].wanted, 8192u);
}

TEST_F(ImportAudio, AnyOtherRequestedPositionContinuesWhereTheLastRequestStopped)
{
    ASSERT_EQ(request(0, 1000), resNoError);
    std::int64_t next = 1000;
    EXPECT_CALL(graph_, Seek).Times(0);
    // Not even -1 or 99999 moves the reading point. The five requests take 5000 frames together,
    // fewer than the 8192 of the first window, so no second read is due.
    for (std::int64_t ignored : {std::int64_t{1000}, std::int64_t{5000}, std::int64_t{-1}, std::int64_t{99999}}) {
        SCOPED_TRACE(ignored);
        ASSERT_EQ(request(ignored, 1000), resNoError);
        expectFrames(0, 1000, next);
        next += 1000;
        EXPECT_EQ(handler_.nextPosition, next);
    }
    EXPECT_EQ(stream_.calls().size(), 1u) << "all served from the first window";
}

TEST_F(ImportAudio, ShortReadsAndWindowEdgesDeliverEveryFrameInOrder)
{
    // Reads of 1000, 3 and 1 frames, then full windows; requests that straddle window ends.
    stream_.then({.maxFrames = 1000});
    stream_.then({.maxFrames = 3});
    stream_.then({.maxFrames = 1});
    std::int64_t next = 0;
    // The 999 frames leave one in the first window. The next request takes it and one frame of the
    // 3-frame read, the third takes the other two, and the fourth uses up the 1-frame read. The
    // request for 9000 then needs two full windows.
    for (std::uint32_t count : {999u, 2u, 2u, 1u, 9000u, 8192u, 1u, 20000u}) {
        SCOPED_TRACE(count);
        // Only the first request may pass 0; a later 0 would rewind instead of continuing.
        ASSERT_EQ(request(next == 0 ? 0 : 1, count), resNoError);
        expectFrames(0, count, next);
        next += count;
        ASSERT_EQ(handler_.nextPosition, next);
    }
    for (std::size_t i = 0; i < stream_.calls().size(); ++i) {
        EXPECT_EQ(stream_.calls()[i].wanted, 8192u) << "read " << i;
    }
}

class ImportAudioOf10000 : public ImportAudio {
protected:
    ImportAudioOf10000() : ImportAudio(10000) {}
};

TEST_F(ImportAudioOf10000, ARequestOverTheEndGetsSilenceAfterTheLastFrame)
{
    ASSERT_EQ(request(0, 9000), resNoError);
    ASSERT_EQ(request(9000, 2000), resNoError);
    expectFrames(0, 1000, 9000);
    expectAll(1000, 2000, 0.0f);
    // Silence is not counted as progress: nextPosition stops at the last frame's end, 10000, not
    // at 9000 + 2000.
    EXPECT_EQ(handler_.nextPosition, 10000);

    const std::size_t reads = stream_.calls().size();
    ASSERT_EQ(request(10000, 500), resNoError);  // at the end: all silence, nothing read
    expectAll(0, 500, 0.0f);
    EXPECT_EQ(handler_.nextPosition, 10000);
    EXPECT_EQ(stream_.calls().size(), reads);
}

TEST_F(ImportAudioOf10000, ARequestEndingExactlyAtTheEndIsAllSamples)
{
    ASSERT_EQ(request(0, 4000), resNoError);
    ASSERT_EQ(request(4000, 6000), resNoError);
    expectFrames(0, 6000, 4000);
    EXPECT_EQ(handler_.nextPosition, 10000);
}

TEST_F(ImportAudioOf10000, AStartBeyondTheEndIsPastEndAndTouchesNothing)
{
    // Requests leave nextPosition at 10000 at most in this fixture, so the value is set by hand. A
    // start exactly at 10000 still succeeds with silence; one frame further is an error.
    handler_.nextPosition = 10001;
    EXPECT_EQ(request(10001, 10), resPastEnd);
    expectAll(0, 10, kUntouched);
    EXPECT_EQ(handler_.nextPosition, 10001);
    EXPECT_TRUE(stream_.calls().empty());
}

TEST_F(ImportAudio, ZeroFramesReadAndWriteNothing)
{
    // An empty request at position 0 still sets nextPosition to 0. The single read counted below
    // belongs to the request for 500 frames.
    ASSERT_EQ(request(0, 0), resNoError);
    EXPECT_EQ(handler_.nextPosition, 0);
    ASSERT_EQ(request(0, 500), resNoError);
    ASSERT_EQ(request(7, 0), resNoError);
    EXPECT_EQ(handler_.nextPosition, 500);
    EXPECT_EQ(stream_.calls().size(), 1u);
}

struct FailureCase {
    const char* name;
    ReadStep failingRead;
    std::int32_t result;
};

TEST_F(ImportAudio, AFailedReadKeepsWhatWasCopiedAndTheOldNextPosition)
{
    for (const FailureCase& c : {FailureCase{"read fails", {.result = resReadFailed}, resReadFailed},
                                 FailureCase{"read delivers nothing", {.maxFrames = 0}, resNoAudioData}}) {
        SCOPED_TRACE(c.name);
        stream_.rewind();
        ASSERT_EQ(request(0, 8000), resNoError);
        // Scripted only after the first request, whose read has to succeed. That request leaves
        // 8192 - 8000 = 192 frames in the window, so the next one copies these before it meets the
        // failing read.
        stream_.then(c.failingRead);
        EXPECT_EQ(request(8000, 1000), c.result);
        expectFrames(0, 192, 8000);  // the rest of the first window
        expectAll(192, 1000, kUntouched);
        // nextPosition moves only when a request succeeds, so the 192 frames already copied are
        // not counted.
        EXPECT_EQ(handler_.nextPosition, 8000);
    }
    // A rewinding request that fails keeps the 0 of its rewind.
    stream_.then({.result = resReadFailed});
    EXPECT_EQ(request(0, 10), resReadFailed);
    // The rewind sets nextPosition before the first read is tried, so the failure does not bring
    // back the 8000.
    EXPECT_EQ(handler_.nextPosition, 0);
}

TEST_F(ImportAudio, ARewindReadsTheStartAgainFromTheRewoundStream)
{
    // The window [0, 8192) is still there when the second request rewinds; the frames after it
    // must be frames 8192 and on, not the stream's start a second time.
    ASSERT_EQ(request(0, 1000), resNoError);
    EXPECT_CALL(graph_, Seek(0)).Times(1);
    ASSERT_EQ(request(0, 9000), resNoError);
    expectFrames(0, 9000, 0);
    EXPECT_EQ(handler_.nextPosition, 9000);

    // And a rewind from the middle of the audio.
    ASSERT_EQ(request(1, 30000), resNoError);
    EXPECT_CALL(graph_, Seek(0)).Times(1);
    ASSERT_EQ(request(0, 20000), resNoError);
    expectFrames(0, 20000, 0);
}

TEST(ImportAudioWithoutHandler, AnswersNoAudioDataAndTouchesNothing)
{
    // The empty record has neither hasAudio nor a handler. importAudio must answer before it uses
    // the handler, and it must not create one.
    LocalRec record{};
    record.tag = kLocalRecTag;
    LocalRec* pointer = &record;
    float sample = kUntouched;
    float* buffers[] = {&sample};
    AudioRequest audioRequest{};
    audioRequest.frameCount = 1;
    audioRequest.channelBuffers = buffers;
    EXPECT_EQ(importAudio(&pointer, &audioRequest), resNoAudioData);
    EXPECT_EQ(sample, kUntouched);
    EXPECT_EQ(record.audioHandler, nullptr);
}

}  // namespace
}  // namespace halvorn
