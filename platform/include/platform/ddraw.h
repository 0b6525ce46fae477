// DirectDraw: the system-memory surfaces into which video frames are decoded.
//
// On Windows this is the system's <ddraw.h>. Elsewhere it declares the published DirectDraw 1
// interfaces, structures and constants the importer uses; every interface keeps its published
// method order. The stand-in supports off-screen system-memory surfaces in 24-bit RGB with the
// masks R 0xFF0000, G 0xFF00, B 0xFF (blue, green, red in memory), rows 4-byte aligned. Other
// formats are refused with DDERR_INVALIDPIXELFORMAT.
#pragma once

#include "platform/windows.h"

#ifdef _WIN32
#include <ddraw.h>
#else

// Creates a surface from a filled-in description and gives access to its pixels in memory.
// DirectDrawCreate hands out an IDirectDraw; the caller sets the cooperative level on it, fills a
// DDSURFACEDESC and passes that to CreateSurface. The resulting IDirectDrawSurface is then read or
// written between Lock, which reports the address and row pitch, and Unlock. Results come back as
// HRESULTs, and objects are given up through Release.
struct IDirectDraw;
struct IDirectDrawSurface;
// This type and the six after it are left incomplete here. The methods below take them by pointer,
// which needs no definition, but code that dereferences one or takes its size will not compile
// against these declarations.
struct IDirectDrawPalette;
struct IDirectDrawClipper;
struct DDBLTFX;
struct DDBLTBATCH;
struct DDOVERLAYFX;
struct DDCAPS;
struct PALETTEENTRY;

using LPDIRECTDRAW = IDirectDraw*;
using LPDIRECTDRAWSURFACE = IDirectDrawSurface*;
using LPDIRECTDRAWPALETTE = IDirectDrawPalette*;
using LPDIRECTDRAWCLIPPER = IDirectDrawClipper*;
using LPDDBLTFX = DDBLTFX*;
using LPDDBLTBATCH = DDBLTBATCH*;
using LPDDOVERLAYFX = DDOVERLAYFX*;
using LPDDCAPS = DDCAPS*;
using LPPALETTEENTRY = PALETTEENTRY*;

// An inclusive range of colour values; a single colour has both ends equal.
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};
using LPDDCOLORKEY = DDCOLORKEY*;

struct DDSCAPS {
    DWORD dwCaps;
};
using LPDDSCAPS = DDSCAPS*;

// dwFlags decides which name in each union is meaningful: with DDPF_RGB, read the bit count and
// masks through their RGB names. The caller sets dwSize to the size of the structure before
// passing it on.
struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
    };
    // A mask picks a channel out of the pixel read as a little-endian number. Bytes 0x10, 0x20,
    // 0x30 in memory read as 0x302010, so the red mask 0xFF0000 selects 0x30, the last byte.
    union {
        DWORD dwRBitMask;
        DWORD dwYBitMask;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwUBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwVBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
    };
};
using LPDDPIXELFORMAT = DDPIXELFORMAT*;
static_assert(sizeof(DDPIXELFORMAT) == 32);

// Serves as both request and answer. dwFlags names the fields that hold values, so a field whose
// flag is clear must not be relied on; dwSize has to be set first.
struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union {
        // The distance in bytes from one row to the next, which can exceed the width in bytes. A
        // 24-bit row of 5 pixels has 15 bytes of colour but a pitch of 16 once aligned to 4, so
        // step rows by this and not by width times 3.
        LONG lPitch;
        DWORD dwLinearSize;
    };
    DWORD dwBackBufferCount;
    union {
        DWORD dwMipMapCount;
        DWORD dwZBufferBitDepth;
        DWORD dwRefreshRate;
    };
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
using LPDDSURFACEDESC = DDSURFACEDESC*;
// These checks hold for 8-byte pointers. The fields before lpSurface end at 36, so 4 bytes of
// padding move it to 40, and 4 more after ddsCaps round 116 up to 120. With 4-byte pointers the
// size would be 108 and the build would stop here.
static_assert(sizeof(DDSURFACEDESC) == 120);
static_assert(offsetof(DDSURFACEDESC, dwHeight) == 8);
static_assert(offsetof(DDSURFACEDESC, dwWidth) == 12);
static_assert(offsetof(DDSURFACEDESC, lPitch) == 16);
static_assert(offsetof(DDSURFACEDESC, lpSurface) == 40);
static_assert(offsetof(DDSURFACEDESC, ddpfPixelFormat) == 80);
static_assert(offsetof(DDSURFACEDESC, ddsCaps) == 112);

using LPDDENUMMODESCALLBACK = HRESULT(WINAPI*)(LPDDSURFACEDESC, LPVOID);
using LPDDENUMSURFACESCALLBACK = HRESULT(WINAPI*)(LPDIRECTDRAWSURFACE, LPDDSURFACEDESC, LPVOID);

