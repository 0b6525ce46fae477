// Checking a file through the plug-in the way a careful host would, one verdict per check:
// - "frames in any order": every frame read in sequence and again in a seeded random order gives
//   the same pixels for the same index;
// - "duration": every frame the information reports can be read, and the one after them cannot;
// - "audio in any chunk size": the whole audio imported in two different request sizes is the
//   same, bit for bit.
// A check that does not apply (no video, no audio) is left out; a file that does not open gives
// one failed "open" verdict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/cli/plugin/plugin.h"

namespace halvorn::cli {

struct CheckOptions {
    std::uint32_t seed = 1;                       // of the random frame order
    std::uint32_t chunkSizes[2] = {4096, 1000};   // audio request sizes, in sample frames
};

struct CheckVerdict {
    std::string check;   // "open", "frames in any order", "duration", "audio in any chunk size"
    bool passed = false;
    std::string detail;  // for a person: what was compared, or where it went wrong
};

std::vector<CheckVerdict> checkFile(const Plugin& plugin, const std::string& path, const CheckOptions& options);

}  // namespace halvorn::cli
