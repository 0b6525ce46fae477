// Converts decoded pictures straight into 24-bit BGR rows with one sws_scale pass.
//
// SWS_BICUBIC without SWS_ACCURATE_RND keeps same-size 4:2:0 on swscale's unscaled converter, the
// one the ffmpeg command uses, so the values equal its own BGR24 conversion. The YUV matrix
// follows the frame's tag (BT.601 when untagged) and the range is full for the J formats and for
// frames tagged full range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ffmpeg_util.h"

struct SwsContext;

namespace platform_impl {

// libswscale's vector stores run up to a few bytes past the end of a short last row (seen with
// 1- and 2-pixel-wide YUV frames): a destination keeps this much slack after its last row.
constexpr std::size_t kConverterSlack = 64;

class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Writes frame, scaled to width x height, into dst (rows pitch bytes apart).
    HRESULT convert(const AVFrame& frame, int width, int height, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept;

private:
    HRESULT prepare(const AVFrame& frame, int width, int height) noexcept;

    SwsContext* context_ = nullptr;  // kept by sws_getCachedContext
};

}  // namespace platform_impl
