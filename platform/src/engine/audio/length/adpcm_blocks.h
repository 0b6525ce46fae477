// Microsoft and IMA (WAV) ADPCM blocks, read the way FFmpeg's ADPCM decoder reads them, to count
// the sample frames a packet decodes to without decoding it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform_impl {

enum class AdpcmKind { Microsoft, Ima };

// The sample frames the decoder makes of one packet of blocks of blockAlign bytes (0: the packet
// is one block), the last of them possibly shorter (each decoded by its own size), or -1 where the
// decoder would refuse a block (a predictor index above 6, a step index above 88, too few bytes
// for its header) or leave bytes of one unread (a block that is not whole sample groups), and
// for more than two channels or IMA of other than 4 bits: those are left to decoding.
std::int64_t adpcmPacketFrames(AdpcmKind kind, const std::uint8_t* data, std::size_t size,
                               int channels, int blockAlign, int bitsPerSample) noexcept;

}  // namespace platform_impl
