// The colour table of a palettized video stream (1, 2, 4 or 8 bits a pixel), read from its format
// block as the AVI demuxer reads it.
//
// The demuxer hands the table to the decoder only as side data of the first packet it reads; a
// seek loses that packet, and the decoder then uses a default table (1-bit pictures come out
// inverted). The real platform takes the table from the format block, so the video source gives
// it to every decoder after every seek.
#pragma once

#include <array>
#include <cstdint>

#include "ffmpeg_util.h"

namespace platform_impl {

using Palette = std::array<std::uint8_t, AVPALETTE_SIZE>;

// The table in the stream's extradata (what follows the BITMAPINFOHEADER), laid out as
// AV_PKT_DATA_PALETTE side data (native-endian 0xAARRGGBB words, unused entries 0), as the demuxer
// builds it; false when the stream has no table (more than 8 bits a pixel, or no extradata).
bool formatPalette(const AVCodecParameters& format, Palette& out) noexcept;

}  // namespace platform_impl
