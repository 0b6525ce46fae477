/*
 * Holds the table of benchmark clips and turns an entry into a file on disk. The path is built
 * from the cache folder, the clip's key and the version string; a file already there is returned
 * as it is, otherwise ffmpeg generates it under a temporary name and a rename publishes it. An
 * unknown key or a failed command ends in an exception, while the timing helper reports failure
 * through its return value.
 */
#include "bench/support/bench_clips.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace bench {
namespace {

// Bump when a clip's content or encoding changes, so that stale cached files are not reused.
constexpr const char* kClipVersion = "c1";

// x264 keeps its GOP exactly (no scene-cut keyframes), so "GOP 250" is 250 frames between IDRs.
#define X264(gop, bf) "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g " #gop " -keyint_min " #gop \
    " -sc_threshold 0 -bf " #bf

// Entries are filled by position, so their order must match the fields of BenchClip. The two
// numbers after the frame count are the rate as a fraction: 30000 and 1001 give about 29.97 fps,
// so 300 frames last about 10 seconds.
const std::vector<BenchClip> kClips = {
    {"h264_gop25", "1080p H.264, GOP 25, 3 B-frames", 1920, 1080, 300, 25, 1, false, X264(25, 3)},
    {"h264_gop250", "1080p H.264, GOP 250, 3 B-frames", 1920, 1080, 300, 25, 1, false, X264(250, 3)},
    {"mpeg4_gop250", "1080p MPEG-4 ASP, GOP 250, 2 B-frames", 1920, 1080, 300, 25, 1, false,
     "-c:v mpeg4 -q:v 3 -g 250 -bf 2 -pix_fmt yuv420p"},
    {"mjpeg422", "1080p MJPEG 4:2:2", 1920, 1080, 300, 25, 1, true, "-c:v mjpeg -q:v 3 -pix_fmt yuvj422p"},
    {"dv", "DV NTSC 720x480 4:1:1", 720, 480, 300, 30000, 1001, true, "-c:v dvvideo -pix_fmt yuv411p"},
    {"huffyuv", "1080p HuffYUV 4:2:2", 1920, 1080, 100, 25, 1, true, "-c:v huffyuv -pix_fmt yuv422p"},
    {"h264_4k", "2160p H.264, GOP 50, 3 B-frames", 3840, 2160, 100, 25, 1, false, X264(50, 3)},
    {"mjpeg_4k", "2160p MJPEG 4:2:0", 3840, 2160, 100, 25, 1, true, "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p"},
};

#undef X264

std::filesystem::path cacheFolder()
{
    // A variable that is set but empty counts as unset. The fallback carries the user id, so users
    // sharing a temporary folder get separate caches.
    if (const char* dir = std::getenv("HALVORN_TEST_DATA"); dir != nullptr && *dir != '\0') return dir;
    return std::filesystem::temp_directory_path() / ("halvorn-testdata-" + std::to_string(getuid()));
}

}  // namespace

const std::vector<BenchClip>& benchClips() { return kClips; }

const BenchClip& benchClip(const std::string& key)
{
    for (const BenchClip& clip : kClips)
        if (key == clip.key) return clip;
    // The result is a reference, so a missing key has no null value to return.
    throw std::runtime_error("no bench clip " + key);
}

std::string benchClipPath(const BenchClip& clip)
{
    const std::filesystem::path folder = cacheFolder();
    const std::filesystem::path path = folder / (std::string("bench-") + clip.key + "-" + kClipVersion + ".avi");
    if (std::filesystem::exists(path)) return path.string();
    std::filesystem::create_directories(folder);
    // Written under a name of its own, then renamed: a parallel run never sees half a file.
    const std::filesystem::path partial = path.string() + ".part" + std::to_string(getpid()) + ".avi";
    // The clip's options stand after the input, where ffmpeg applies them to the output. The
    // partial name ends in .avi because ffmpeg picks the container from the extension.
    const std::string command = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + std::to_string(clip.width) +
                                "x" + std::to_string(clip.height) + ":rate=" + std::to_string(clip.rateNum) + "/" +
                                std::to_string(clip.rateDen) + " -frames:v " + std::to_string(clip.frames) + " " +
                                clip.encoding + " -an -y '" + partial.string() + "'";
    if (std::system(command.c_str()) != 0) {
        // remove() accepts a file that does not exist, so a command that failed before writing
        // still reaches the throw below.
        std::filesystem::remove(partial);
        throw std::runtime_error("could not write " + path.string() + ": " + command);
    }
    // Both names are in one folder, so this stays a rename within one file system and replaces a
    // clip that a parallel run finished first.
    std::filesystem::rename(partial, path);
    return path.string();
}

double timedCommand(const std::string& command)
{
    // A steady clock cannot jump when the system time is adjusted; the measured span includes
    // starting the shell.
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
