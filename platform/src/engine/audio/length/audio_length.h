// The length of an audio stream in the sample frames the source delivers. Both passes leave the
// demuxer at an arbitrary position: the caller rewinds.
//   - pass-through: the stream's bytes: the index's where they hold at least the header's
//     sample-frame count (nb_frames, which some muxers fill with the chunk count or one short;
//     AVStream.duration is an estimate from the bitrate and wrong for PCM AVI), else the packets'
//     bytes added up;
//   - from the packets, where they say exactly what the decoder makes of them: MP3 and AC-3 whose
//     packets are whole frames, each with a valid header of the stream's rate and channels (the
//     decoder gives each such frame's samples and refuses nothing); AAC whose first packet, decoded
//     alone, gives blocks of 1024 or 960 at the stream's rate (no SBR: the decoder settles SBR with
//     its first frame and keeps to it), and whose packets are then each either whole ADTS frames
//     of the first one's format or one raw access unit (the chunks numbered one by one, each
//     opening with a channel element and ending with END); Microsoft and IMA ADPCM (4-bit, one or
//     two channels) from the size of each block, a short last one included, where every block
//     header is one the decoder takes. Anything else, a packet that starts mid-frame, ends
//     mid-frame, is empty or changes the format, HE-AAC, and every other codec, leaves it to
//     decoding. An AAC block the decoder refuses as damaged is counted all the same (only
//     decoding finds it): read() then ends that many frames before the length;
//   - decoded: the frames one decoding pass gives, refused packets skipped as the ffmpeg command
//     skips them (decodedLength, with the decoder in audio_decoder.h).
#pragma once

#include <cstdint>

#include "engine/av/decode_loop.h"

namespace platform_impl {

HRESULT passThroughLength(const AVStream& stream, DecodeLoop& loop, std::uint32_t frameBytes, std::int64_t& frames) noexcept;
// Whether packetLength can ever know this codec's length.
bool packetsMayTellLength(const AVCodecParameters& par) noexcept;
// S_OK with known true and frames set, or known false where only decoding tells (the demuxer
// then stands anywhere: rewind before decoding). Reads packets only.
HRESULT packetLength(const AVStream& stream, DecodeLoop& loop, std::int64_t& frames, bool& known) noexcept;

}  // namespace platform_impl
