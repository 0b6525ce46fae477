// Copies a BGR24 picture between two buffers of the same pitch. Large pictures go in bands on
// libswscale's slice threads (a same-format conversion is a copy of each row): at 3840x2160 a
// copy takes 0.23 ms against 0.91 ms for a memcpy of each row, the serial worker's take() holding
// its lock meanwhile (bench/picture_delivery_bench, 15 cores, load average 2.4); a whole 2160p
// H.264 play gained less than a shared machine's noise (README, Benchmarks). Small ones are
// copied row by row here (1920x1080: 0.10 ms, the rows still in the cache). Not thread-safe: one
// caller at a time. The threads start with the first large picture and end with the copier.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/convert/frame_converter.h"

namespace platform_impl {

class RowCopier {
public:
    // Copies height rows of rowBytes from src to dst, both pitch bytes apart and with the
    // converter's slack after the last row (the bands may copy whole pitches).
    void copy(const std::uint8_t* src, std::uint8_t* dst, std::ptrdiff_t pitch, std::size_t rowBytes,
              int height) noexcept;

private:
    bool copyInBands(const std::uint8_t* src, std::uint8_t* dst, std::ptrdiff_t pitch, int width, int height) noexcept;

    ScaleContext context_;
};

}  // namespace platform_impl
