// The lines `frames --hash` prints. md5 (the default) is ffmpeg's framemd5 format, byte for byte
// what `ffmpeg -i FILE -map 0:v:0 -pix_fmt bgra -fflags +bitexact -f framemd5 -` prints for the
// same frames (the header, then one line per frame with its time in time-base units); fnv1a is the
// host's own quick hash, one line per frame with the host's frame time.
#pragma once

#include <cstdint>
#include <string>

#include "hostapp/cli/diagnosis/avi_header.h"
#include "hostapp/cli/output/frame_output.h"

namespace halvorn::cli {

enum class FrameHash { md5, fnv1a };

// False when this build cannot compute the hash (md5 needs FFmpeg's libavutil).
bool frameHashAvailable(FrameHash hash);

// framemd5's header for frames of width x height in time base `timeBase` (seconds per frame) with
// sample aspect `sampleAspect` (0/1 when the file gives none).
std::string framemd5Header(Fraction timeBase, std::int32_t width, std::int32_t height, Fraction sampleAspect);

// One frame's line: for md5 "0,   index,   index,   1,   size, HASH" (framemd5), for fnv1a
// "frame INDEX time TIME WxH fnv1a64 HASH".
std::string frameHashLine(FrameHash hash, const HostRaster& raster, std::int64_t index, std::int64_t hostTime);

}  // namespace halvorn::cli
