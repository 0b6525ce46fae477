// The layout of the pictures the engine writes and the DirectDraw surface holds: 24-bit rows
// (B, G, R in memory) a pitch apart, and slack after the last row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform_impl {

// The surface's pitch, which is the driver's choice: room for the width rounded up to 16 pixels,
// aligned to 64 bytes. libswscale's same-size YUV converters write whole blocks of pixels and drop
// the last block of a row that has no room for it (widths 321 or 641 lost their last columns in
// rows dibRowBytes apart).
constexpr std::int32_t surfacePitch(std::uint32_t width) noexcept
{
    return static_cast<std::int32_t>((3 * ((width + 15) & ~15u) + 63) & ~63u);
}

// libswscale's vector stores run up to a few bytes past the end of a short last row (seen with
// 1- and 2-pixel-wide YUV frames): a destination keeps this much slack after its last row.
constexpr std::size_t kConverterSlack = 64;

// The bytes of a picture of height rows pitch apart, its slack included.
constexpr std::size_t pictureBytes(std::ptrdiff_t pitch, std::size_t height) noexcept
{
    return static_cast<std::size_t>(pitch) * height + kConverterSlack;
}

}  // namespace platform_impl
