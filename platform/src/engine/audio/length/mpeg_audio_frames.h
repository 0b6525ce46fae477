// MPEG audio (layers I-III) frame headers, read the way FFmpeg's MPEG audio decoders read them, to
// count the sample frames a packet decodes to without decoding it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform_impl {

struct MpegAudioFrame {
    int layer = 0;           // 1, 2 or 3
    int sampleRate = 0;      // Hz
    int channels = 0;        // 1 or 2
    int bytes = 0;           // the whole frame, header included
    int sampleFrames = 0;    // 384, 1152 or (layer III at 24 kHz and below) 576
};

// The frame whose 4-byte header starts at data (size bytes available from there). false for
// anything the decoder would not take as a frame header: no sync, a reserved version, layer,
// bitrate or sample rate, or free format (bitrate index 0, whose size only the stream tells).
bool readMpegAudioHeader(const std::uint8_t* data, std::size_t size, MpegAudioFrame& frame) noexcept;

}  // namespace platform_impl
