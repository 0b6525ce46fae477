// getFrame over a mock video stream, surface and sample and a fake host raster: the seek rule,
// the update flags, the call order, the lazy sample and raster, each failure with the
// destination left as it was, the time base of the frame time, and the choices for a file
// without video and a request without a destination.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "importer/host/results.h"
#include "tests/streams/fake_raster_host.h"
#include "tests/streams/mock_file.h"

namespace {

using namespace streams_test;
using halvorn::resBadFile;
using halvorn::resMemoryError;
using halvorn::resNoError;
using halvorn::resReadFailed;
using ::testing::_;
using ::testing::InSequence;
using ::testing::IsNull;
using ::testing::Return;

// The null test comes first, so a call without a rectangle fails the match instead of crashing the
// test.
MATCHER_P4(IsRect, left, top, right, bottom, "")
{
    return arg != nullptr && arg->left == left && arg->top == top && arg->right == right && arg->bottom == bottom;
}

// A value found nowhere in kConverted, so every byte a copy delivers differs from the fill.
constexpr std::uint8_t kDestinationFill = 0xD7;

// A 2 x 2 surface, pitch 8: top row 01..06, bottom row 11..16.
const std::uint8_t kSurfacePixels[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE, 0xEE,
                                         0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0xEE, 0xEE};
// What the surface above must become: rows in reverse order, bottom row first, and a 0xFF added
// after each three bytes. A row uses 6 of its 8 bytes; a 0xEE here would mean the conversion had
// walked into the padding instead of stepping by the pitch.
const std::vector<std::uint8_t> kConverted = {0x11, 0x12, 0x13, 0xFF, 0x14, 0x15, 0x16, 0xFF,
                                              0x01, 0x02, 0x03, 0xFF, 0x04, 0x05, 0x06, 0xFF};

// A video record wired to mocks whose default answers make a request succeed. A test changes one
// answer or adds an expectation; an EXPECT_CALL without an action of its own still runs the
// default set here. The record and the lambdas hold addresses of members, so an object of this
// type must stay where it was built.
struct VideoRecord {
    VideoRecord()
    {
        halvorn::LocalRec& rec = *record;
        rec.hasVideo = 1;
        // 25 fps in units of 100 ns. With no header rate this gives the time base 2500/100, so
        // frame n is asked for as n x 100.
        rec.avgTimePerFrame = 400'000;
        rec.videoMultiStream = &graph;
        rec.ddStream = &ddStream;
        rec.surface = &surface;
        graph.grant();
        ddStream.grant();
        surface.grant();
        std::memcpy(pixels, kSurfacePixels, sizeof pixels);
        ON_CALL(ddStream, GetFormat).WillByDefault([](DDSURFACEDESC* desc, IDirectDrawPalette**, DDSURFACEDESC*, DWORD*) {
            desc->dwWidth = 2;
            desc->dwHeight = 2;
            return S_OK;
        });
        ON_CALL(ddStream, CreateSample).WillByDefault(HandOut<3>(&sample));
        ON_CALL(surface, Lock).WillByDefault([this](LPRECT, LPDDSURFACEDESC desc, DWORD, HANDLE) {
            return fillLock(desc);
        });
        // Only calls that reach this default are noted in seeks. A test that scripts Seek with its
        // own action leaves the list empty.
        ON_CALL(graph, Seek).WillByDefault([this](STREAM_TIME time) {
            seeks.push_back(time);
            return S_OK;
        });
    }
    // The destructor body runs before any member is destroyed, so the mocks and the host are still
    // alive while the record's streams are closed.
    ~VideoRecord() { halvorn::closeStreams(record.handle); }

    // Kept apart from the default action so that a test scripting a sequence of locks can still
    // let one of them succeed with real pixels.
    HRESULT fillLock(LPDDSURFACEDESC desc)
    {
        desc->dwWidth = 2;
        desc->dwHeight = 2;
        desc->lPitch = 8;
        desc->lpSurface = pixels;
        return S_OK;
    }

