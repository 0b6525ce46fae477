// Runs the ffmpeg command (argument vector, no shell) and collects what it writes to stdout: the
// independent reference for pixels and samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ffmpeg_pipe.h"

namespace platform_testing {

// ffmpeg -v error -nostdin -i path <args...> -  ; false when it cannot run or fails.
inline bool runFfmpeg(const std::string& path, const std::vector<std::string>& args, std::vector<std::uint8_t>& out)
{
    halvorn_test::FfmpegPipe ffmpeg(path, args);
    if (!ffmpeg.running()) return false;
    out = ffmpeg.readAll();
    return ffmpeg.finish();
}

}  // namespace platform_testing
