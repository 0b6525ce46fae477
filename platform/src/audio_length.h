// The length of an audio stream in the sample frames the source delivers. Both passes leave the
// demuxer at an arbitrary position: the caller rewinds.
//   - pass-through: the header's sample-frame count (nb_frames; AVStream.duration is an estimate
//     from the bitrate and wrong for PCM AVI), or without one the packets' bytes added up;
//   - decoded: the frames one decoding pass gives, refused packets skipped as the ffmpeg command
//     skips them. Block counts do not give it exactly (the last ADPCM block is padded; MP3 chunks
//     need not hold one frame each).
#pragma once

#include <cstdint>

#include "decode_loop.h"

namespace platform_impl {

HRESULT passThroughLength(const AVStream& stream, DecodeLoop& loop, std::uint32_t frameBytes, std::int64_t& frames) noexcept;
// loop must have a decoder.
HRESULT decodedLength(DecodeLoop& loop, std::int64_t& frames) noexcept;

}  // namespace platform_impl
