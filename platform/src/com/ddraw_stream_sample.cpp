// IDirectDrawStreamSample: a synchronous Update decodes the stream's current frame straight into
// the locked surface's rows.
#include <cstring>

#include "base/com_guard.h"
#include "com/ddraw_media_stream.h"
#include "seams/faults.h"
#include "com/surface.h"

namespace platform_impl {
namespace {

// Holds its own references to stream and surface, so a caller may drop both and still call Update.
// The stored interval changes only through a delivery; an Update that stops earlier leaves the
// times of the previous frame in place.
class DirectDrawStreamSample final : public ComObject<IDirectDrawStreamSample> {
public:
    DirectDrawStreamSample(DirectDrawMediaStream* stream, IDirectDrawSurface* surface, const RECT& rect) noexcept
        : stream_(ComPtr<IDirectDrawMediaStream>::share(stream)),
          video_(stream),
          surface_(ComPtr<IDirectDrawSurface>::share(surface)),
          rect_(rect)
    {
    }

    // IStreamSample
    HRESULT STDMETHODCALLTYPE Update(DWORD flags, HANDLE event, PAPCFUNC apc, DWORD_PTR) override
    {
        return guarded([&] { return update(flags, event, apc); });
    }
    HRESULT update(DWORD flags, HANDLE event, PAPCFUNC apc)
    {
        // An injected status other than S_OK wins over every check below, before the surface is
        // touched.
        if (const HRESULT hr = injectedFault(Fault::update, Fault::videoUpdate); hr != S_OK) return hr;
        // Only synchronous updates: SSUPDATE_CONTINUOUS without an event is one of them.
        if ((flags & SSUPDATE_ASYNC) != 0 || event != nullptr || apc != nullptr) return E_NOTIMPL;
        if (!video_->running()) return MS_E_NOTRUNNING;
        // Tested before the lock, so at the end the surface keeps its last picture. With 10
        // frames, position 10 stops here.
        if (video_->atEnd()) return MS_S_ENDOFSTREAM;
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        // Locks the whole surface, so lpSurface is pixel (0, 0) and the rect has to be added by
        // hand. Once this succeeds, each path must reach Unlock.
        if (const HRESULT hr = surface_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr); FAILED(hr)) return hr;
        HRESULT hr;
        // Checked at each Update against what the lock reports. A rect from (10, 20) to (330, 260)
        // needs at least 330 x 260 pixels and a pitch of at least 3 x 320 = 960 bytes.
        if (!isRgb24Format(desc.ddpfPixelFormat) || desc.lpSurface == nullptr ||
            desc.dwWidth < static_cast<DWORD>(rect_.right) || desc.dwHeight < static_cast<DWORD>(rect_.bottom) ||
            desc.lPitch < 3 * (rect_.right - rect_.left)) {
            hr = DDERR_INVALIDPIXELFORMAT;
        } else {
            // With top 20, left 10 and a pitch of 1024 the first byte is at 20 x 1024 + 3 x 10 =
            // 20510.
            auto* origin = static_cast<std::uint8_t*>(desc.lpSurface) +
                           static_cast<std::ptrdiff_t>(rect_.top) * desc.lPitch + 3 * rect_.left;
            // A sample of the whole surface may have a picture made elsewhere swapped in.
            const bool whole = rect_.left == 0 && rect_.top == 0 && desc.dwWidth == static_cast<DWORD>(rect_.right) &&
                               desc.dwHeight == static_cast<DWORD>(rect_.bottom);
            hr = video_->deliverFrame(origin, desc.lPitch, &start_, &end_, whole ? surface_.get() : nullptr);
        }
        // Runs for a refused format too. Its own result is dropped, so the caller sees the status
        // of the delivery.
        surface_->Unlock(desc.lpSurface);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetMediaStream(IMediaStream** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = stream_.share();
        return S_OK;
    }
    // The interval of the frame the last Update delivered (0, 0 before one), and the start of the
    // frame the stream stands on now.
    HRESULT STDMETHODCALLTYPE GetSampleTimes(STREAM_TIME* start, STREAM_TIME* end, STREAM_TIME* current) override
    {
        if (start != nullptr) *start = start_;
        if (end != nullptr) *end = end_;
        // Taken from the stream, not the sample: after an Update that delivered frame 4, start is
        // that of frame 4 and current already that of frame 5.
        if (current != nullptr) *current = video_->currentTime();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSampleTimes(const STREAM_TIME*, const STREAM_TIME*) override { return E_NOTIMPL; }
    // Update is synchronous only, so nothing is pending once it has returned.
    HRESULT STDMETHODCALLTYPE CompletionStatus(DWORD, DWORD) override { return S_OK; }

    // IDirectDrawStreamSample
    HRESULT STDMETHODCALLTYPE GetSurface(IDirectDrawSurface** surface, RECT* rect) override
    {
        if (surface != nullptr) *surface = surface_.share();
        if (rect != nullptr) *rect = rect_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRect(const RECT*) override { return E_NOTIMPL; }

private:
    ComPtr<IDirectDrawMediaStream> stream_;
    DirectDrawMediaStream* video_;  // the same object as stream_
    ComPtr<IDirectDrawSurface> surface_;
    RECT rect_;
    STREAM_TIME start_ = 0, end_ = 0;
};

}  // namespace

HRESULT createDirectDrawStreamSample(DirectDrawMediaStream* stream, IDirectDrawSurface* surface, const RECT& rect,
                                     IDirectDrawStreamSample** out) noexcept
{
    *out = createObject<DirectDrawStreamSample>(stream, surface, rect);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace platform_impl
