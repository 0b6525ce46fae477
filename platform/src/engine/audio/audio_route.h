// Which way an audio stream goes through the source, chosen once at open:
//   - pass-through: PCM and IEEE-float audio (pcm_u8, s16le, s24le, s32le, f32le, f64le), whose
//     packets are the file's samples, described by the file's own WAVEFORMATEX (its strf chunk: tag
//     1, 3 or 0xFFFE as written; cbSize 0 for the plain tags);
//   - decode: every other codec, delivered as interleaved 16-bit PCM at the stream's own rate and
//     channel count.
#pragma once

#include <cstdint>
#include <string>

#include "engine/av/ffmpeg_util.h"
#include "platform/dshow.h"

namespace platform_impl {

struct AudioRoute {
    bool passThrough = false;
    WAVEFORMATEX format{};        // what the source delivers
    std::uint32_t frameBytes = 0;  // bytes of one delivered sample frame
};

// The route of stream `stream` (of the file at utf8Path) with these parameters.
AudioRoute chooseAudioRoute(const std::string& utf8Path, int stream, const AVCodecParameters& par);

}  // namespace platform_impl
