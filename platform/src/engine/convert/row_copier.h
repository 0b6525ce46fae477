// Copies a BGR24 picture between two buffers of the same pitch. Large pictures go in bands on
// libswscale's slice threads (a same-format conversion is a copy of each row), which keeps a
// 2160p copy well under a millisecond; small ones are copied row by row here. Not thread-safe:
// one caller at a time. The threads start with the first large picture and end with the copier.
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
