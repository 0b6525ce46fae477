// Holding the plug-in's delivery against FFmpeg's own decode of the same file (ffmpeg_decode.h),
// one verdict per stream:
// - "video": every frame (or a seeded random choice of them) requested in sequence, in random
//   order and backward, each order in a file opened afresh in a plug-in session of its own, each
//   frame within 2 per channel of the ffmpeg command's BGRA picture for that frame slot; a failure
//   tells how many frames of each order were beyond that;
// - "audio": the whole audio imported in order, bit for bit FFmpeg's samples (PCM as stored,
//   anything else decoded to 16 bits), silence where FFmpeg's audio ends before the length, and
//   FFmpeg's decode read on to its end. For a file without video the length must be the stream's:
//   silence padded after FFmpeg's end, or FFmpeg's samples past the length, fail.
// A file the plug-in does not open gives one failed "open" verdict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/cli/plugin/plugin.h"

namespace halvorn::cli {

struct CompareOptions {
    std::int64_t frames = -1;  // frames to compare: all (-1) or this many, chosen by the seed
    std::uint32_t seed = 1;    // of the random order
};

struct CompareVerdict {
    std::string stream;  // "open", "video", "audio"
    bool passed = false;
    std::string detail;  // the worst difference and the first differing frame or sample
};

std::vector<CompareVerdict> compareFile(const Plugin& plugin, const std::string& path, const CompareOptions& options);

}  // namespace halvorn::cli
