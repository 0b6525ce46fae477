/*
 * Turns the user's choice of frames into a list of frame indices in the order they are to be
 * requested. parseTime serves twice: as the check on each time while the command line is parsed,
 * and again in selectFrames, which relies on that check and dereferences the result. selectFrames
 * picks by times, by an even spread or by a range, in that precedence, and only then applies the
 * order, so the order never changes which frames are chosen.
 */
#include "hostapp/cli/commands/frame_selection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hostapp/cli/plugin/frame_request.h"

namespace halvorn::cli {
namespace {

// A whole number of at most two digits below 60 for minutes and seconds after a higher field.
std::optional<long> field(const std::string& text, bool bounded)
{
    // Nine digits at most keep the value within a 32-bit long. An empty part fails too, which
    // rules out "1::2" and ".5".
    if (text.empty() || text.size() > (bounded ? 2u : 9u) || !std::all_of(text.begin(), text.end(), ::isdigit)) return std::nullopt;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (bounded && value >= 60) return std::nullopt;
    return value;
}

std::string range(std::int64_t frames, double fps)
{
    return fmt::format("{} frames, 0 to {}, {:.3f} s", frames, frames - 1, fps > 0 ? frames / fps : 0.0);
}

}  // namespace

std::optional<double> parseTime(const std::string& text)
{
    // Worked from the right: "01:02:03.250" gives 3.25, then adds 2 * 60 and 1 * 3600, which makes
    // 3723.25. Only the leftmost part may exceed 59, so "90:00" is 5400 seconds.
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t colon; (colon = text.find(':', begin)) != std::string::npos; begin = colon + 1)
        parts.push_back(text.substr(begin, colon - begin));
    parts.push_back(text.substr(begin));
    if (parts.size() > 3) return std::nullopt;

    // The last part is seconds with an optional fraction.
    const std::string& last = parts.back();
    const std::size_t dot = last.find('.');
    const std::string whole = last.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : last.substr(dot + 1);
    // A dot must be followed by digits, so "5." is refused.
    if (dot != std::string::npos && (fraction.empty() || !std::all_of(fraction.begin(), fraction.end(), ::isdigit))) return std::nullopt;
    const auto wholeSeconds = field(whole, parts.size() > 1);
    if (!wholeSeconds) return std::nullopt;
    double seconds = double(*wholeSeconds) + (fraction.empty() ? 0.0 : std::strtod(("0." + fraction).c_str(), nullptr));
    double unit = 60;
    for (std::size_t i = parts.size() - 1; i-- > 0; unit *= 60) {
        const auto value = field(parts[i], i > 0);
        if (!value) return std::nullopt;
        seconds += double(*value) * unit;
    }
    return seconds;
}

std::vector<std::int64_t> selectFrames(const FrameSelection& s, std::int64_t frames, double fps, std::string* problem)
{
    std::vector<std::int64_t> indices;
    if (frames <= 0) {
        *problem = "the file has no frames to select";
        return indices;
    }
    if (!s.at.empty()) {
        for (const std::string& text : s.at) {
            const double seconds = *parseTime(text);  // validated when parsed
            // The frame containing the time: the last one starting at or before it.
            const auto index = static_cast<std::int64_t>(std::floor(seconds * fps + 1e-9));
            if (fps <= 0 || index >= frames) {
                *problem = fmt::format("--at {} lies past the end ({})", text, range(frames, fps));
                return {};
            }
            indices.push_back(index);
        }
    } else if (s.sample > 0) {
        // First to last, evenly spaced, as the contact sheet picks them.
        const std::int64_t n = std::min(s.sample, frames);
        // For 5 of 100 frames this gives 0, 24, 49, 74 and 99. n is at most frames, so no index
        // repeats, and n == 1 is kept apart from the division by n - 1.
        for (std::int64_t i = 0; i < n; ++i) indices.push_back(n == 1 ? 0 : i * (frames - 1) / (n - 1));
    } else {
        // A negative count means no limit; every must be positive or the loop would not advance.
        for (std::int64_t index = s.first; index < frames && (s.count < 0 || std::ssize(indices) < s.count); index += s.every)
            indices.push_back(index);
        if (indices.empty()) {
            *problem = s.first >= frames ? fmt::format("--first {} is past the last frame ({})", s.first, range(frames, fps))
                                         : "--count 0 selects no frame";
            return {};
        }
    }
    if (s.order == FrameOrder::reverse) std::reverse(indices.begin(), indices.end());
    if (s.order == FrameOrder::random) {
        std::vector<std::int64_t> shuffled;
        // The shuffled numbers are positions within the selection, not frame indices, hence the
        // lookup.
        for (const std::int64_t position : shuffledFrames(std::ssize(indices), s.seed)) shuffled.push_back(indices[static_cast<std::size_t>(position)]);
        indices = std::move(shuffled);
    }
    return indices;
}

}  // namespace halvorn::cli
