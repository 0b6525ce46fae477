// The frame a decoded picture stands for, as the video source and its side-by-side workers number
// them: best_effort_timestamp - has_b_frames (its stamp), never by counting packets, which holds
// for B-frame codecs and for frame threading; a picture without a stamp comes after the one before.
// Pictures leave a decoder in display order, so none is numbered at or below the one before.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/av/ffmpeg_util.h"

namespace platform_impl {

// The number of a picture whose place in the stream is unknown.
constexpr std::int64_t kUnknownPictureNumber = -1;

// picture's stamp as decoder gave it out (read while decoder stands as it was then), or
// AV_NOPTS_VALUE.
inline std::int64_t pictureStamp(const AVFrame& picture, const AVCodecContext& decoder) noexcept
{
    return picture.best_effort_timestamp == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                                           : picture.best_effort_timestamp - decoder.has_b_frames;
}

// The number of the picture of stamp that follows the one numbered previous (negative: none since
// the decoder started, as right after a seek); kUnknownPictureNumber when neither tells.
inline std::int64_t pictureNumber(std::int64_t stamp, std::int64_t previous) noexcept
{
    if (stamp == AV_NOPTS_VALUE) return previous >= 0 ? previous + 1 : kUnknownPictureNumber;
    return previous >= 0 ? std::max(stamp, previous + 1) : stamp;
}

}  // namespace platform_impl
