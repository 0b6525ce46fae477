// AC-3 frame headers, read the way FFmpeg's AC-3 decoder reads them, to count the sample frames a
// packet decodes to without decoding it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform_impl {

struct Ac3Frame {
    int sampleRate = 0;  // Hz
    int channels = 0;    // the coded channels, LFE included
    int bytes = 0;       // the whole frame, header included
    static constexpr int kSampleFrames = 1536;  // six blocks of 256
};

// The frame whose header starts at data (size bytes available from there). false for anything but
// a plain AC-3 header (bitstream id 8 or below) with a valid sample rate and frame size code; E-AC-3
// and the reduced-rate ids are left to decoding.
bool readAc3Header(const std::uint8_t* data, std::size_t size, Ac3Frame& frame) noexcept;

}  // namespace platform_impl
