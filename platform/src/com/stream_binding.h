// What a graph needs of the media streams it holds, beyond their COM interfaces.
//
// A graph owns its media streams; a stream keeps a plain back pointer to its graph, which the
// graph clears when it goes, so the two never hold each other alive.
#pragma once

#include <string>
#include <vector>

#include "com/com_object.h"

namespace platform_impl {

class StreamBinding {
public:
    virtual ~StreamBinding() = default;

    virtual const MSPID& purpose() const noexcept = 0;
    // The stream's IMediaStream, without a new reference.
    virtual IMediaStream* mediaStream() noexcept = 0;
    // Opens the stream's source. VFW_E_NOT_CONNECTED when the file has no such stream (the
    // stream stays unconnected); any other failure fails the graph's OpenFile.
    virtual HRESULT connect(const std::string& utf8Path) noexcept = 0;
    virtual bool connected() const noexcept = 0;
    virtual STREAM_TIME duration() const noexcept = 0;
    virtual bool canSeek() const noexcept = 0;
    virtual HRESULT seek(STREAM_TIME time) noexcept = 0;
    // The media type of the connection; VFW_E_NOT_CONNECTED when unconnected.
    virtual HRESULT connectionMediaType(AM_MEDIA_TYPE* type) noexcept = 0;
    virtual void setGraph(IMultiMediaStream* graph) noexcept = 0;
    virtual void setRunning(bool running) noexcept = 0;
};

// Media streams made by AddMediaStream; each starts with one reference.
HRESULT createDirectDrawMediaStream(IDirectDraw* directDraw, IMultiMediaStream* graph, StreamBinding** out) noexcept;
HRESULT createAudioMediaStream(IMultiMediaStream* graph, StreamBinding** out) noexcept;

// The filter of a graph over the streams it holds now (each binding's stream gets a reference).
HRESULT createStreamFilter(const std::vector<StreamBinding*>& streams, IMediaStreamFilter** out) noexcept;
// One pin over one stream, and an enumerator over pins (each gets a reference of the pins).
HRESULT createPin(IBaseFilter* filter, StreamBinding* stream, IPin** out) noexcept;
HRESULT createEnumPins(const std::vector<IPin*>& pins, IEnumPins** out) noexcept;

// A media type's format block from CoTaskMemAlloc, filled with size bytes from data.
HRESULT setMediaTypeFormat(AM_MEDIA_TYPE* type, const GUID& formatType, const void* data, ULONG size) noexcept;

}  // namespace platform_impl
