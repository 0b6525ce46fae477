/*
 * Takes the colour table from the tail of the extradata, sized by the bit depth, and writes it as
 * opaque native-endian words.
 */
#include "palette.h"

#include <algorithm>
#include <cstring>

namespace platform_impl {

bool formatPalette(const AVCodecParameters& format, Palette& out) noexcept
{
    if (format.extradata == nullptr || format.extradata_size <= 0 || format.bits_per_coded_sample > 8) return false;
    const int bits = std::max(format.bits_per_coded_sample, 0);
    // 8 bits need 256 entries, 1024 bytes; shorter extradata gives fewer entries, and the rest
    // stay 0.
    const int size = std::min((1 << bits) * 4, format.extradata_size);
    const std::uint8_t* end = format.extradata + format.extradata_size;
    // The demuxer appends "BottomUp" (with its NUL) to the extradata of bottom-up BI_RGB streams.
    static constexpr char kBottomUp[] = "BottomUp";
    // The marker is looked for only when 9 bytes lie before the table, so stepping back over it
    // cannot move the table's start ahead of the extradata.
    if (end - size - format.extradata >= 9 && std::memcmp(end - 9, kBottomUp, 9) == 0) end -= 9;
    const std::uint8_t* table = end - size;
    std::uint32_t words[AVPALETTE_COUNT] = {};
    for (int i = 0; i < size / 4; ++i) {
        const std::uint8_t* p = table + 4 * i;
        words[i] = 0xFF000000u | static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    std::memcpy(out.data(), words, out.size());
    return true;
}

}  // namespace platform_impl
