// The primary video stream of a graph (IDirectDrawMediaStream) over a VideoSource.
//
// The stream stands on a frame index: Seek(t) puts it on the frame on display at t, the one whose
// exact interval [n x T, (n + 1) x T) holds t, T = 10^7 x scale / rate, as the platform has it (a
// time before 0 gives frame 0, one at or beyond the end the end). Each sample Update delivers that
// frame into the sample's surface and moves on by one; the sample's times are that frame's
// interval with both ends truncated to 100 ns, as the platform reports them, so a seek to a
// reported start whose exact value has a fraction gives the frame before.
#pragma once

#include <memory>

#include "com/media_stream.h"
#include "engine/video/video_source.h"

namespace platform_impl {

class DirectDrawMediaStream final : public MediaStream<IDirectDrawMediaStream> {
public:
    DirectDrawMediaStream(IDirectDraw* directDraw, IMultiMediaStream* graph) noexcept;

    // StreamBinding
    const MSPID& purpose() const noexcept override { return MSPID_PrimaryVideo; }
    HRESULT connect(const std::string& utf8Path) noexcept override;
    bool connected() const noexcept override { return source_ != nullptr; }
    STREAM_TIME duration() const noexcept override { return source_->duration(); }
    bool canSeek() const noexcept override { return true; }
    HRESULT seek(STREAM_TIME time) noexcept override;
    HRESULT connectionMediaType(AM_MEDIA_TYPE* type) noexcept override;

    // For the samples: delivers the current frame into rows of width() x height() BGR24 pixels
    // and advances; *start and *end get the frame's interval when it was delivered (S_OK).
    // MS_E_NOTRUNNING while the graph is stopped; MS_S_ENDOFSTREAM past the end.
    HRESULT deliverFrame(std::uint8_t* pixels, std::ptrdiff_t pitch, STREAM_TIME* start, STREAM_TIME* end,
                         IDirectDrawSurface* whole = nullptr) noexcept;
    // The start of the frame the stream stands on.
    STREAM_TIME currentTime() const noexcept { return source_->frameStart(position_); }
    // Whether the next delivery would be past the end (nothing would be written).
    bool atEnd() const noexcept { return position_ >= source_->frameCount(); }
    int width() const noexcept { return source_->width(); }
    int height() const noexcept { return source_->height(); }

    // IDirectDrawMediaStream
    HRESULT STDMETHODCALLTYPE GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette, DDSURFACEDESC* desired,
                                        DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE SetFormat(const DDSURFACEDESC*, IDirectDrawPalette*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDirectDraw(IDirectDraw** out) override;
    HRESULT STDMETHODCALLTYPE SetDirectDraw(IDirectDraw* directDraw) override;
    HRESULT STDMETHODCALLTYPE CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD flags,
                                           IDirectDrawStreamSample** out) override;
    HRESULT STDMETHODCALLTYPE GetTimePerFrame(STREAM_TIME* frameTime) override;

private:
    ~DirectDrawMediaStream() override = default;

    ComPtr<IDirectDraw> directDraw_;
    std::unique_ptr<VideoSource> source_;
    std::int64_t position_ = 0;
};

// A sample that decodes into surface's rect (the frame's size) of stream.
HRESULT createDirectDrawStreamSample(DirectDrawMediaStream* stream, IDirectDrawSurface* surface, const RECT& rect,
                                     IDirectDrawStreamSample** out) noexcept;

}  // namespace platform_impl
