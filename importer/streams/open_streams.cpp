#include <cstdint>
#include <cstring>
#include <new>

#include "importer/audio/audio.h"
#include "importer/audio/audio_handler.h"
#include "importer/host/results.h"
#include "importer/host/services.h"
#include "importer/streams/streams.h"

namespace halvorn {
namespace {

constexpr DWORD kOpenProbe = AMMSF_RENDERTOEXISTING | AMMSF_NOCLOCK;             // 4: render, do not run
constexpr DWORD kOpenAndRun = AMMSF_RENDERTOEXISTING | AMMSF_NOCLOCK | AMMSF_RUN;  // 12
constexpr DWORD kSurfaceDescFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;  // 0x1007
constexpr std::uint32_t kMaxChannels = 6;
constexpr std::int32_t kAudioBufferBytes = 32768;
// The three video format blocks begin with a VIDEOINFOHEADER: AvgTimePerFrame at byte 40, and
// the published layouts are at least 48 bytes long.
constexpr std::size_t kAvgTimePerFrameOffset = 40;
constexpr ULONG kSmallestVideoFormat = 48;

std::int32_t openFileFailure(HRESULT status, DWORD lastError)
{
    if (status == E_OUTOFMEMORY) return resMemoryError;
    if ((static_cast<std::uint32_t>(status) & 0xFFFF) == ERROR_NOT_ENOUGH_MEMORY) return resMemoryError;
    if (lastError == ERROR_NOT_ENOUGH_MEMORY) return resMemoryError;
    if (lastError == ERROR_SHARING_VIOLATION) return resFileInUse;
    return resBadFile;
}

// Opens path in graph; the thread's last error is taken right after a failure, before any other
// platform call can replace it.
std::int32_t openFileIn(IAMMultiMediaStream* graph, const char16_t* path, DWORD flags)
{
    const HRESULT status = graph->OpenFile(path, flags);
    if (SUCCEEDED(status)) return resNoError;
    const DWORD lastError = GetLastError();
    return openFileFailure(status, lastError);
}

// Creates a stream graph into field; the field holds it from the moment it exists.
bool createGraph(IAMMultiMediaStream*& field)
{
    void* object = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                &object)))
        return false;
    field = static_cast<IAMMultiMediaStream*>(object);
    return true;
}

bool isVideoFormat(const GUID& formatType)
{
    return IsEqualGUID(formatType, FORMAT_VideoInfo) || IsEqualGUID(formatType, FORMAT_VideoInfo2) ||
           IsEqualGUID(formatType, FORMAT_MPEGVideo);
}

void freeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk != nullptr) type.pUnk->Release();
    type.pUnk = nullptr;
}

// resMemoryError when the pin could not tell its media type for lack of memory: that stream is
// not missing, the open fails. Any other failure is an unconnected pin.
std::int32_t inspectPin(LocalRec& rec, IPin* pin)
{
    AM_MEDIA_TYPE type{};
    if (const HRESULT status = pin->ConnectionMediaType(&type); FAILED(status))
        return status == E_OUTOFMEMORY ? resMemoryError : resNoError;
    if (isVideoFormat(type.formattype)) {
        // A block too short for the header is not a video format we can read.
        if (type.pbFormat != nullptr && type.cbFormat >= kSmallestVideoFormat) {
            std::int64_t frameTime = 0;
            std::memcpy(&frameTime, type.pbFormat + kAvgTimePerFrameOffset, sizeof frameTime);
            rec.avgTimePerFrame = frameTime;
            rec.hasVideo = 1;
        }
    } else if (IsEqualGUID(type.formattype, FORMAT_WaveFormatEx)) {
        rec.hasAudio = 1;
    }
    freeMediaType(type);
    return resNoError;
}

// Looks at the media types with which the probe graph connected its pins.
std::int32_t scanPins(LocalRec& rec)
{
    IMediaStreamFilter* filter = nullptr;
    if (FAILED(rec.videoMultiStream->GetFilter(&filter)) || filter == nullptr) return resBadFile;
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || pins == nullptr) {
        filter->Release();
        return resBadFile;
    }
    IPin* pin = nullptr;
    std::int32_t result = resNoError;
    while (result == resNoError && pins->Next(1, &pin, nullptr) == S_OK && pin != nullptr) {
        result = inspectPin(rec, pin);
        pin->Release();
        pin = nullptr;
    }
    pins->Release();
    filter->Release();
    return result;
}

