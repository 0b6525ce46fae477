// Holding the plug-in's delivery against FFmpeg's own decode of the same file (ffmpeg_decode.h),
// one verdict per stream:
// - "video": every frame (or a seeded random choice of them) requested in sequence, in random
//   order and backward, each within 2 per channel of FFmpeg's picture for that frame slot;
// - "audio": the whole audio imported in order, bit for bit FFmpeg's samples (PCM as stored,
//   anything else decoded to 16 bits), and silence where FFmpeg's audio ends before the length.
// A file the plug-in does not open gives one failed "open" verdict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/cli/plugin.h"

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
