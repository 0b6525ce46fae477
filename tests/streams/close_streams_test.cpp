// closeStreams on a record holding one mock of every kind: the graphs stopped first, the raster
// disposed, every object released once in the fixed order, every field null afterwards, the
// descriptive fields kept; and the partial records a failed open leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "importer/audio/audio_handler.h"
#include "importer/host/results.h"
#include "tests/streams/fake_raster_host.h"
#include "tests/streams/mock_file.h"

namespace {

using namespace streams_test;
using halvorn::resNoError;
using ::testing::InSequence;

// Runs closeStreams on records filled to different degrees and checks which calls it makes, in
// what order, and what it leaves in the record. FullRecord is the completely filled case: hold()
// calls grant() on each mock and stores it in its field, and liveMockCount() must be back at zero
// after the teardown. The raster is disposed through the fake host, which notes the handle. The
// later cases clear the running flag or leave fields null.
struct FullRecord {
    FullRecord()
    {
        halvorn::LocalRec& rec = *record;
        // closeStreams stops the graphs when this is set; the partial test clears it to see that
        // they are left alone.
        rec.streamsRunning = 1;
        rec.hasVideo = 1;
        rec.hasAudio = 1;
        // This and the other descriptive values are arbitrary but non-zero, so a teardown that
        // wiped them would be noticed.
        rec.avgTimePerFrame = 400'000;
        rec.duration = 123;
        rec.lastFrameIndex = 42;
        rec.surfaceDesc.dwWidth = 320;
        rec.waveFormat.nChannels = 2;
        rec.isType2Avi = 1;
        rec.aviHeader.dwRate = 25;
        hold(rec.ddSample, ddSample);
        hold(rec.ddStream, ddStream);
        hold(rec.videoMediaStream, videoStream);
        hold(rec.audioSample, audioSample);
        hold(rec.audioMediaStream, audioMediaStream);
        hold(rec.audioStream, audioStream);
        hold(rec.audioData, audioData);
        hold(rec.videoMultiStream, videoGraph);
        hold(rec.audioMultiStream, audioGraph);
        hold(rec.surface, surface);
        hold(rec.directDraw, directDraw);
        rec.frameRaster = raster.handle();
        // A real handler on the heap, not a mock; FullRecord keeps no other pointer to it and
        // leaves it to closeStreams.
        rec.audioHandler = new halvorn::AudioHandler(6);
        rec.audioHandler->setChannels(2, 2);
        rec.audioHandler->setBufferSize(32768);
    }
    template <class Interface, class Mock>
    static void hold(Interface*& field, Mock& mock)
    {
        // One grant for the one Release() that closeStreams is expected to make on the field.
        mock.grant();
        field = &mock;
    }