// Creates a reading graph in rec.videoMultiStream with the primary video stream on directDraw:
// the first steps of the probe graph and of the video graph alike.
bool createVideoReadGraph(LocalRec& rec)
{
    if (!createGraph(rec.videoMultiStream)) return false;
    IAMMultiMediaStream* graph = rec.videoMultiStream;
    if (FAILED(graph->Initialize(STREAMTYPE_READ, 0, nullptr))) return false;
    return SUCCEEDED(graph->AddMediaStream(rec.directDraw, &MSPID_PrimaryVideo, 0, nullptr));
}

std::int32_t probeStreams(LocalRec& rec, const char16_t* path)
{
    if (!createVideoReadGraph(rec)) return resBadFile;
    IAMMultiMediaStream* probe = rec.videoMultiStream;
    if (FAILED(probe->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr))) return resBadFile;
    if (const std::int32_t result = openFileIn(probe, path, kOpenProbe); result != resNoError) return result;
    rec.streamsRunning = 1;
    if (const std::int32_t result = scanPins(rec); result != resNoError) return result;
    probe->SetState(STREAMSTATE_STOP);
    probe->Release();
    rec.videoMultiStream = nullptr;
    return resNoError;
}

std::int32_t openVideoGraph(LocalRec& rec, const char16_t* path)
{
    if (!createVideoReadGraph(rec)) return resBadFile;
    IAMMultiMediaStream* graph = rec.videoMultiStream;
    if (const std::int32_t result = openFileIn(graph, path, kOpenAndRun); result != resNoError) return result;
    if (FAILED(graph->GetDuration(&rec.duration))) return resNoTiming;
    return resNoError;
}

std::int32_t openAudioGraph(LocalRec& rec, const char16_t* path)
{
    if (!createGraph(rec.audioMultiStream)) return resBadFile;
    IAMMultiMediaStream* graph = rec.audioMultiStream;
    // This graph gets no Initialize: AddMediaStream is its first operation.
    if (FAILED(graph->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr))) return resBadFile;
    if (const std::int32_t result = openFileIn(graph, path, kOpenAndRun); result != resNoError) return result;
    if (rec.hasVideo == 0 && FAILED(graph->GetDuration(&rec.duration))) return resNoTiming;
    return resNoError;
}

template <class Interface>
bool queryInto(IUnknown* object, REFIID iid, Interface*& field)
{
    void* answer = nullptr;
    if (FAILED(object->QueryInterface(iid, &answer)) || answer == nullptr) return false;
    field = static_cast<Interface*>(answer);
    return true;
}

std::int32_t createVideoSurface(LocalRec& rec)
{
    if (FAILED(rec.videoMultiStream->GetMediaStream(MSPID_PrimaryVideo, &rec.videoMediaStream)) ||
        rec.videoMediaStream == nullptr)
        return resBadFile;
    if (!queryInto(rec.videoMediaStream, IID_IDirectDrawMediaStream, rec.ddStream)) return resBadFile;

    DDSURFACEDESC& desc = rec.surfaceDesc;
    desc.dwFlags = kSurfaceDescFlags;
    desc.dwSize = kSurfaceDescSize;
    rec.ddStream->GetFormat(&desc, nullptr, nullptr, nullptr);  // fills the frame size; status not needed
    // GetFormat rewrote the flags; the pixel format is ours: 24-bit RGB, blue first in memory.
    desc.dwFlags = kSurfaceDescFlags;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwRGBBitCount = 24;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
    desc.ddpfPixelFormat.dwBBitMask = 0xFF;
    if (FAILED(rec.directDraw->CreateSurface(&desc, &rec.surface, nullptr)) || rec.surface == nullptr)
        return resBadFile;
    return resNoError;
}

// The conversions need at least one channel, whole bytes per sample and a sample type no wider
// than the samples; PCM of 1 to 4 bytes, float of 4 or 8.
bool isSoundWaveFormat(const WAVEFORMATEX& format)
{
    if (format.nChannels == 0 || format.wBitsPerSample < 8) return false;
    if (format.wFormatTag == WAVE_FORMAT_PCM)
        return format.wBitsPerSample % 8 == 0 && format.wBitsPerSample / 8 <= 4;
    return format.wBitsPerSample == 32 || format.wBitsPerSample == 64;
}

