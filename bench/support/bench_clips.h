// The benchmarks' clips, written once by the ffmpeg command into $HALVORN_TEST_DATA (fallback: a
// folder under /tmp) and reused by later runs. Making a clip is never part of a timed loop: ask for
// its path before the loop. Two kinds of content:
// - testsrc2: lavfi's test pattern, moving, so inter codecs have real motion to code (cheap to
//   decode: flat areas and sharp edges);
// - camera: a detailed still (a Mandelbrot boundary) seen through a crop that pans across it, a
//   rotating patch of it moving in a circle (local motion), and film grain on every frame; the
//   lossy codecs at camera bitrates.
#pragma once

#include <string>
#include <vector>

namespace bench {

enum class Content { testsrc2, camera };

struct BenchClip {
    const char* key;       // names the benchmarks and the cached file ("h264_gop250")
    const char* label;     // for the table ("1080p H.264, GOP 250, 3 B-frames")
    int width, height, frames;
    int rateNum, rateDen;
    bool intra;            // every frame a keyframe
    const char* encoding;  // the ffmpeg command's output options
    Content content = Content::testsrc2;
    bool oneThreadDecoder = false;  // FFmpeg decodes the codec on one thread whatever it is given
};

const std::vector<BenchClip>& benchClips();
const BenchClip& benchClip(const std::string& key);

// The play table's clips: H.264, MPEG-4 ASP, HuffYUV, FFV1 and MJPEG at 1080p and 2160p, and DV at
// its own size, each in both contents, 300 frames. Keys "<content>_<codec>_<size>".
const std::vector<BenchClip>& playClips();

// The clip's file, written on first use. Throws std::runtime_error when the ffmpeg command fails.
std::string benchClipPath(const BenchClip& clip);

// Runs a shell command and answers its wall time in seconds, or a negative value when it failed.
double timedCommand(const std::string& command);

}  // namespace bench