    // Its constructor registers the fake raster table, through which the disposal reaches the
    // disposed list.
    FakeRasterHost host;
    FakeRaster raster{RECT{0, 0, 2, 2}, 0};
    // NiceMock keeps calls without an expectation quiet, such as the releases in the partial test.
    NiceMock<MockDirectDrawStreamSample> ddSample;
    NiceMock<MockDirectDrawMediaStream> ddStream;
    NiceMock<MockMediaStream> videoStream;
    NiceMock<MockAudioStreamSample> audioSample;
    NiceMock<MockMediaStream> audioMediaStream;
    NiceMock<MockAudioMediaStream> audioStream;
    NiceMock<MockAudioData> audioData;
    NiceMock<MockAMMultiMediaStream> videoGraph;
    NiceMock<MockAMMultiMediaStream> audioGraph;
    NiceMock<MockDirectDrawSurface> surface;
    NiceMock<MockDirectDraw> directDraw;
    // Declared last and so destroyed first, while the mocks its fields may point at still exist.
    Record record;
};

TEST(CloseStreams, StopsTheGraphsThenReleasesEverythingInOrder)
{
    FullRecord full;
    // Taken before the teardown, to compare the descriptive fields with afterwards.
    const halvorn::LocalRec before = *full.record;
    {
        // Chains the expectations below: each must be met exactly once and in this order. Both
        // graphs stop before anything is released, each graph goes after its own streams and
        // samples, and the surface goes before DirectDraw.
        InSequence order;
        EXPECT_CALL(full.videoGraph, SetState(STREAMSTATE_STOP));
        EXPECT_CALL(full.audioGraph, SetState(STREAMSTATE_STOP));
        EXPECT_CALL(full.ddSample, Release());
        EXPECT_CALL(full.ddStream, Release());
        EXPECT_CALL(full.videoStream, Release());
        EXPECT_CALL(full.audioSample, Release());
        EXPECT_CALL(full.audioMediaStream, Release());
        EXPECT_CALL(full.audioStream, Release());
        EXPECT_CALL(full.audioData, Release());
        EXPECT_CALL(full.videoGraph, Release());
        EXPECT_CALL(full.audioGraph, Release());
        EXPECT_CALL(full.surface, Release());
        EXPECT_CALL(full.directDraw, Release());
    }
    EXPECT_EQ(halvorn::closeStreams(full.record.handle), resNoError);
    // Comparing the whole list checks the handle and that it was disposed once. Where the disposal
    // falls among the releases is not pinned.
    EXPECT_EQ(full.host.disposed, std::vector<halvorn::RasterHandle>{full.raster.handle()});
    EXPECT_EQ(liveMockCount(), 0);

    halvorn::LocalRec& rec = *full.record;
    // The cast to const void* brings the different pointer types into one list.
    for (const void* field :
         {static_cast<const void*>(rec.ddSample), static_cast<const void*>(rec.ddStream),
          static_cast<const void*>(rec.videoMediaStream), static_cast<const void*>(rec.audioSample),
          static_cast<const void*>(rec.audioMediaStream), static_cast<const void*>(rec.audioStream),
          static_cast<const void*>(rec.audioData), static_cast<const void*>(rec.videoMultiStream),
          static_cast<const void*>(rec.audioMultiStream), static_cast<const void*>(rec.surface),
          static_cast<const void*>(rec.directDraw), static_cast<const void*>(rec.frameRaster),
          static_cast<const void*>(rec.audioHandler)})
        EXPECT_EQ(field, nullptr);
    // What the record knew about the file stays.
    EXPECT_EQ(rec.streamsRunning, 1);
    EXPECT_EQ(rec.hasVideo, 1);
    EXPECT_EQ(rec.hasAudio, 1);
    EXPECT_EQ(rec.avgTimePerFrame, before.avgTimePerFrame);
    EXPECT_EQ(rec.duration, before.duration);
    EXPECT_EQ(rec.lastFrameIndex, 42);
    // Comparing the whole structure also covers members the fixture did not set.
    EXPECT_EQ(0, std::memcmp(&rec.surfaceDesc, &before.surfaceDesc, sizeof rec.surfaceDesc));
    EXPECT_EQ(0, std::memcmp(&rec.waveFormat, &before.waveFormat, sizeof rec.waveFormat));
    EXPECT_EQ(0, std::memcmp(&rec.aviHeader, &before.aviHeader, sizeof rec.aviHeader));

    // A second teardown finds nothing to do.
    EXPECT_EQ(halvorn::closeStreams(full.record.handle), resNoError);
    // streamsRunning is still 1 on the second call, so it is the null fields that leave it nothing
    // to stop, release or dispose.
    EXPECT_EQ(full.host.disposed.size(), 1u);
}

TEST(CloseStreams, PartialRecordsReleaseOnlyWhatExists)
{
    // Opened no graph yet: nothing is stopped.
    FullRecord notRunning;
    // Everything is still present in this record, so the flag alone decides against stopping, and
    // the releases must happen all the same.
    notRunning.record->streamsRunning = 0;
    EXPECT_CALL(notRunning.videoGraph, SetState).Times(0);
    EXPECT_CALL(notRunning.audioGraph, SetState).Times(0);
    EXPECT_EQ(halvorn::closeStreams(notRunning.record.handle), resNoError);
    EXPECT_EQ(liveMockCount(), 0);

    // Running, but only DirectDraw and the video graph exist; no raster, no handler.
    FakeRasterHost host;
    NiceMock<MockDirectDraw> directDraw;
    NiceMock<MockAMMultiMediaStream> videoGraph;
    Record partial;
    partial->streamsRunning = 1;
    FullRecord::hold(partial->directDraw, directDraw);
    FullRecord::hold(partial->videoMultiStream, videoGraph);
    // The flag is set but the audio graph is null, so the flag does not promise that both graphs
    // exist.
    EXPECT_CALL(videoGraph, SetState(STREAMSTATE_STOP));
    EXPECT_EQ(halvorn::closeStreams(partial.handle), resNoError);
    // This list belongs to the second fake, so the raster disposed for notRunning does not appear
    // in it.
    EXPECT_TRUE(host.disposed.empty());
    EXPECT_EQ(liveMockCount(), 0);

    Record empty;
    // Having nothing to release is a success, not an error.
    EXPECT_EQ(halvorn::closeStreams(empty.handle), resNoError);
}

}  // namespace
