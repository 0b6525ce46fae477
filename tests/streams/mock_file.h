// A file made of GoogleMock platform objects: the probe graph with its filter, enumerator and
// pins, the video and audio graphs, their streams, the surface and the audio data. The options
// say what the file holds; arm() turns them into ON_CALL defaults, which a test then overrides
// for the one call it wants to fail. open() hands the objects to openStreams through the
// platform's factory overrides.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "importer/instance/local_rec.h"
#include "importer/streams/streams.h"
#include "platform/amstream.h"
#include "platform/test_seams.h"
#include "tests/support/platform_mocks.h"

namespace streams_test {

using ::testing::_;
using ::testing::NiceMock;
using namespace platform_mocks;

inline WAVEFORMATEX pcmFormat(WORD channels, DWORD rate, WORD bits, WORD tag = WAVE_FORMAT_PCM)
{
    WAVEFORMATEX format{};
    format.wFormatTag = tag;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.wBitsPerSample = bits;
    return format;
}

inline std::vector<BYTE> videoFormatBlock(std::int64_t avgTimePerFrame, std::size_t size = sizeof(VIDEOINFOHEADER))
{
    std::vector<BYTE> block(size, 0);
    if (size >= 48) std::memcpy(block.data() + 40, &avgTimePerFrame, sizeof avgTimePerFrame);
    return block;
}

inline std::vector<BYTE> waveFormatBlock(const WAVEFORMATEX& format)
{
    std::vector<BYTE> block(sizeof format);
    std::memcpy(block.data(), &format, sizeof format);
    return block;
}

// A zero-filled, tagged LocalRec as the host's newHandle delivers it.
struct Record {
    Record() { pointer->tag = halvorn::kLocalRecTag; }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    halvorn::LocalRec& operator*() { return *pointer; }
    halvorn::LocalRec* operator->() { return pointer; }
    std::unique_ptr<halvorn::LocalRec> storage = std::make_unique<halvorn::LocalRec>();
    halvorn::LocalRec* pointer = storage.get();
    halvorn::InstanceHandle handle = &pointer;
};

struct MockFile {
    // What the file holds.
    bool videoPin = true;
    bool audioPin = true;
    GUID videoFormatType = FORMAT_VideoInfo;
    std::vector<BYTE> videoFormat = videoFormatBlock(400'000);
    WAVEFORMATEX wave = pcmFormat(2, 44'100, 16);
    STREAM_TIME videoDuration = 100'000'000;
    STREAM_TIME audioDuration = 90'000'000;
    DWORD audioGraphFlags = MMSSF_SUPPORTSEEK;
    DWORD width = 320;
    DWORD height = 240;
    const char16_t* path = u"/nonexistent/mock.avi";
    bool directDrawFails = false;
    int failingGraph = -1;  // 0 probe, 1 the first lasting graph, 2 the second: CoCreateInstance fails
    bool audioDataFails = false;

    NiceMock<MockDirectDraw> directDraw;
    NiceMock<MockAMMultiMediaStream> probe;
    NiceMock<MockAMMultiMediaStream> videoGraph;
    NiceMock<MockAMMultiMediaStream> audioGraph;
    NiceMock<MockMediaStreamFilter> filter;
    NiceMock<MockEnumPins> pins;
    NiceMock<MockPin> videoPinObject;
    NiceMock<MockPin> audioPinObject;
    NiceMock<MockDirectDrawMediaStream> ddStream;
    NiceMock<MockAudioMediaStream> audioStream;
    NiceMock<MockAudioData> audioData;
    NiceMock<MockDirectDrawSurface> surface;

    Record record;
    ObjectQueue graphs;
    ObjectQueue audioDataObjects;
    std::size_t pinsHandedOut = 0;

    // Every mock with its name, for checks of who holds references.
    std::vector<std::pair<std::string, const MockRefs*>> all() const
    {
        return {{"directDraw", &directDraw}, {"probe", &probe},         {"videoGraph", &videoGraph},
                {"audioGraph", &audioGraph}, {"filter", &filter},       {"pins", &pins},
                {"videoPin", &videoPinObject}, {"audioPin", &audioPinObject}, {"ddStream", &ddStream},
                {"audioStream", &audioStream}, {"audioData", &audioData}, {"surface", &surface}};
    }

    // Names of the mocks that hold at least one reference now.
    std::vector<std::string> holders() const
    {
        std::vector<std::string> names;
        for (const auto& [name, mock] : all())
            if (mock->refs() > 0) names.push_back(name);
        return names;
    }

    void arm()
    {
        ON_CALL(probe, GetFilter).WillByDefault(HandOut<0>(&filter));
        ON_CALL(filter, EnumPins).WillByDefault(HandOut<0>(&pins));
        ON_CALL(pins, Next).WillByDefault([this](ULONG, IPin** out, ULONG* fetched) -> HRESULT {
            std::vector<MockPin*> list;
            if (videoPin) list.push_back(&videoPinObject);
            if (audioPin) list.push_back(&audioPinObject);
            if (fetched != nullptr) *fetched = 0;
            if (pinsHandedOut >= list.size()) {
                *out = nullptr;
                return S_FALSE;
            }
            MockPin* pin = list[pinsHandedOut++];
            pin->grant();
            *out = pin;
            if (fetched != nullptr) *fetched = 1;
            return S_OK;
        });
        ON_CALL(videoPinObject, ConnectionMediaType).WillByDefault([this](AM_MEDIA_TYPE* type) {
            fillMediaType(type, videoFormatType, videoFormat);
            return S_OK;
        });
        ON_CALL(audioPinObject, ConnectionMediaType).WillByDefault([this](AM_MEDIA_TYPE* type) {
            fillMediaType(type, FORMAT_WaveFormatEx, waveFormatBlock(wave));
            return S_OK;
        });
        ON_CALL(videoGraph, GetDuration).WillByDefault([this](STREAM_TIME* d) {
            *d = videoDuration;
            return S_OK;
        });
        ON_CALL(audioGraph, GetDuration).WillByDefault([this](STREAM_TIME* d) {
            *d = audioDuration;
            return S_OK;
        });
        ON_CALL(videoGraph, GetMediaStream(_, _)).WillByDefault(HandOut<1>(&ddStream));
        ON_CALL(audioGraph, GetMediaStream(_, _)).WillByDefault(HandOut<1>(&audioStream));
        ON_CALL(ddStream, GetFormat).WillByDefault([this](DDSURFACEDESC* desc, IDirectDrawPalette**, DDSURFACEDESC*, DWORD*) {
            // What a stream reports: its frame size and a format of its own choosing.
            desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
            desc->dwWidth = width;
            desc->dwHeight = height;
            desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
            desc->ddpfPixelFormat.dwFlags = 0x4;  // a FOURCC format, replaced by the importer
            desc->ddpfPixelFormat.dwRGBBitCount = 12;
            return S_OK;
        });
        ON_CALL(directDraw, CreateSurface).WillByDefault(HandOut<1>(&surface));
        ON_CALL(audioStream, GetFormat).WillByDefault([this](WAVEFORMATEX* format) {
            *format = wave;
            return S_OK;
        });
        ON_CALL(audioGraph, GetInformation).WillByDefault([this](DWORD* flags, STREAM_TYPE* type) {
            *flags = audioGraphFlags;
            if (type != nullptr) *type = STREAMTYPE_READ;
            return S_OK;
        });
    }

    // Runs openStreams with the graphs it will ask for, in order: the probe, then the video and
    // the audio graph of the streams the pins show.
    std::int32_t open()
    {
        std::vector<IUnknown*> order{&probe};
        if (videoCounts()) order.push_back(&videoGraph);
        if (audioPin) order.push_back(&audioGraph);
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (static_cast<int>(i) == failingGraph) {
                graphs.pushFailure(REGDB_E_CLASSNOTREG);
            } else {
                graphs.push(order[i]);
            }
        }
        if (audioDataFails) {
            audioDataObjects.pushFailure(E_OUTOFMEMORY);
        } else {
            audioDataObjects.push(&audioData);
        }
        platform_test::ScopedDirectDrawFactory ddraw(directDrawFactory(directDrawFails ? nullptr : &directDraw));
        platform_test::ScopedClassFactory graphFactory(CLSID_AMMultiMediaStream, graphs.factory());
        platform_test::ScopedClassFactory dataFactory(CLSID_AMAudioData, audioDataObjects.factory());
        halvorn::OpenFileRecord openRecord{};
        openRecord.filePath = path;
        return halvorn::openStreams(record.handle, &openRecord);
    }

    // Whether the video pin's media type is one the probe takes for video.
    bool videoCounts() const
    {
        const bool videoType = IsEqualGUID(videoFormatType, FORMAT_VideoInfo) ||
                               IsEqualGUID(videoFormatType, FORMAT_VideoInfo2) ||
                               IsEqualGUID(videoFormatType, FORMAT_MPEGVideo);
        return videoPin && videoType && videoFormat.size() >= 48;
    }

    std::int32_t close() { return halvorn::closeStreams(record.handle); }
};

}  // namespace streams_test
