// Runs the ffmpeg command (argument vector, no shell) and collects what it writes to stdout: the
// independent reference for pixels and samples.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/avigen.h"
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

// A clip the ffmpeg command makes from lavfi's testsrc2 with these output options ("-f avi" added):
// 24 frames of 64 x 48 at 25 fps, cached under key.
inline std::string ffmpegClip(const std::string& key, const std::string& outputOptions)
{
    return avigen::cachedFile(key, [&outputOptions](const std::string& path) -> std::string {
        const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 24 " +
                                    outputOptions + " -f avi '" + path + "' 2>/dev/null";
        return std::system(command.c_str()) == 0 ? "" : "ffmpeg failed: " + command;
    });
}

// The palettized clips with palette changes: one the ffmpeg command writes (a new whole table
// before every frame whose table differs, 24 frames of 64 x 48) and one with partial changes
// (avigen::writePartialPaletteClip).
inline std::string wholePaletteChangesClip()
{
    return ffmpegClip("pal8_changes_64x48_24",
                      "-vf 'hue=h=t*900,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1' "
                      "-c:v rawvideo -pix_fmt pal8");
}
inline std::string partialPaletteChangesClip()
{
    return avigen::cachedFile("pal8_partial_changes_64x48_24", avigen::writePartialPaletteClip);
}

}  // namespace platform_testing
