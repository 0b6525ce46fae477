/*
 * Reads a stream's first colour table, records later changes by chunk, and attaches the right
 * table to packets on their way to a decoder. PaletteTimeline answers which table holds at a
 * chunk; DecoderPalette remembers which one its decoder was last given and writes side data only
 * when needed.
 */
#include "engine/av/palette.h"

#include <algorithm>
#include <cstring>

namespace platform_impl {

bool formatPalette(const AVCodecParameters& format, Palette& out) noexcept
{
    if (format.extradata == nullptr || format.extradata_size <= 0 || format.bits_per_coded_sample > 8) return false;
    const int bits = std::max(format.bits_per_coded_sample, 0);
    // The table is taken from the end of the extradata. With 4 bits it is 64 bytes: in 73 bytes of
    // extradata ending in the 9-byte marker, the marker is cut off and the table starts at byte 0.
    const int size = std::min((1 << bits) * 4, format.extradata_size);
    const std::uint8_t* end = format.extradata + format.extradata_size;
    // The demuxer appends "BottomUp" (with its NUL) to the extradata of bottom-up BI_RGB streams.
    static constexpr char kBottomUp[] = "BottomUp";
    if (end - size - format.extradata >= 9 && std::memcmp(end - 9, kBottomUp, 9) == 0) end -= 9;
    const std::uint8_t* table = end - size;
    std::uint32_t words[AVPALETTE_COUNT] = {};
    for (int i = 0; i < size / 4; ++i) {
        const std::uint8_t* p = table + 4 * i;
        // The top byte is forced to 0xFF, so every entry read is opaque whatever its fourth byte
        // holds.
        words[i] = 0xFF000000u | static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    std::memcpy(out.data(), words, out.size());
    return true;
}

void PaletteTimeline::note(std::int64_t chunk, const std::uint8_t* table, std::size_t size)
{
    const Palette& before = changes_.empty() ? base_ : changes_.back().table;
    Palette now = before;
    std::memcpy(now.data(), table, std::min(size, now.size()));
    // Chunks at or before the last change are ignored, which keeps changes_ ascending for the
    // binary search in at().
    if (now == before || (!changes_.empty() && chunk <= changes_.back().chunk)) return;
    changes_.push_back({chunk, now});
}

PaletteTimeline::Which PaletteTimeline::at(std::int64_t chunk) const noexcept
{
    // With changes at chunks 10 and 20, chunk 9 gives 0, chunk 10 gives 1 and chunk 25 gives 2.
    const auto after = std::upper_bound(changes_.begin(), changes_.end(), chunk,
                                        [](std::int64_t c, const Change& change) { return c < change.chunk; });
    return static_cast<Which>(after - changes_.begin());
}

HRESULT DecoderPalette::prepare(AVPacket* packet) noexcept
{
    if (timeline_ == nullptr) return S_OK;
    // dts serves as the chunk number; a packet without one keeps the decoder's current table, or
    // takes the base table when none is known.
    const PaletteTimeline::Which wanted =
        packet->dts != AV_NOPTS_VALUE ? timeline_->at(packet->dts) : known_ ? which_ : 0;
    std::size_t size = 0;
    std::uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_PALETTE, &size);
    // A packet carrying its own table goes on even when wanted is unchanged, since that table
    // would otherwise replace the right one.
    if (known_ && wanted == which_ && data == nullptr) return S_OK;
    const Palette& table = timeline_->table(wanted);
    if (data == nullptr || size != table.size()) data = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, table.size());
    if (data == nullptr) return E_OUTOFMEMORY;
    std::copy(table.begin(), table.end(), data);
    known_ = true;
    which_ = wanted;
    return S_OK;
}

}  // namespace platform_impl
