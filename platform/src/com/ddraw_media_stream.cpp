/*
 * Delivers the frames of a VideoSource as 24-bit RGB and describes that format to the graph and to
 * the application. position_ is the index of the next frame: connect() sets it to 0, seek() moves
 * it, and deliverFrame() renders that frame and steps on by one. Samples of one stream share this
 * position, so each update takes the next frame whichever sample asks. The source neither scales
 * nor changes format here, so sizes in the descriptions and in CreateSample come straight from the
 * frame's width and height.
 */
#include "com/ddraw_media_stream.h"

#include <algorithm>
#include <cstring>

#include "base/com_guard.h"
#include "seams/faults.h"
#include "com/surface.h"

namespace platform_impl {

DirectDrawMediaStream::DirectDrawMediaStream(IDirectDraw* directDraw, IMultiMediaStream* graph) noexcept
    : MediaStream(graph), directDraw_(ComPtr<IDirectDraw>::share(directDraw))
{
}

HRESULT createDirectDrawMediaStream(IDirectDraw* directDraw, IMultiMediaStream* graph, StreamBinding** out) noexcept
{
    *out = createObject<DirectDrawMediaStream>(directDraw, graph);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT DirectDrawMediaStream::connect(const std::string& utf8Path) noexcept
{
    std::unique_ptr<VideoSource> source;
    const HRESULT hr = VideoSource::open(utf8Path, source);
    if (FAILED(hr)) return hr;
    source_ = std::move(source);
    // An index left from an earlier source would have no meaning in the new one.
    position_ = 0;
    return S_OK;
}

HRESULT DirectDrawMediaStream::seek(STREAM_TIME time) noexcept
{
    // Only the index moves; decoding waits for the next deliverFrame(). The upper bound is the
    // count itself, not the last frame: with 100 frames the position may be 0 to 100, and 100 lies
    // past the last one.
    position_ = std::clamp<std::int64_t>(source_->frameAt(time), 0, source_->frameCount());
    return S_OK;
}

HRESULT DirectDrawMediaStream::connectionMediaType(AM_MEDIA_TYPE* type) noexcept
{
    if (!connected()) return VFW_E_NOT_CONNECTED;
    // DIB rows are padded to a multiple of four bytes: 322 pixels take 966 bytes, so a row takes
    // 968, and 240 rows make an image of 232320 bytes.
    const LONG pitch = dibRowBytes(static_cast<DWORD>(width()));
    VIDEOINFOHEADER info{};
    info.rcSource = {0, 0, width(), height()};
    info.rcTarget = info.rcSource;
    info.AvgTimePerFrame = source_->avgTimePerFrame();
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width();
    // A positive height in an RGB header means that the rows are stored bottom-up.
    info.bmiHeader.biHeight = height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = 0;  // BI_RGB
    info.bmiHeader.biSizeImage = static_cast<DWORD>(pitch) * static_cast<DWORD>(height());
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_RGB24;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    type->lSampleSize = info.bmiHeader.biSizeImage;
    return setMediaTypeFormat(type, FORMAT_VideoInfo, &info, sizeof info);
}

// Renders the frame at position_ and reports its times. *start and *end are written only when the
// result is S_OK, so a caller must not use them after another status. A stopped graph or the end
// of the stream returns before the position moves.
HRESULT DirectDrawMediaStream::deliverFrame(std::uint8_t* pixels, std::ptrdiff_t pitch, STREAM_TIME* start,
                                            STREAM_TIME* end, IDirectDrawSurface* whole) noexcept
{
    if (!running()) return MS_E_NOTRUNNING;
    if (atEnd()) return MS_S_ENDOFSTREAM;
    // A frame that fails to decode is passed over, so the next update goes on with the next one.
    const HRESULT hr = source_->render(position_, pixels, pitch, [whole](std::vector<std::uint8_t>& rows) {
        // Lets the source trade its row buffer for the surface's pixels. With a null whole it
        // answers false and no exchange takes place.
        return whole != nullptr && exchangeSurfacePixels(whole, rows);
    });
    // The end is the start of the following frame, so the times of neighbouring frames meet
    // without a gap. For the last frame this asks for the start of an index equal to the frame
    // count.
    if (hr == S_OK) {
        *start = source_->frameStart(position_);
        *end = source_->frameStart(position_ + 1);
    }
    // Must come after the time lookups, which need the index of the frame just rendered.
    ++position_;
    return hr;
}

HRESULT STDMETHODCALLTYPE DirectDrawMediaStream::GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette,
                                                           DDSURFACEDESC* desired, DWORD* flags)
{
    // Cleared before the connection test, so these two hold defined values even when the call
    // fails.
    if (palette != nullptr) *palette = nullptr;
    if (flags != nullptr) *flags = 0;
    if (!connected()) return MS_E_NOSTREAM;
    // Both descriptions receive the same content, as the stream has a single format; either
    // pointer may be null.
    for (DDSURFACEDESC* desc : {current, desired}) {
        if (desc == nullptr) continue;
        // The size must match before memset clears the whole structure, or a caller's smaller one
        // would be overrun. A wrong size in desired is found only after current has been filled.
        if (desc->dwSize != sizeof(DDSURFACEDESC)) return E_INVALIDARG;
        std::memset(desc, 0, sizeof *desc);
        desc->dwSize = sizeof(DDSURFACEDESC);
        desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
        desc->dwWidth = static_cast<DWORD>(width());
        desc->dwHeight = static_cast<DWORD>(height());
        setRgb24Format(desc->ddpfPixelFormat);
        desc->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawMediaStream::GetDirectDraw(IDirectDraw** out)
{
    if (out == nullptr) return E_POINTER;
    *out = directDraw_.share();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawMediaStream::SetDirectDraw(IDirectDraw* directDraw)
{
    // The new reference is taken before the old one is released, so passing the object already
    // held does no harm. Null is accepted and leaves the stream with none.
    directDraw_ = ComPtr<IDirectDraw>::share(directDraw);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawMediaStream::CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD,
                                                              IDirectDrawStreamSample** out)
{
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (const HRESULT hr = injectedFault(Fault::createSample); hr != S_OK) return hr;
    if (surface == nullptr) return E_POINTER;
    if (!connected()) return MS_E_NOSTREAM;
    RECT area{0, 0, width(), height()};
    // Without a rectangle the frame goes to the surface's top left corner. For a 320 x 240 frame,
    // {10, 20, 330, 260} passes, while {0, 0, 640, 480} is refused.
    if (rect != nullptr) {
        // The stand-in does not scale: the rectangle has the frame's size.
        if (rect->left < 0 || rect->top < 0 || rect->right - rect->left != width() ||
            rect->bottom - rect->top != height())
            return E_INVALIDARG;
        area = *rect;
    }
    return guarded([&] { return createDirectDrawStreamSample(this, surface, area, out); });
}

HRESULT STDMETHODCALLTYPE DirectDrawMediaStream::GetTimePerFrame(STREAM_TIME* frameTime)
{
    if (frameTime == nullptr) return E_POINTER;
    if (!connected()) return MS_E_NOSTREAM;
    *frameTime = source_->avgTimePerFrame();
    return S_OK;
}

}  // namespace platform_impl
