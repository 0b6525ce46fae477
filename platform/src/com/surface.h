// An off-screen system-memory DirectDraw surface in 24-bit RGB (B, G, R in memory). Lock hands out
// the whole surface (or a rectangle of it) with the surface's own pitch; one lock at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "com/com_object.h"
#include "engine/picture_layout.h"

namespace platform_impl {

// The bytes of a 24-bit DIB row of width pixels, 4-byte aligned (the media type's image size).
constexpr LONG dibRowBytes(DWORD width) noexcept { return static_cast<LONG>((3 * width + 3) & ~3u); }

// Fills a pixel format with the one format the stand-in serves.
void setRgb24Format(DDPIXELFORMAT& format) noexcept;
// Whether a pixel format is that format.
bool isRgb24Format(const DDPIXELFORMAT& format) noexcept;

// Creates the surface that desc describes; the caller has validated desc.
HRESULT createSurface(DWORD width, DWORD height, IDirectDrawSurface** out) noexcept;

// Puts pixels in the place of the storage of a surface made by createSurface (surfacePitch rows,
// kConverterSlack after the last one) and hands back the storage it had, so that a picture made
// elsewhere becomes the surface's without a copy: the copy into the locked surface it saves takes
// 0.81 ms at 3840x2160 and 0.09 ms at 1920x1080 with the rows in the cache, the swap 5 ns
// (bench/picture_delivery_bench), and side-by-side MJPEG plays 1.10 to 1.15 times as fast with it
// (README, Benchmarks). A lock hands out the surface's storage of the moment, as DirectDraw's
// pointer is valid only until Unlock. false for a surface of another kind or pixels of another
// size (nothing changes then).
bool exchangeSurfacePixels(IDirectDrawSurface* surface, std::vector<std::uint8_t>& pixels) noexcept;

}  // namespace platform_impl