    // Reads the destination size at the time of the call, so a test may change destWidth and
    // destHeight after construction.
    halvorn::FrameRequest request(std::int32_t frameTime, std::uint8_t flags = 0)
    {
        halvorn::FrameRequest request{};
        request.destWidth = destWidth;
        request.destHeight = destHeight;
        request.frameFlags = flags;
        request.frameTime = frameTime;
        request.destRaster = destination.handle();
        return request;
    }
    // Each call builds a new request; what links one call to the next is the state in the record,
    // above all lastFrameIndex.
    std::int32_t get(std::int32_t frameTime, std::uint8_t flags = 0)
    {
        halvorn::FrameRequest r = request(frameTime, flags);
        return halvorn::getFrame(record.handle, &r);
    }
    bool destinationUntouched() const
    {
        for (std::uint8_t byte : destination.pixels)
            if (byte != kDestinationFill) return false;
        return true;
    }

    // Members are destroyed in reverse order: the host, declared first, outlives the rasters and
    // the record, and the record goes before the mocks it points to.
    FakeRasterHost host;
    NiceMock<MockAMMultiMediaStream> graph;
    NiceMock<MockDirectDrawMediaStream> ddStream;
    NiceMock<MockDirectDrawSurface> surface;
    NiceMock<MockDirectDrawStreamSample> sample;
    Record record;
    std::uint8_t pixels[16];
    std::vector<STREAM_TIME> seeks;
    std::int32_t destWidth = 2;
    std::int32_t destHeight = 2;
    FakeRaster destination{RECT{0, 0, 2, 2}, kDestinationFill};
};

// One record serves the whole table, so each row depends on the one before it. The index is
// frameTime / 100 toward zero, and a seek is left out only when it equals the last index plus one:
// 900 gives 9 after 2, so it seeks to 9 x 400 000 + 200 000 = 3 800 000.
TEST(GetFrame, SeeksOnlyWhenARequestDoesNotFollowTheLastOne)
{
    struct Step {
        std::int32_t frameTime;
        std::optional<STREAM_TIME> seek;
        std::int32_t index;
    };
    // Without a duration the seek aims at the middle of the frame: index x 400 000 + 200 000.
    const Step steps[] = {
        {0, 200'000, 0},           // a new record: index 0 differs from 0 + 1
        {100, {}, 1},              // follows
        {250, {}, 2},              // 2.5 truncated, follows
        {250, 1'000'000, 2},       // the same index again seeks
        {900, 3'800'000, 9},       // forward jump
        {500, 2'200'000, 5},       // backward jump
        {600, {}, 6},              //
        {2000, 8'200'000, 20},     //
        {0, 200'000, 0},           //
        {300, 1'400'000, 3},       // index 3 right after index 0 at 25 fps
        {199, 600'000, 1},         // truncated toward zero
        {-50, 200'000, 0},         //
        {-150, -200'000, -1},      //
        {-50, {}, 0},              // 0 follows -1
    };
    VideoRecord video;
    for (const Step& step : steps) {
        SCOPED_TRACE("frameTime " + std::to_string(step.frameTime));
        video.seeks.clear();
        // ASSERT, because a failed step would leave another last index and make the later rows
        // meaningless.
        ASSERT_EQ(video.get(step.frameTime), resNoError);
        EXPECT_EQ(video.seeks, step.seek ? std::vector<STREAM_TIME>{*step.seek} : std::vector<STREAM_TIME>{});
        EXPECT_EQ(video.record->lastFrameIndex, step.index);
    }
}

TEST(GetFrame, FirstRequestOfARecordAlwaysSeeks)
{
    VideoRecord video;
    ASSERT_EQ(video.get(100), resNoError);  // index 1 = lastFrameIndex 0 + 1, yet a fresh stream
    EXPECT_EQ(video.seeks, std::vector<STREAM_TIME>{600'000});
}

// 0x0C shows that a neighbouring bit does not disturb the test of 0x08, and 0xF7, every bit but
// that one, that no other bit can stand in for it.
TEST(GetFrame, UpdatesContinuouslyOnlyWhenFlagBit8IsSet)
{
    struct Case {
        std::uint8_t frameFlags;
        DWORD updateFlags;
    };
    for (const Case c : {Case{0x08, SSUPDATE_CONTINUOUS}, Case{0x0C, SSUPDATE_CONTINUOUS}, Case{0x04, 0}, Case{0, 0},
                         Case{0xF7, 0}}) {
        // Cast to int because a std::uint8_t would be printed as a character.
        SCOPED_TRACE(int(c.frameFlags));
        VideoRecord video;
        EXPECT_CALL(video.sample, Update(c.updateFlags, IsNull(), IsNull(), 0u));
        EXPECT_EQ(video.get(0, c.frameFlags), resNoError);
    }
}

// Follows a first request from the format query to the host's copy. The surface is locked and
// unlocked once before Update and again after it; the pixels converted are those of the second
// lock.
TEST(GetFrame, DecodesConvertsAndHandsTheFrameToTheHostInOrder)
{
    VideoRecord video;
    // Made different from the 2 x 2 frame so that a mix-up of frame size and destination size
    // shows in the raster or in the rectangles.
    video.destWidth = 4;
    video.destHeight = 3;
    {
        // The sequence binds the expectations made inside these braces; the calls themselves come
        // later and are still held to the order.
        InSequence order;
        EXPECT_CALL(video.ddStream, GetFormat(_, IsNull(), IsNull(), IsNull()));
        EXPECT_CALL(video.graph, Seek(200'000));
        EXPECT_CALL(video.ddStream, CreateSample(&video.surface, IsRect(0, 0, 2, 2), DDSFF_PROGRESSIVERENDER, _));
        EXPECT_CALL(video.surface, Lock(IsNull(), _, DDLOCK_WAIT, IsNull()));
        EXPECT_CALL(video.surface, Unlock(_));
        EXPECT_CALL(video.sample, Update(0u, _, _, _));
        EXPECT_CALL(video.surface, Lock(IsNull(), _, DDLOCK_WAIT, IsNull()));
        EXPECT_CALL(video.surface, Unlock(_));
    }
    ASSERT_EQ(video.get(0), resNoError);

    // The raster has the frame's size, not the destination's; the host scales.
    ASSERT_EQ(video.host.created.size(), 1u);
    EXPECT_EQ(video.host.created[0].right, 2);
    EXPECT_EQ(video.host.created[0].bottom, 2);
    const halvorn::RasterHandle frame = video.record->frameRaster;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(video.host.rasterOf(frame)->pixels, kConverted);
    ASSERT_EQ(video.host.copies.size(), 1u);
    const CopyCall& copy = video.host.copies[0];
    EXPECT_EQ(copy.source, frame);
    EXPECT_EQ(copy.destination, video.destination.handle());
    EXPECT_TRUE((copy.sourceRect.left == 0 && copy.sourceRect.top == 0 && copy.sourceRect.right == 2 &&
                 copy.sourceRect.bottom == 2));
    EXPECT_TRUE((copy.destinationRect.left == 0 && copy.destinationRect.top == 0 && copy.destinationRect.right == 4 &&
                 copy.destinationRect.bottom == 3));
    EXPECT_EQ(copy.mode, 0);
}

TEST(GetFrame, SampleAndRasterAreMadeOnceAndReused)
{
    VideoRecord video;
    EXPECT_CALL(video.ddStream, CreateSample).Times(1);
    // The times give indices 0, 1, 2 and 7, so both following and seeking requests have to reuse
    // the same sample and raster.
    for (std::int32_t time : {0, 100, 200, 700}) ASSERT_EQ(video.get(time), resNoError);
    EXPECT_EQ(video.host.created.size(), 1u);
    EXPECT_EQ(video.host.copies.size(), 4u);
    // One reference remains after four requests, so none of them added one and kept it.
    EXPECT_EQ(video.sample.refs(), 1);
    EXPECT_EQ(video.destination.pixels, kConverted);
}

// Each case delivers index 4 first and then fails on index 7, which does not follow and therefore
// seeks. The last index tells how far the request got: a failed Seek leaves 4, while a failure
// after it leaves 7, because the index is stored between Seek and Update.
TEST(GetFrame, FailuresAnswerWithTheDestinationUntouched)
{
    struct Case {
        const char* name;
        std::function<void(VideoRecord&)> fail;
        std::int32_t result;
        std::int32_t lastFrameIndex;  // after a request for index 7 following index 4
        bool sampleSet;
    };
    // The sample stays set in each case because the first request already made it.
    // MS_S_ENDOFSTREAM is a success code by its HRESULT sign, so testing with FAILED alone would
    // show a stale picture at the end of the stream.
    const Case cases[] = {
        {"Seek fails", [](VideoRecord& v) { ON_CALL(v.graph, Seek).WillByDefault(Return(E_FAIL)); }, resReadFailed, 4,
         true},
        {"Update fails", [](VideoRecord& v) { ON_CALL(v.sample, Update).WillByDefault(Return(E_FAIL)); },
         resReadFailed, 7, true},
        {"Update at the end of the stream",
         [](VideoRecord& v) { ON_CALL(v.sample, Update).WillByDefault(Return(MS_S_ENDOFSTREAM)); }, resReadFailed, 7,
         true},
        {"lock after the update fails",
         [](VideoRecord& v) {
             // The first lock may succeed without filling the description, since nothing of it is
             // used; the second one decides the result.
             EXPECT_CALL(v.surface, Lock).WillOnce(Return(DD_OK)).WillOnce(Return(DDERR_SURFACEBUSY));
         },
         resReadFailed, 7, true},
        {"first lock fails: not looked at",
         [](VideoRecord& v) {
             EXPECT_CALL(v.surface, Lock)
                 .WillOnce(Return(DDERR_SURFACEBUSY))
                 .WillOnce([&v](LPRECT, LPDDSURFACEDESC desc, DWORD, HANDLE) { return v.fillLock(desc); });
         },
         resNoError, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoRecord video;
        ASSERT_EQ(video.get(400), resNoError);  // index 4 delivered
        // The first delivery wrote the picture here, so the fill has to be restored before the
        // failing request can be judged.
        std::memset(video.destination.pixels.data(), kDestinationFill, video.destination.pixels.size());
        video.host.copies.clear();
        // Installed only now, so that the first request runs on the defaults and succeeds.
        c.fail(video);
        EXPECT_EQ(video.get(700), c.result);
        EXPECT_EQ(video.record->lastFrameIndex, c.lastFrameIndex);
        EXPECT_EQ(video.record->ddSample != nullptr, c.sampleSet);
        EXPECT_EQ(video.destinationUntouched(), c.result != resNoError);
        EXPECT_EQ(video.host.copies.size(), c.result != resNoError ? 0u : 1u);
    }
}

// Any answer but 0 counts as a refusal, the positive 7 as much as the negative ones.
TEST(GetFrame, CopyTheHostRefusesIsAFailure)
{
    for (const std::int32_t answer : {-1, -2, 7}) {
        SCOPED_TRACE(answer);
        VideoRecord video;
        video.host.copyAnswer = answer;
        EXPECT_CALL(video.surface, Unlock).Times(4);  // two a request: the surface is never left locked
        EXPECT_EQ(video.get(300), resReadFailed);
        EXPECT_EQ(video.host.copies.size(), 1u);
        EXPECT_TRUE(video.destinationUntouched());
        // The index is stored although nothing was delivered, so the request for 400 below counts
        // as following.
        EXPECT_EQ(video.record->lastFrameIndex, 3);
        // The next request, with a copy the host takes, delivers.
        video.host.copyAnswer = 0;
        EXPECT_EQ(video.get(400), resNoError);
        EXPECT_EQ(video.destination.pixels, kConverted);
    }
}

// Two failures with different effects. A failed Seek is tried again at the same time of 200 000
// when the frame is asked for once more. A failed CreateSample comes after the seek: index 3 is
// already stored and the sample is still null, so the request for index 4 makes the sample then.
TEST(GetFrame, FailedSeekIsRepeatedAndFailedSampleIsMadeOnTheNextTry)
{
    VideoRecord video;
    EXPECT_CALL(video.graph, Seek(200'000)).WillOnce(Return(E_FAIL)).WillOnce(Return(S_OK));
    EXPECT_EQ(video.get(0), resReadFailed);
    EXPECT_EQ(video.get(0), resNoError);

    VideoRecord fresh;
    EXPECT_CALL(fresh.ddStream, CreateSample)
        .WillOnce(Return(MS_E_SAMPLEALLOC))
        .WillOnce(HandOut<3>(&fresh.sample));
    EXPECT_EQ(fresh.get(300), resReadFailed);
    EXPECT_EQ(fresh.record->lastFrameIndex, 3);
    EXPECT_EQ(fresh.record->ddSample, nullptr);
    EXPECT_TRUE(fresh.destinationUntouched());
    EXPECT_EQ(fresh.get(400), resNoError);
    EXPECT_EQ(fresh.record->ddSample, &fresh.sample);
    EXPECT_EQ(fresh.destination.pixels, kConverted);
}

// The index is frameTime divided by the scale getFileInfo reports: 1 for 25/1, 100 for 30000/1001
// (reported as 2997/100), 1001 for 24000/1001, which is kept as it is, and 100 without a type-2
// header. So 57, 5700 and 57 x 1001 all name frame 57, and 5799 is cut down to it.
TEST(GetFrame, FrameTimeCountsInTheScaleTheInformationReports)
{
    struct Case {
        const char* name;
        bool type2;
        DWORD rate;
        DWORD scale;
        std::int32_t frameTime;
        std::int32_t index;
        STREAM_TIME seek;  // the middle of frame 57, from the header's rate for a type-2 file
    };
    const Case cases[] = {
        {"PAL DV 25/1", true, 25, 1, 57, 57, 23'000'000},
        {"NTSC DV 30000/1001", true, 30000, 1001, 5700, 57, 19'185'833},      // 57.5 x 333 666.67
        {"type-2 24000/1001", true, 24000, 1001, 57 * 1001, 57, 23'982'291},  // 57.5 x 417 083.33
        {"default time base", false, 0, 0, 5799, 57, 23'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame time stays at 400 000 whatever the header says, so a seek that wrongly used it
        // would give 23 000 000 for the NTSC case in place of 19 185 833.
        VideoRecord video;
        video.record->isType2Avi = c.type2 ? 1 : 0;
        video.record->aviHeader.dwRate = c.rate;
        video.record->aviHeader.dwScale = c.scale;
        ASSERT_EQ(video.get(c.frameTime), resNoError);
        EXPECT_EQ(video.record->lastFrameIndex, c.index);
        EXPECT_EQ(video.seeks, std::vector<STREAM_TIME>{c.seek});
    }

    // PAL DV frames 0..99 are 100 frames, read straight through after the first seek.
    VideoRecord pal;
    pal.record->isType2Avi = 1;
    pal.record->aviHeader.dwRate = 25;
    pal.record->aviHeader.dwScale = 1;
    // With a scale of 1 each step is one frame. Divided by a fixed 100, all of these times would
    // fall on index 0 and each request would seek again.
    for (std::int32_t frame = 0; frame < 100; ++frame) ASSERT_EQ(pal.get(frame), resNoError);
    EXPECT_EQ(pal.record->lastFrameIndex, 99);
    EXPECT_EQ(pal.seeks, std::vector<STREAM_TIME>{200'000});
}

// Three refusals: a null destination is a memory error and is found before any stream call, a
// type-2 scale of 0, which cannot divide a frame time, is a bad file, and so is a record without
// video.
TEST(GetFrame, RefusesWhatItCannotServeWithoutTouchingAnything)
{
    VideoRecord noDestination;
    EXPECT_CALL(noDestination.ddStream, GetFormat).Times(0);
    EXPECT_CALL(noDestination.graph, Seek).Times(0);
    EXPECT_CALL(noDestination.surface, Lock).Times(0);
    halvorn::FrameRequest request = noDestination.request(500);
    request.destRaster = nullptr;
    EXPECT_EQ(halvorn::getFrame(noDestination.record.handle, &request), resMemoryError);
    // The last index is left alone too, so the refused request does not affect whether the next
    // one follows.
    EXPECT_EQ(noDestination.record->lastFrameIndex, 0);

    VideoRecord badScale;
    badScale.record->isType2Avi = 1;
    badScale.record->aviHeader.dwRate = 25;
    badScale.record->aviHeader.dwScale = 0;
    EXPECT_CALL(badScale.graph, Seek).Times(0);
    // The refusal has to come before the index is worked out, or 500 would be divided by 0.
    EXPECT_EQ(badScale.get(500), resBadFile);

    FakeRasterHost host;
    Record audioOnly;
    audioOnly->hasAudio = 1;
    FakeRaster destination{RECT{0, 0, 2, 2}, kDestinationFill};
    halvorn::FrameRequest audioRequest{};
    audioRequest.destRaster = destination.handle();
    EXPECT_EQ(halvorn::getFrame(audioOnly.handle, &audioRequest), resBadFile);
    EXPECT_TRUE(host.created.empty());
}

// The raster is asked for while the surface is locked for the second time, so the failure path has
// to unlock as well: one Unlock before Update and one here make the two.
TEST(GetFrame, NoRasterFromTheHostIsAMemoryError)
{
    VideoRecord video;
    video.host.failNew = true;
    EXPECT_CALL(video.surface, Unlock).Times(2);  // the surface is not left locked
    EXPECT_EQ(video.get(0), resMemoryError);
    EXPECT_TRUE(video.destinationUntouched());
    // The record must hold no raster after the refusal, as a handle kept here is what later
    // requests reuse.
    EXPECT_EQ(video.record->frameRaster, nullptr);
}

}  // namespace