// DDSURFACEDESC.dwFlags
constexpr DWORD DDSD_CAPS = 0x00000001;
// Each flag is its own bit, so they combine with OR: caps, height, width and pixel format together
// give 0x1007.
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;
// DDSCAPS.dwCaps
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
// Goes in dwCaps and not in dwFlags, where the same bit, 0x800, is DDSD_LPSURFACE. Both are plain
// DWORDs, so the compiler does not notice a mix-up.
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
// DDPIXELFORMAT.dwFlags
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr DWORD DDPF_RGB = 0x00000040;
// SetCooperativeLevel
constexpr DWORD DDSCL_NORMAL = 0x00000008;
// Lock
constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
// Makes Lock keep trying while the surface is busy instead of returning at once. The flag above is
// zero, so it cannot be tested for with a bitwise AND.
constexpr DWORD DDLOCK_WAIT = 0x00000001;

// Severity 1 sets the top bit, which makes the status negative so that FAILED catches it. Code 145
// (0x91) becomes 0x88760091.
#define MAKE_DDHRESULT(code) MAKE_HRESULT(1, 0x876, code)
constexpr HRESULT DD_OK = 0;
// This and the next three share their values with general COM codes, so a switch cannot list both
// names of a pair as separate cases.
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_INVALIDOBJECT = MAKE_DDHRESULT(130);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MAKE_DDHRESULT(145);
constexpr HRESULT DDERR_INVALIDCAPS = MAKE_DDHRESULT(100);
constexpr HRESULT DDERR_NOTLOCKED = MAKE_DDHRESULT(584);
constexpr HRESULT DDERR_SURFACEBUSY = MAKE_DDHRESULT(430);
constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MAKE_DDHRESULT(195);

// Calls go through the method table by position, so inserting, removing or moving a method shifts
// every later one for code built against the old order. IUnknown takes slots 0 to 2, which puts
// CreateSurface in slot 6. There is no virtual destructor: drop an object with Release, not
// delete.
struct IDirectDraw : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Compact() = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateClipper(DWORD, LPDIRECTDRAWCLIPPER*, IUnknown*) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*) = 0;
    // On success the second argument receives a reference that the caller must Release.
    virtual HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC, LPDIRECTDRAWSURFACE*, IUnknown*) = 0;
    virtual HRESULT STDMETHODCALLTYPE DuplicateSurface(LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE*) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMMODESCALLBACK) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMSURFACESCALLBACK) = 0;
    virtual HRESULT STDMETHODCALLTYPE FlipToGDISurface() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS, LPDDCAPS) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFourCCCodes(LPDWORD, LPDWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGDISurface(LPDIRECTDRAWSURFACE*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMonitorFrequency(LPDWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScanLine(LPDWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(LPBOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize(GUID*) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDisplayMode() = 0;
    // Has to succeed before CreateSurface is called; DDERR_NOCOOPERATIVELEVELSET is the status for
    // skipping it.
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD, DWORD, DWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD, HANDLE) = 0;
};

struct IDirectDrawSurface : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT) = 0;
    virtual HRESULT STDMETHODCALLTYPE Blt(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX) = 0;
    virtual HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH, DWORD, DWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK) = 0;
    virtual HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE, DWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS, LPDIRECTDRAWSURFACE*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColorKey(DWORD, LPDDCOLORKEY) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDC(HDC*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG, LPLONG) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW, LPDDSURFACEDESC) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLost() = 0;
    // Fills the description with the address and pitch of the pixels. A null rectangle locks the
    // whole surface. The address is good only until the matching Unlock.
    virtual HRESULT STDMETHODCALLTYPE Lock(LPRECT, LPDDSURFACEDESC, DWORD, HANDLE) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) = 0;
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorKey(DWORD, LPDDCOLORKEY) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG, LONG) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE) = 0;
    // Takes the address that Lock reported, or null when the whole surface was locked; this first
    // version of the interface does not take a rectangle.
    virtual HRESULT STDMETHODCALLTYPE Unlock(LPVOID) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDOVERLAYFX) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE) = 0;
};

// The extern "C" inside PLATFORM_API makes this a declaration, which is why a const object may
// lack an initializer here. The value comes from the one definition in the library.
PLATFORM_API const IID IID_IDirectDraw;
PLATFORM_API const IID IID_IDirectDrawSurface;

// A null lpGUID asks for the active display driver. The caller owns the reference placed in
// lplpDD.
PLATFORM_API HRESULT WINAPI DirectDrawCreate(GUID* lpGUID, LPDIRECTDRAW* lplpDD, IUnknown* pUnkOuter);

#endif  // _WIN32