std::uint32_t sampleTypeOf(WORD formatTag, std::uint32_t bytesPerSample, std::uint32_t current)
{
    if (formatTag == WAVE_FORMAT_PCM) {
        switch (bytesPerSample) {
        case 1: return sampleU8;
        case 2: return sampleS16;
        case 3: return sampleS24;
        case 4: return sampleS32;
        default: return current;
        }
    }
    switch (bytesPerSample) {
    case 4: return sampleF32;
    case 8: return sampleF64;
    default: return current;
    }
}

std::int32_t openAudioSide(LocalRec& rec)
{
    if (FAILED(rec.audioMultiStream->GetMediaStream(MSPID_PrimaryAudio, &rec.audioMediaStream)) ||
        rec.audioMediaStream == nullptr)
        return resBadFile;
    if (!queryInto(rec.audioMediaStream, IID_IAudioMediaStream, rec.audioStream)) return resBadFile;
    if (FAILED(rec.audioStream->GetFormat(&rec.waveFormat))) return resBadFile;

    void* data = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData, &data)) ||
        data == nullptr)
        return resBadFile;
    rec.audioData = static_cast<IAudioData*>(data);
    if (FAILED(rec.audioData->SetFormat(&rec.waveFormat))) return resBadFile;

    // Audio import seeks this graph. A failed call counts as no flags.
    DWORD graphFlags = 0;
    STREAM_TYPE streamType = STREAMTYPE_READ;
    if (FAILED(rec.audioMultiStream->GetInformation(&graphFlags, &streamType))) graphFlags = 0;
    if ((graphFlags & MMSSF_SUPPORTSEEK) == 0) return resBadFile;

    auto* handler = new (std::nothrow) AudioHandler(kMaxChannels);
    if (handler == nullptr) return resMemoryError;
    rec.audioHandler = handler;  // owned by the record from here on, also when a later step fails

    // The format is checked before it shapes the window: a refused one leaves the handler as
    // constructed, attached for teardown.
    const WAVEFORMATEX format = rec.waveFormat;
    if (format.wFormatTag != WAVE_FORMAT_PCM && format.wFormatTag != WAVE_FORMAT_IEEE_FLOAT) return resBadFile;
    if (!isSoundWaveFormat(format)) return resBadFile;
    handler->setChannels(format.nChannels, format.nChannels);
    handler->bytesPerSample = format.wBitsPerSample / 8u;
    handler->readCallback = readStreamAudio;
    handler->flags = kSequentialReading;
    handler->totalSamples = audioLengthFrames(format.nSamplesPerSec, rec.duration);
    handler->sampleType = sampleTypeOf(format.wFormatTag, handler->bytesPerSample, handler->sampleType);
    handler->setBufferSize(kAudioBufferBytes);
    handler->nextPosition = 0;  // after setBufferSize, which leaves -1
    return resNoError;
}

}  // namespace

std::int32_t openStreams(InstanceHandle handle, OpenFileRecord* record)
{
    if (handle == nullptr || *handle == nullptr || record == nullptr) return resBadFile;
    LocalRec& rec = **handle;
    const char16_t* path = record->filePath;
    if (path == nullptr) return resBadFile;

    std::memset(&rec.surfaceDesc, 0, sizeof rec.surfaceDesc);
    rec.isType2Avi = IsAVIType2File(path, &rec.aviHeader) != 0 ? 1 : 0;

    if (FAILED(DirectDrawCreate(nullptr, &rec.directDraw, nullptr)) || rec.directDraw == nullptr) return resBadFile;
    if (FAILED(rec.directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL))) return resBadFile;

    if (const std::int32_t result = probeStreams(rec, path); result != resNoError) return result;
    if (rec.hasVideo != 0)
        if (const std::int32_t result = openVideoGraph(rec, path); result != resNoError) return result;
    if (rec.hasAudio != 0)
        if (const std::int32_t result = openAudioGraph(rec, path); result != resNoError) return result;
    if (rec.hasVideo != 0)
        if (const std::int32_t result = createVideoSurface(rec); result != resNoError) return result;
    if (rec.hasAudio != 0)
        if (const std::int32_t result = openAudioSide(rec); result != resNoError) return result;
    if (rec.hasVideo == 0 && rec.hasAudio == 0) return resBadFile;
    rec.streamsRunning = 1;
    return resNoError;
}

}  // namespace halvorn
