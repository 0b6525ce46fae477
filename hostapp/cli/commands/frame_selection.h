// Which frames `frames` asks for: a range (--first, --count, --every), the frames containing given
// times (--at), or N frames spread over the file (--sample), in sequential, reverse or random order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvorn::cli {

enum class FrameOrder { sequential, reverse, random };

struct FrameSelection {
    std::int64_t first = 0;
    std::int64_t count = -1;  // all from first on
    std::int64_t every = 1;
    std::vector<std::string> at;  // times, as given
    std::int64_t sample = 0;      // 0: no sampling
    FrameOrder order = FrameOrder::sequential;
    std::uint32_t seed = 1;
};

// "12.5", "1:02", "01:02:03.250": seconds. nullopt for anything else.
std::optional<double> parseTime(const std::string& text);

// The frame indices of a file of `frames` frames at `fps` frames per second (the file's exact rate).
// An empty result comes with *problem saying why, for a person.
std::vector<std::int64_t> selectFrames(const FrameSelection& selection, std::int64_t frames, double fps, std::string* problem);

}  // namespace halvorn::cli
