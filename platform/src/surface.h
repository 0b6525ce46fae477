// An off-screen system-memory DirectDraw surface in 24-bit RGB (B, G, R in memory), rows padded to
// 4 bytes. Lock hands out the whole surface (or a rectangle of it); one lock at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "com_object.h"

namespace platform_impl {

// The pitch of a 24-bit row of width pixels, 4-byte aligned.
constexpr LONG surfacePitch(DWORD width) noexcept { return static_cast<LONG>((3 * width + 3) & ~3u); }

// Fills a pixel format with the one format the stand-in serves.
void setRgb24Format(DDPIXELFORMAT& format) noexcept;
// Whether a pixel format is that format.
bool isRgb24Format(const DDPIXELFORMAT& format) noexcept;

// Creates the surface that desc describes; the caller has validated desc.
HRESULT createSurface(DWORD width, DWORD height, IDirectDrawSurface** out) noexcept;

}  // namespace platform_impl
