/*
 * Keeps a picture in a byte vector behind the IDirectDrawSurface interface. Pixels are reached in
 * two ways: Lock fills a descriptor that points into the vector, and exchangeSurfacePixels swaps
 * the whole vector for another of the same size. Descriptors come from one helper, so size, pitch
 * and pixel format agree wherever they are reported. An atomic flag carries the lock state from
 * Lock to Unlock, and the swap does not consult it.
 */
#include "com/surface.h"

#include <cstring>

#include "seams/faults.h"

namespace platform_impl {

void setRgb24Format(DDPIXELFORMAT& format) noexcept
{
    // Clears the fields that are not set below, so no stale FourCC or alpha mask reaches the
    // caller.
    std::memset(&format, 0, sizeof format);
    format.dwSize = sizeof(DDPIXELFORMAT);
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 24;
    // On a little-endian machine the mask 0xFF0000 selects the third byte of a pixel, so red is at
    // offset 2, green at 1 and blue at 0.
    format.dwRBitMask = 0xFF0000;
    format.dwGBitMask = 0xFF00;
    format.dwBBitMask = 0xFF;
}

// Compares the masks as well as the depth: a 24-bit format with red in 0xFF and blue in 0xFF0000
// is refused. dwSize and flags other than the two tested are ignored.
bool isRgb24Format(const DDPIXELFORMAT& format) noexcept
{
    return (format.dwFlags & DDPF_RGB) != 0 && (format.dwFlags & DDPF_PALETTEINDEXED8) == 0 &&
           format.dwRGBBitCount == 24 && format.dwRBitMask == 0xFF0000 && format.dwGBitMask == 0xFF00 &&
           format.dwBBitMask == 0xFF;
}

namespace {

class Surface final : public ComObject<IDirectDrawSurface> {
public:
    // The vector starts zeroed, so a new surface is black until something is written or swapped
    // in.
    Surface(DWORD width, DWORD height) : width_(width), height_(height), pixels_(bufferSize(width, height)) {}

    // Must use the same surfacePitch as describe(), or the rows handed out by Lock would not match
    // the storage.
    static std::size_t bufferSize(DWORD width, DWORD height)
    {
        return pictureBytes(surfacePitch(width), height);
    }

    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC desc) override
    {
        if (desc == nullptr) return DDERR_INVALIDPARAMS;
        // The caller has to set dwSize before the call, as DirectDraw requires. Another size means
        // another structure version, which describe() would overrun or fill only in part.
        if (desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
        describe(*desc, nullptr);
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT format) override
    {
        if (format == nullptr) return DDERR_INVALIDPARAMS;
        setRgb24Format(*format);
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS caps) override
    {
        if (caps == nullptr) return DDERR_INVALIDPARAMS;
        caps->dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD, HANDLE) override
    {
        // Comes before the other checks and before the flag is set, so an injected failure leaves
        // the surface unlocked.
        if (const HRESULT hr = injectedFault(Fault::lock); hr != S_OK) return hr;
        if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
        // Right and bottom are exclusive. On a 640x480 surface, 0,0,640,480 passes, while a right
        // edge of 641 or an empty rectangle is refused. The signed tests come first, so right and
        // bottom are known to be positive when they are cast to DWORD.
        if (rect != nullptr && (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
                                rect->top >= rect->bottom || static_cast<DWORD>(rect->right) > width_ ||
                                static_cast<DWORD>(rect->bottom) > height_))
            return DDERR_INVALIDPARAMS;
        // Tests and sets the flag in one atomic step, so of two threads locking at once only one
        // succeeds. It follows the argument checks because a refused call must not leave the
        // surface locked.
        if (locked_.exchange(true)) return DDERR_SURFACEBUSY;
        describe(*desc, rect);
        return DD_OK;
    }
    // Ignores the pointer and just clears the flag. The old value tells whether there was a lock
    // to end, so a second Unlock gets DDERR_NOTLOCKED.
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID) override
    {
        return locked_.exchange(false) ? DD_OK : DDERR_NOTLOCKED;
    }
    // The pixels live in ordinary process memory, which is not lost on a display mode change, so
    // Restore has nothing to do either.
    HRESULT STDMETHODCALLTYPE IsLost() override { return DD_OK; }

    // Equal byte counts are the only condition, so the caller must make sure that the rows have
    // this surface's pitch. A pointer from an earlier Lock stays with the old storage, which is in
    // the caller's vector after the swap.
    bool exchangePixels(std::vector<std::uint8_t>& pixels) noexcept
    {
        if (pixels.size() != pixels_.size()) return false;
        pixels_.swap(pixels);
        return true;
    }
    HRESULT STDMETHODCALLTYPE Restore() override { return DD_OK; }

    // Unused by the importer.
    HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Blt(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS, LPDIRECTDRAWSURFACE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDC(HDC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG, LPLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW, LPDDSURFACEDESC) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDOVERLAYFX) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE) override { return E_NOTIMPL; }

private:
    // Describes the whole surface for a null rect. A given rect must already have passed the
    // bounds check in Lock, as nothing is tested here.
    void describe(DDSURFACEDESC& desc, const RECT* rect) noexcept
    {
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
        const LONG pitch = surfacePitch(width_);
        // The pitch remains that of the full surface even for a rectangle, since its rows lie that
        // far apart in the storage.
        desc.lPitch = pitch;
        desc.dwWidth = rect ? static_cast<DWORD>(rect->right - rect->left) : width_;
        desc.dwHeight = rect ? static_cast<DWORD>(rect->bottom - rect->top) : height_;
        std::uint8_t* base = pixels_.data();
        // Moves to the rectangle's top left pixel at 3 bytes each: left 10 and top 2 give two
        // pitches plus 30 bytes.
        if (rect != nullptr) base += static_cast<std::ptrdiff_t>(rect->top) * pitch + 3 * rect->left;
        desc.lpSurface = base;
        setRgb24Format(desc.ddpfPixelFormat);
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    }

    const DWORD width_;
    const DWORD height_;
    // The size never changes after construction, because a swap accepts only an equal one. The
    // pitch and height reported therefore stay valid.
    std::vector<std::uint8_t> pixels_;
    std::atomic<bool> locked_{false};
};

}  // namespace

HRESULT createSurface(DWORD width, DWORD height, IDirectDrawSurface** out) noexcept
{
    *out = createObject<Surface>(width, height);
    return *out != nullptr ? DD_OK : DDERR_OUTOFMEMORY;
}

// The cast yields null for a null pointer or a surface of another class, and the caller then gets
// false and can copy the picture through Lock instead.
bool exchangeSurfacePixels(IDirectDrawSurface* surface, std::vector<std::uint8_t>& pixels) noexcept
{
    auto* own = dynamic_cast<Surface*>(surface);
    return own != nullptr && own->exchangePixels(pixels);
}

}  // namespace platform_impl
