// openStreams over GoogleMock platform objects: the values it leaves in the record, the calls it
// makes, every failure with its code and the objects it leaves for teardown, and the teardown
// that releases exactly those.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "importer/audio/audio.h"
#include "importer/audio/audio_handler.h"
#include "importer/host/results.h"
#include "tests/streams/mock_file.h"

namespace {

using namespace streams_test;
using halvorn::resBadFile;
using halvorn::resFileInUse;
using halvorn::resMemoryError;
using halvorn::resNoError;
using halvorn::resNoTiming;
using ::testing::_;
using ::testing::ElementsAreArray;
using ::testing::Eq;
using ::testing::Expectation;
using ::testing::InSequence;
using ::testing::IsNull;
using ::testing::Pointee;
using ::testing::Return;

// Compares the GUID behind a pointer argument by value. Matching the pointer itself would compare
// addresses and miss an equal GUID stored elsewhere.
MATCHER_P(IsGuid, guid, "") { return IsEqualGUID(*arg, guid); }
// The same comparison for QueryInterface, which takes its interface id by reference, so there is
// nothing to dereference.
MATCHER_P(IsGuidRef, guid, "") { return IsEqualGUID(arg, guid); }

// Both pins use the MockFile defaults, a 10 s video and a 9 s audio stream. The durations differ
// on purpose: a value taken from the wrong graph shows up as a wrong number below.
TEST(OpenStreams, BothStreamsFillTheRecordAndConfigureTheAudioHandler)
{
    MockFile file;
    file.arm();
    // The probe is rendered without running and stopped before it is let go.
    {
        // Ties the probe's expectations to this exact order until the block ends. They carry no
        // actions of their own, so each call still runs the ON_CALL default from arm(); GetFilter,
        // for one, still hands out the filter.
        InSequence order;
        EXPECT_CALL(file.probe, Initialize(STREAMTYPE_READ, 0u, IsNull()));
        EXPECT_CALL(file.probe, AddMediaStream(&file.directDraw, IsGuid(MSPID_PrimaryVideo), 0u, IsNull()));
        EXPECT_CALL(file.probe, AddMediaStream(IsNull(), IsGuid(MSPID_PrimaryAudio), 0u, IsNull()));
        EXPECT_CALL(file.probe, OpenFile(file.path, 4u));
        EXPECT_CALL(file.probe, GetFilter(_));
        // The stop has to come before the Release below it. With the sequence in force, releasing
        // a probe that has not been stopped fails the test.
        EXPECT_CALL(file.probe, SetState(STREAMSTATE_STOP));
        EXPECT_CALL(file.probe, Release());
    }
    // Outside the sequence, so its place is not checked here. The failure table pins it down: when
    // this call fails, only directDraw is held and no probe exists yet.
    EXPECT_CALL(file.directDraw, SetCooperativeLevel(IsNull(), DDSCL_NORMAL));
    EXPECT_CALL(file.videoGraph, Initialize(STREAMTYPE_READ, 0u, IsNull()));
    EXPECT_CALL(file.videoGraph, AddMediaStream(&file.directDraw, IsGuid(MSPID_PrimaryVideo), 0u, IsNull()));
    // The flags are the probe's 4 with 8 added, so a lasting graph is opened differently from the
    // probe.
    EXPECT_CALL(file.videoGraph, OpenFile(file.path, 12u));
    // The audio graph is used without an Initialize call, unlike the probe and the video graph.
    // This is why the failure table has no row for a failing audio Initialize.
    EXPECT_CALL(file.audioGraph, Initialize).Times(0);
    EXPECT_CALL(file.audioGraph, AddMediaStream(IsNull(), IsGuid(MSPID_PrimaryAudio), 0u, IsNull()));
    EXPECT_CALL(file.audioGraph, OpenFile(file.path, 12u));
    EXPECT_CALL(file.audioGraph, GetDuration).Times(0);  // the video graph's duration serves both
    EXPECT_CALL(file.ddStream, GetFormat(_, IsNull(), IsNull(), IsNull()));
    // The format is compared during the call because the mock receives only a pointer. All bytes
    // must equal what the audio stream's GetFormat reported.
    EXPECT_CALL(file.audioData, SetFormat(_)).WillOnce([&](const WAVEFORMATEX* format) {
        EXPECT_EQ(0, std::memcmp(format, &file.wave, sizeof file.wave));
        return S_OK;
    });

    // An ASSERT rather than an EXPECT: the checks below dereference pointers that only a
    // successful open fills in.
    ASSERT_EQ(file.open(), resNoError);
    halvorn::LocalRec& rec = *file.record;
    EXPECT_EQ(rec.hasVideo, 1);
    EXPECT_EQ(rec.hasAudio, 1);
    EXPECT_EQ(rec.streamsRunning, 1);
    EXPECT_EQ(rec.isType2Avi, 0);
    // Read from the video pin's format block. In units of 100 ns, 400'000 is 40 ms a frame, or 25
    // frames a second.
    EXPECT_EQ(rec.avgTimePerFrame, 400'000);
    // The video graph's 10 s, not the 9 s the audio graph would report.
    EXPECT_EQ(rec.duration, 100'000'000);
    EXPECT_EQ(rec.directDraw, &file.directDraw);
    EXPECT_EQ(rec.videoMultiStream, &file.videoGraph);
    EXPECT_EQ(rec.audioMultiStream, &file.audioGraph);
    EXPECT_EQ(rec.videoMediaStream, static_cast<IMediaStream*>(&file.ddStream));
    EXPECT_EQ(rec.ddStream, &file.ddStream);
    EXPECT_EQ(rec.surface, &file.surface);
    EXPECT_EQ(rec.audioMediaStream, static_cast<IMediaStream*>(&file.audioStream));
    EXPECT_EQ(rec.audioStream, &file.audioStream);
    EXPECT_EQ(rec.audioData, &file.audioData);
    // Opening makes the streams, the surface and the audio data, but no samples and no frame
    // raster; these pointers are still null when it returns.
    EXPECT_EQ(rec.ddSample, nullptr);
    EXPECT_EQ(rec.frameRaster, nullptr);
    EXPECT_EQ(rec.audioSample, nullptr);
    EXPECT_EQ(rec.lastFrameIndex, 0);

    // The surface description: what the stream reported, with our pixel format over it.
    const DDSURFACEDESC& desc = rec.surfaceDesc;
    // The structure's size with 8-byte pointers, so this expectation holds for a 64-bit build.
    EXPECT_EQ(desc.dwSize, 120u);
    // The mock's GetFormat assigns width, height and pixel format, 0x1006 together. The extra 1 is
    // DDSD_CAPS, which has to be set after that call or the assignment would wipe it out; it marks
    // the ddsCaps checked below as valid.
    EXPECT_EQ(desc.dwFlags, 0x1007u);
    EXPECT_EQ(desc.dwWidth, 320u);
    EXPECT_EQ(desc.dwHeight, 240u);
    EXPECT_EQ(desc.ddsCaps.dwCaps, 0x840u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwSize, sizeof(DDPIXELFORMAT));
    // DDPF_RGB in place of the 0x4 (FOURCC) the mock stream reports, and 24 bits in place of its
    // 12. The masks below put red in the high byte and blue in the low one.
    EXPECT_EQ(desc.ddpfPixelFormat.dwFlags, 0x40u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 24u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0xFF0000u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, 0xFF00u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwBBitMask, 0xFFu);

    ASSERT_NE(rec.audioHandler, nullptr);
    const halvorn::AudioHandler& handler = *rec.audioHandler;
    EXPECT_EQ(handler.maxChannels, 6u);
    EXPECT_EQ(handler.channelCount, 2u);
    EXPECT_EQ(handler.outputChannelCount, 2u);
    EXPECT_EQ(handler.bytesPerSample, 2u);
    EXPECT_EQ(handler.readCallback, &halvorn::readStreamAudio);
    EXPECT_EQ(handler.flags, 1u);
    // 10 s at 44'100 Hz. The length follows the record's duration, which is the video's here; the
    // audio graph's own 9 s would give 396'900.
    EXPECT_EQ(handler.totalSamples, 441'000);
    EXPECT_EQ(handler.sampleType, halvorn::sampleS16);
    EXPECT_EQ(handler.samplesPerBuffer, 8192);
    // One buffer of 8192 frames, each with two channels of 2 bytes: 8192 * 2 * 2 = 32768.
    EXPECT_EQ(handler.rawBuffer.size(), 32768u);
    EXPECT_EQ(handler.nextPosition, 0);  // not the -1 that setBufferSize leaves

    // The order is that of MockFile::all(), since ElementsAreArray compares position by position.
    // Probe, filter and pins are absent: they serve only the scan and must be released before
    // openStreams returns.
    EXPECT_THAT(file.holders(), ElementsAreArray({"directDraw", "videoGraph", "audioGraph", "ddStream",
                                                  "audioStream", "audioData", "surface"}));
    EXPECT_EQ(file.ddStream.refs(), 2);  // as IMediaStream and as IDirectDrawMediaStream
    EXPECT_EQ(file.close(), resNoError);
    // The mocks are still in scope here, so zero has to come from released references and not from
    // destroyed objects.
    EXPECT_EQ(liveMockCount(), 0);
}

// With one pin missing, the other side must open alone, leave the missing side's fields empty and
// take the duration from the graph that exists.
TEST(OpenStreams, OneStreamFilesBuildOnlyThatSide)
{
    MockFile videoOnly;
    videoOnly.audioPin = false;
    videoOnly.arm();
    ASSERT_EQ(videoOnly.open(), resNoError);
    EXPECT_EQ(videoOnly.record->hasAudio, 0);
    EXPECT_EQ(videoOnly.record->audioHandler, nullptr);
    EXPECT_EQ(videoOnly.record->duration, videoOnly.videoDuration);
    EXPECT_THAT(videoOnly.holders(), ElementsAreArray({"directDraw", "videoGraph", "ddStream", "surface"}));
    videoOnly.close();

    MockFile audioOnly;
    audioOnly.videoPin = false;
    audioOnly.arm();
    // DirectDraw itself is still created and held for a file with sound only, because the probe
    // needs it before the pins are known. Only the surface is left out.
    EXPECT_CALL(audioOnly.directDraw, CreateSurface).Times(0);
    ASSERT_EQ(audioOnly.open(), resNoError);
    EXPECT_EQ(audioOnly.record->hasVideo, 0);
    EXPECT_EQ(audioOnly.record->duration, audioOnly.audioDuration);  // from the audio graph
    // A zero dwSize shows that not even the setup of the description ran, as the record starts
    // zero-filled.
    const DDSURFACEDESC zero{};
    EXPECT_EQ(0, std::memcmp(&audioOnly.record->surfaceDesc, &zero, sizeof zero));
    // 9 s at 44'100 Hz, this time from the audio graph's duration.
    EXPECT_EQ(audioOnly.record->audioHandler->totalSamples, 396'900);
    EXPECT_THAT(audioOnly.holders(), ElementsAreArray({"directDraw", "audioGraph", "audioStream", "audioData"}));
    audioOnly.close();
    EXPECT_EQ(liveMockCount(), 0);
}

TEST(OpenStreams, PinScanReadsTheLastVideoFormatAndSkipsWhatItCannotRead)
{
    struct Case {
        const char* name;
        GUID formatType;
        std::vector<BYTE> block;
        bool video;
    };
    // The frame time is the 8 bytes at offset 40, so a block needs 48 bytes to hold it. 48 is
    // accepted and 47 is not, whatever the format type says.
    const Case cases[] = {
        {"VideoInfo", FORMAT_VideoInfo, videoFormatBlock(333'667), true},
        {"VideoInfo2", FORMAT_VideoInfo2, videoFormatBlock(333'667, 112), true},
        {"MPEGVideo", FORMAT_MPEGVideo, videoFormatBlock(333'667, 48), true},
        {"block of 47 bytes", FORMAT_VideoInfo, videoFormatBlock(333'667, 47), false},
        {"no block", FORMAT_VideoInfo, {}, false},
        {"other format type", MEDIASUBTYPE_RGB24, videoFormatBlock(333'667), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MockFile file;
        file.videoFormatType = c.formatType;
        file.videoFormat = c.block;
        file.arm();
        // The audio pin stays present, so a video pin that does not count still leaves a file that
        // opens. open() queues its graphs by the same rule through videoCounts(); if the two
        // disagreed, the audio side would be handed the video graph.
        ASSERT_EQ(file.open(), resNoError);
        EXPECT_EQ(file.record->hasVideo, c.video ? 1 : 0);
        EXPECT_EQ(file.record->avgTimePerFrame, c.video ? 333'667 : 0);
        file.close();
        EXPECT_EQ(liveMockCount(), 0);
    }
}

TEST(OpenStreams, PinScanFreesEveryMediaTypeAndStopsAtTheFirstOtherStatus)
{
    MockFile file;
    NiceMock<MockMediaStream> owner;  // a pUnk held by the media type
    file.arm();
    // Set after arm(), because the newest matching ON_CALL wins. The media type now also carries
    // an object in pUnk, so freeing the format block alone is not enough: the check below requires
    // that reference to be gone too.
    ON_CALL(file.videoPinObject, ConnectionMediaType).WillByDefault([&](AM_MEDIA_TYPE* type) {
        fillMediaType(type, FORMAT_VideoInfo, file.videoFormat, &owner);
        return S_OK;
    });
    // A pin that is not connected is skipped and the scan goes on. E_OUTOFMEMORY from the same
    // call ends the open instead, as the failure table shows.
    ON_CALL(file.audioPinObject, ConnectionMediaType).WillByDefault(Return(VFW_E_NOT_CONNECTED));
    ASSERT_EQ(file.open(), resNoError);
    EXPECT_EQ(owner.refs(), 0);
    EXPECT_EQ(file.record->hasAudio, 0);  // the unconnected pin counts for nothing
    // Next grants one reference with each pin it hands out, so the scan owes one Release for each,
    // including the pin whose media type could not be read.
    EXPECT_EQ(file.videoPinObject.refs(), 0);
    EXPECT_EQ(file.audioPinObject.refs(), 0);
    file.close();

    MockFile stopsEarly;
    stopsEarly.arm();
    // WillOnce allows a single call, so asking again after the error fails the test. The mock
    // leaves the out pointer unwritten, so the importer must go by the status.
    EXPECT_CALL(stopsEarly.pins, Next).WillOnce(Return(E_FAIL));
    EXPECT_EQ(stopsEarly.open(), resBadFile);  // neither stream seen
    EXPECT_THAT(stopsEarly.holders(), ElementsAreArray({"directDraw"}));
    stopsEarly.close();
    EXPECT_EQ(liveMockCount(), 0);
}

// One failing call each: its code, the mocks still referenced (left for teardown), whether the
// graphs are stopped by teardown, and then a teardown that leaves nothing.
struct FailureCase {
    const char* name;
    // Runs after arm(), so its ON_CALLs override the defaults. Changes to plain members work as
    // well, since the default lambdas read them when called.
    std::function<void(MockFile&)> fail;
    std::int32_t result;
    // Must be listed in the order of MockFile::all().
    std::vector<std::string> held;
    // Becomes 1 once the probe has opened the file and stays 1 when a later step fails, even if no
    // graph is left in the record.
    std::uint8_t streamsRunning;
    // True just for the rows with a refused wave format: the handler is attached before the format
    // is checked.
    bool handlerAttached = false;
};

const HRESULT kFail = E_FAIL;

// The rows follow the order in which openStreams works, so the held lists grow from one step to
// the next. Both graphs are opened before either side's stream is fetched, and the video side gets
// its surface before the audio stream is requested. failingGraph counts the graphs as requested:
// with both pins, 0 is the probe, 1 video and 2 audio.
std::vector<FailureCase> failureCases()
{
    // A probe that fails midway is not released on the spot; it stays in the record for teardown.
    const std::vector<std::string> afterProbe{"directDraw", "probe"};
    const std::vector<std::string> bothGraphs{"directDraw", "videoGraph", "audioGraph"};
    const std::vector<std::string> afterSurface{"directDraw", "videoGraph", "audioGraph", "ddStream", "surface"};
    const std::vector<std::string> afterAudioStream{"directDraw", "videoGraph", "audioGraph",
                                                    "ddStream",   "audioStream", "surface"};
    // Also the state when SetFormat or a later check fails: the audio data is already in the
    // record by then.
    const std::vector<std::string> complete{"directDraw", "videoGraph", "audioGraph", "ddStream",
                                            "audioStream", "audioData", "surface"};
    auto badWave = [](WAVEFORMATEX wave) { return [wave](MockFile& f) { f.wave = wave; }; };
    return {
        {"DirectDrawCreate", [](MockFile& f) { f.directDrawFails = true; }, resBadFile, {}, 0},
        {"SetCooperativeLevel",
         [](MockFile& f) { ON_CALL(f.directDraw, SetCooperativeLevel).WillByDefault(Return(kFail)); }, resBadFile,
         {"directDraw"}, 0},
        {"probe CoCreateInstance", [](MockFile& f) { f.failingGraph = 0; }, resBadFile, {"directDraw"}, 0},
        {"probe Initialize", [](MockFile& f) { ON_CALL(f.probe, Initialize).WillByDefault(Return(kFail)); },
         resBadFile, afterProbe, 0},
        {"probe AddMediaStream video",
         [](MockFile& f) {
             // Only the call for the video purpose fails; other arguments still reach the mock's
             // default and succeed.
             ON_CALL(f.probe, AddMediaStream(_, IsGuid(MSPID_PrimaryVideo), _, _)).WillByDefault(Return(kFail));
         },
         resBadFile, afterProbe, 0},
        {"probe AddMediaStream audio",
         [](MockFile& f) {
             ON_CALL(f.probe, AddMediaStream(_, IsGuid(MSPID_PrimaryAudio), _, _)).WillByDefault(Return(kFail));
         },
         resBadFile, afterProbe, 0},
        {"probe OpenFile", [](MockFile& f) { ON_CALL(f.probe, OpenFile).WillByDefault(Return(kFail)); }, resBadFile,
         afterProbe, 0},
        {"GetFilter", [](MockFile& f) { ON_CALL(f.probe, GetFilter).WillByDefault(Return(kFail)); }, resBadFile,
         afterProbe, 1},
        {"EnumPins", [](MockFile& f) { ON_CALL(f.filter, EnumPins).WillByDefault(Return(kFail)); }, resBadFile,
         afterProbe, 1},
        {"a pin's media type out of memory is no missing stream",
         [](MockFile& f) {
             ON_CALL(f.videoPinObject, ConnectionMediaType).WillByDefault(Return(E_OUTOFMEMORY));
         },
         resMemoryError, afterProbe, 1},
        {"no stream found",
         [](MockFile& f) {
             // The probe has finished its work and been released when the missing streams are
             // noticed, so only directDraw is held, yet streamsRunning is already 1.
             f.videoPin = false;
             f.audioPin = false;
         },
         resBadFile, {"directDraw"}, 1},
        {"video CoCreateInstance", [](MockFile& f) { f.failingGraph = 1; }, resBadFile, {"directDraw"}, 1},
        {"video Initialize", [](MockFile& f) { ON_CALL(f.videoGraph, Initialize).WillByDefault(Return(kFail)); },
         resBadFile, {"directDraw", "videoGraph"}, 1},
        {"video AddMediaStream",
         [](MockFile& f) { ON_CALL(f.videoGraph, AddMediaStream).WillByDefault(Return(kFail)); }, resBadFile,
         {"directDraw", "videoGraph"}, 1},
        {"video OpenFile", [](MockFile& f) { ON_CALL(f.videoGraph, OpenFile).WillByDefault(Return(kFail)); },
         resBadFile, {"directDraw", "videoGraph"}, 1},
        {"video GetDuration builds no audio graph",
         [](MockFile& f) { ON_CALL(f.videoGraph, GetDuration).WillByDefault(Return(kFail)); }, resNoTiming,
         {"directDraw", "videoGraph"}, 1},
        {"audio CoCreateInstance", [](MockFile& f) { f.failingGraph = 2; }, resBadFile,
         {"directDraw", "videoGraph"}, 1},
        {"audio AddMediaStream",
         [](MockFile& f) { ON_CALL(f.audioGraph, AddMediaStream).WillByDefault(Return(kFail)); }, resBadFile,
         bothGraphs, 1},
        {"audio OpenFile", [](MockFile& f) { ON_CALL(f.audioGraph, OpenFile).WillByDefault(Return(kFail)); },
         resBadFile, bothGraphs, 1},
        {"audio GetDuration without video",
         [](MockFile& f) {
             // With a video graph present the audio graph is not asked for its duration, so this
             // failure can be reached only without video.
             f.videoPin = false;
             ON_CALL(f.audioGraph, GetDuration).WillByDefault(Return(kFail));
         },
         resNoTiming, {"directDraw", "audioGraph"}, 1},
        {"video GetMediaStream",
         [](MockFile& f) { ON_CALL(f.videoGraph, GetMediaStream).WillByDefault(Return(MS_E_NOSTREAM)); },
         resBadFile, bothGraphs, 1},
        {"QueryInterface IDirectDrawMediaStream",
         [](MockFile& f) {
             // GetMediaStream has already succeeded, so the stream is held through its
             // IMediaStream reference and teardown must release it even though the second
             // interface was refused.
             ON_CALL(f.ddStream, QueryInterface(IsGuidRef(IID_IDirectDrawMediaStream), _))
                 .WillByDefault(Return(E_NOINTERFACE));
         },
         resBadFile, {"directDraw", "videoGraph", "audioGraph", "ddStream"}, 1},
        {"CreateSurface", [](MockFile& f) { ON_CALL(f.directDraw, CreateSurface).WillByDefault(Return(kFail)); },
         resBadFile, {"directDraw", "videoGraph", "audioGraph", "ddStream"}, 1},
        {"audio GetMediaStream",
         [](MockFile& f) { ON_CALL(f.audioGraph, GetMediaStream).WillByDefault(Return(MS_E_NOSTREAM)); },
         resBadFile, afterSurface, 1},
        {"QueryInterface IAudioMediaStream",
         [](MockFile& f) {
             ON_CALL(f.audioStream, QueryInterface(IsGuidRef(IID_IAudioMediaStream), _))
                 .WillByDefault(Return(E_NOINTERFACE));
         },
         resBadFile, afterAudioStream, 1},
        {"audio GetFormat", [](MockFile& f) { ON_CALL(f.audioStream, GetFormat).WillByDefault(Return(kFail)); },
         resBadFile, afterAudioStream, 1},
        {"audio data CoCreateInstance", [](MockFile& f) { f.audioDataFails = true; }, resBadFile, afterAudioStream,
         1},
        {"audio data SetFormat", [](MockFile& f) { ON_CALL(f.audioData, SetFormat).WillByDefault(Return(kFail)); },
         resBadFile, complete, 1},
        {"GetInformation without MMSSF_SUPPORTSEEK creates no handler",
         [](MockFile& f) { f.audioGraphFlags = MMSSF_HASCLOCK; }, resBadFile, complete, 1},
        {"GetInformation failing counts as no flags",
         [](MockFile& f) {
             // Writes the very flag that would let the open succeed and then fails. The importer
             // must therefore look at the status before it believes the flags.
             ON_CALL(f.audioGraph, GetInformation).WillByDefault([](DWORD* flags, STREAM_TYPE*) {
                 *flags = MMSSF_SUPPORTSEEK;
                 return E_FAIL;
             });
         },
         resBadFile, complete, 1},
        {"WAVE_FORMAT_EXTENSIBLE", badWave(pcmFormat(2, 48'000, 16, WAVE_FORMAT_EXTENSIBLE)), resBadFile, complete, 1,
         true},
        {"ADPCM tag", badWave(pcmFormat(2, 48'000, 4, WAVE_FORMAT_ADPCM)), resBadFile, complete, 1, true},
        {"no channels", badWave(pcmFormat(0, 48'000, 16)), resBadFile, complete, 1, true},
        {"4-bit PCM", badWave(pcmFormat(1, 8'000, 4)), resBadFile, complete, 1, true},
        {"12-bit PCM", badWave(pcmFormat(1, 8'000, 12)), resBadFile, complete, 1, true},
        {"40-bit PCM", badWave(pcmFormat(1, 8'000, 40)), resBadFile, complete, 1, true},
        {"16-bit float", badWave(pcmFormat(1, 8'000, 16, WAVE_FORMAT_IEEE_FLOAT)), resBadFile, complete, 1, true},
        {"24-bit float", badWave(pcmFormat(1, 8'000, 24, WAVE_FORMAT_IEEE_FLOAT)), resBadFile, complete, 1, true},
    };
}

TEST(OpenStreams, EachFailureReturnsItsCodeAndLeavesWhatWasBuiltForTeardown)
{
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.name);
        {
            // A fresh file for each row, so no override, queue or reference carries over to the
            // next.
            MockFile file;
            file.arm();
            c.fail(file);
            EXPECT_EQ(file.open(), c.result);
            EXPECT_THAT(file.holders(), ElementsAreArray(c.held));
            EXPECT_EQ(file.record->streamsRunning, c.streamsRunning);
            EXPECT_EQ(file.record->audioHandler != nullptr, c.handlerAttached);
            // A refused wave format never shapes the window: the handler stays as constructed.
            if (file.record->audioHandler != nullptr) {
                EXPECT_EQ(file.record->audioHandler->channelCount, 0u);
                EXPECT_EQ(file.record->audioHandler->readCallback, nullptr);
            }
            // The scan's own objects must be gone on every path, including those that fail in the
            // middle of the scan; the record has no place to keep them.
            EXPECT_EQ(file.filter.refs(), 0);
            EXPECT_EQ(file.pins.refs(), 0);
            // Teardown stops a graph only once a graph has opened the file.
            const int stops = c.streamsRunning != 0 ? 1 : 0;
            // The record keeps the probe in videoMultiStream until the video graph takes its
            // place, so the pointer tells which mock teardown will meet. If the slot is empty, no
            // branch applies. The counts are set after open() and so cover teardown's calls only.
            if (file.record->videoMultiStream == &file.probe) EXPECT_CALL(file.probe, SetState).Times(stops);
            if (file.record->videoMultiStream == &file.videoGraph) EXPECT_CALL(file.videoGraph, SetState).Times(stops);
            if (file.record->audioMultiStream == &file.audioGraph) EXPECT_CALL(file.audioGraph, SetState).Times(stops);
            EXPECT_EQ(file.close(), resNoError);
            EXPECT_EQ(file.holders(), std::vector<std::string>{});
            EXPECT_EQ(file.record->audioHandler, nullptr);
        }
        EXPECT_EQ(liveMockCount(), 0);
    }
}

TEST(OpenStreams, OpenFileFailuresMapThroughTheStatusAndTheLastWin32Error)
{
    struct Row {
        HRESULT status;
        DWORD lastError;
        std::int32_t result;
    };
    // 0x80070008 and 0x80040008 share the low word 8, the code of ERROR_NOT_ENOUGH_MEMORY, and
    // differ only in facility. The last Win32 error matters just when the status does not already
    // mean memory, and what neither explains becomes resBadFile.
    const Row rows[] = {
        {E_OUTOFMEMORY, ERROR_SUCCESS, resMemoryError},
        {E_OUTOFMEMORY, ERROR_SHARING_VIOLATION, resMemoryError},  // the status decides first
        {static_cast<HRESULT>(0x80070008), ERROR_SUCCESS, resMemoryError},
        {static_cast<HRESULT>(0x80040008), ERROR_SUCCESS, resMemoryError},  // any facility
        {E_FAIL, ERROR_NOT_ENOUGH_MEMORY, resMemoryError},
        {E_FAIL, ERROR_SHARING_VIOLATION, resFileInUse},
        {E_FAIL, ERROR_FILE_NOT_FOUND, resBadFile},
        {VFW_E_UNKNOWN_FILE_TYPE, ERROR_SUCCESS, resBadFile},
    };
    using GraphOf = NiceMock<MockAMMultiMediaStream> MockFile::*;
    // Each table row is run against each graph, picked by pointer to member. The graphs before the
    // chosen one open normally, so the mapping is checked at all three places that open the file.
    const std::pair<const char*, GraphOf> graphs[] = {
        {"probe", &MockFile::probe}, {"video", &MockFile::videoGraph}, {"audio", &MockFile::audioGraph}};
    for (const auto& [graphName, graph] : graphs) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(graphName) + " status " + std::to_string(row.status) + " error " +
                         std::to_string(row.lastError));
            MockFile file;
            file.arm();
            // The error is set inside the failing call, as the platform would do it, so the
            // importer has to read it before another call can change it. Rows with ERROR_SUCCESS
            // also clear what the previous row left.
            ON_CALL(file.*graph, OpenFile).WillByDefault([row](LPCWSTR, DWORD) {
                SetLastError(row.lastError);
                return row.status;
            });
            EXPECT_EQ(file.open(), row.result);
            file.close();
            EXPECT_EQ(liveMockCount(), 0);
        }
    }
}

TEST(OpenStreams, WaveFormatsGiveTheirSampleTypeAndLength)
{
    struct Case {
        WAVEFORMATEX wave;
        STREAM_TIME duration;
        std::uint32_t sampleType;
        std::uint32_t bytesPerSample;
        std::uint32_t outputChannels;
        std::int64_t totalSamples;
    };
    // 333'667 units of 100 ns at 48 kHz are 1601.6 frames, and the fraction is dropped. Eight
    // channels keep channelCount 8 but give 6 outputs, the handler's maximum. Thirteen hours would
    // be 46'800 * 48'000 = 2'246'400'000 frames, above the 32-bit limit.
    const Case cases[] = {
        {pcmFormat(2, 44'100, 16), 100'000'000, halvorn::sampleS16, 2, 2, 441'000},
        {pcmFormat(1, 48'000, 8), 333'667, halvorn::sampleU8, 1, 1, 1601},
        {pcmFormat(2, 48'000, 24), 100'000'000, halvorn::sampleS24, 3, 2, 480'000},
        {pcmFormat(2, 48'000, 32), 100'000'000, halvorn::sampleS32, 4, 2, 480'000},
        {pcmFormat(2, 48'000, 32, WAVE_FORMAT_IEEE_FLOAT), 100'000'000, halvorn::sampleF32, 4, 2, 480'000},
        {pcmFormat(1, 48'000, 64, WAVE_FORMAT_IEEE_FLOAT), 100'000'000, halvorn::sampleF64, 8, 1, 480'000},
        {pcmFormat(8, 48'000, 16), 100'000'000, halvorn::sampleS16, 2, 6, 480'000},
        // 13 hours at 48 kHz: held at the largest 32-bit count.
        {pcmFormat(2, 48'000, 16), 13LL * 3600 * 10'000'000, halvorn::sampleS16, 2, 2, 2'147'483'647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wave.wFormatTag) + "/" + std::to_string(c.wave.nChannels) + "/" +
                     std::to_string(c.wave.wBitsPerSample));
        MockFile file;
        // Without video the record takes its duration from the audio graph, which is how
        // c.duration reaches the length calculation.
        file.videoPin = false;
        file.wave = c.wave;
        file.audioDuration = c.duration;
        file.arm();
        ASSERT_EQ(file.open(), resNoError);
        const halvorn::AudioHandler& handler = *file.record->audioHandler;
        EXPECT_EQ(handler.sampleType, c.sampleType);
        EXPECT_EQ(handler.bytesPerSample, c.bytesPerSample);
        EXPECT_EQ(handler.channelCount, c.wave.nChannels);
        EXPECT_EQ(handler.outputChannelCount, c.outputChannels);
        EXPECT_EQ(handler.totalSamples, c.totalSamples);
        // Ties the handler to the shared length function. The literal in the line above is still
        // needed, because a mistake in that function would change both sides here alike.
        EXPECT_EQ(handler.totalSamples, halvorn::audioLengthFrames(c.wave.nSamplesPerSec, c.duration));
        EXPECT_EQ(handler.nextPosition, 0);
        file.close();
    }
    EXPECT_EQ(liveMockCount(), 0);
}

}  // namespace
