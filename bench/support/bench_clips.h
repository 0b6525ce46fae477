// The clips of the access benchmarks: 25 fps pictures of lavfi's testsrc2 (moving content, so
// inter codecs have real motion to code), written once by the ffmpeg command into
// $HALVORN_TEST_DATA (fallback: a folder under /tmp) and reused by later runs. Making a clip is
// never part of a timed loop: ask for its path before the loop.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct BenchClip {
    const char* key;       // names the benchmarks and the cached file ("h264_gop250")
    const char* label;     // for the table ("1080p H.264, GOP 250, 3 B-frames")
    int width, height, frames;
    int rateNum, rateDen;
    bool intra;            // every frame a keyframe
    const char* encoding;  // the ffmpeg command's output options
};

const std::vector<BenchClip>& benchClips();
const BenchClip& benchClip(const std::string& key);

// The clip's file, written on first use. Throws std::runtime_error when the ffmpeg command fails.
std::string benchClipPath(const BenchClip& clip);

// Runs a shell command and answers its wall time in seconds, or a negative value when it failed.
double timedCommand(const std::string& command);

}  // namespace bench
