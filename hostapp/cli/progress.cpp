/*
 * Redraws a single terminal line as work advances, skipping updates that leave the whole
 * percentage unchanged.
 */
#include "hostapp/cli/progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>

namespace halvorn::cli {

ProgressBar::ProgressBar(std::string label, std::int64_t total)
    : label_(std::move(label)), total_(std::max<std::int64_t>(total, 1)), shown_(isatty(STDERR_FILENO) == 1)
{
}

ProgressBar::~ProgressBar()
{
    // If nothing was drawn, there is no line to end.
    if (shown_ && lastPercent_ >= 0) fmt::print(stderr, "\n");
}

void ProgressBar::update(std::int64_t done)
{
    if (!shown_) return;
    const int percent = static_cast<int>(std::clamp<std::int64_t>(done * 100 / total_, 0, 100));
    if (percent == lastPercent_) return;  // redraw only when it moves
    lastPercent_ = percent;
    constexpr int kWidth = 40;
    // Rounds down: 1 of 3 is 33 percent, which fills 13 of the 40 cells.
    const int filled = percent * kWidth / 100;
    fmt::print(stderr, "\r{} [{}{}] {:3d}% ({}/{})", label_, std::string(static_cast<std::size_t>(filled), '#'),
               std::string(static_cast<std::size_t>(kWidth - filled), ' '), percent, done, total_);
    std::fflush(stderr);
}

}  // namespace halvorn::cli
