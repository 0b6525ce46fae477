// DirectDrawCreate and the DirectDraw object: a cooperative level, then off-screen system-memory
// surfaces in the one 24-bit RGB format.
#include "com/class_registry.h"
#include "base/com_guard.h"
#include "seams/faults.h"
#include "seams/overrides.h"
#include "com/surface.h"

namespace platform_impl {
namespace {

// Surfaces larger than this on either side are refused; no video the importer meets comes near.
constexpr DWORD kMaxSurfaceSide = 16384;

// The only state is whether a cooperative level was set, which CreateSurface requires first. The
// flag is atomic, so the two calls may come from different threads.
class DirectDraw final : public ComObject<IDirectDraw> {
public:
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD flags) override
    {
        // Only the DDSCL_NORMAL bit counts: the window is ignored and further flags beside it are
        // accepted. Nothing clears the level again.
        if ((flags & DDSCL_NORMAL) == 0) return DDERR_INVALIDPARAMS;
        cooperative_.store(true);
        return DD_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, IUnknown* outer) override
    {
        // Both pointers are checked before the first write; from then on a refused call leaves
        // *out null.
        if (out == nullptr || desc == nullptr) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // Comes before the cooperative level test, so an injected status shows even when no level
        // was set.
        if (const HRESULT hr = injectedFault(Fault::createSurface); hr != S_OK) return hr;
        if (!cooperative_.load()) return DDERR_NOCOOPERATIVELEVELSET;
        // The exact size is asked for before the other fields are read, as it tells which layout
        // the caller filled in.
        if (desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
        // All four flags must be present, hence the comparison with the full mask: a plain
        // non-zero test would accept a description that gives only its width.
        constexpr DWORD required = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        if ((desc->dwFlags & required) != required) return DDERR_INVALIDPARAMS;
        constexpr DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        // Both capabilities must be asked for; extra bits beside them pass.
        if ((desc->ddsCaps.dwCaps & caps) != caps) return DDERR_INVALIDCAPS;
        if (!isRgb24Format(desc->ddpfPixelFormat)) return DDERR_INVALIDPIXELFORMAT;
        // The limit itself is allowed: 16384 passes and 16385 does not. At 3 bytes a pixel the
        // largest surface has 49152 x 16384 = 805306368 bytes before any row padding, which still
        // fits a signed 32-bit number.
        if (desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > kMaxSurfaceSide ||
            desc->dwHeight > kMaxSurfaceSide)
            return DDERR_INVALIDPARAMS;
        // Only the size is passed on, because the checks above leave a single possible format.
        return guarded([&] { return createSurface(desc->dwWidth, desc->dwHeight, out); });
    }

    // Unused by the importer.
    HRESULT STDMETHODCALLTYPE Compact() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD, LPDIRECTDRAWCLIPPER*, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DuplicateSurface(LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMMODESCALLBACK) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMSURFACESCALLBACK) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FlipToGDISurface() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS, LPDDCAPS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFourCCCodes(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGDISurface(LPDIRECTDRAWSURFACE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMonitorFrequency(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetScanLine(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(LPBOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD, HANDLE) override { return E_NOTIMPL; }

private:
    std::atomic<bool> cooperative_{false};
};

}  // namespace
}  // namespace platform_impl

// A factory registered in the seams answers the whole call in place of the built-in object,
// including the argument checks below.
PLATFORM_API HRESULT WINAPI DirectDrawCreate(GUID* lpGUID, LPDIRECTDRAW* lplpDD, IUnknown* pUnkOuter)
{
    platform_test::DirectDrawFactory factory;
    // S_OK alone can't tell "no factory" from "the factory succeeded", so the factory itself is
    // tested as well. An empty factory with S_OK falls through to the built-in object; a failure
    // while fetching one returns although factory is still empty.
    if (const HRESULT hr = platform_impl::guarded([&] {
            factory = platform_impl::seams::directDrawFactory();
            return factory ? factory(lpGUID, lplpDD, pUnkOuter) : S_OK;
        });
        factory || FAILED(hr)) {
        // The factory got lplpDD unchecked, so it may be null here. Clearing it keeps a failed
        // call from leaving a pointer behind.
        if (FAILED(hr) && lplpDD != nullptr) *lplpDD = nullptr;
        return hr;
    }
    // The built-in path ignores lpGUID.
    if (lplpDD == nullptr) return DDERR_INVALIDPARAMS;
    *lplpDD = nullptr;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    *lplpDD = platform_impl::createObject<platform_impl::DirectDraw>();
    return *lplpDD != nullptr ? DD_OK : DDERR_OUTOFMEMORY;
}
