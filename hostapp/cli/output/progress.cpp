/*
 * Redraws a percentage bar in place on one terminal line. update stores the count and calls draw
 * when the whole percentage changes, while printLine and the destructor go through clear.
 * lastPercent_ stays at -1 until a bar has been drawn, which tells clear and printLine that there
 * is none to erase or restore.
 */
#include "hostapp/cli/output/progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>

namespace halvorn::cli {

// A total below 1 is raised to 1 because update divides by it.
ProgressBar::ProgressBar(std::string label, std::int64_t total)
    : label_(std::move(label)), total_(std::max<std::int64_t>(total, 1)), shown_(isatty(STDERR_FILENO) == 1)
{
}

ProgressBar::~ProgressBar() { clear(); }

void ProgressBar::clear()
{
    if (!shown_ || lastPercent_ < 0) return;
    fmt::print(stderr, "\r\033[K");  // carriage return, erase to the end of the line
    std::fflush(stderr);
}

void ProgressBar::draw()
{
    constexpr int kWidth = 40;
    // At 55 percent this gives 55 * 40 / 100 = 22 marks and leaves 18 spaces, so the bar keeps its
    // width.
    const int filled = lastPercent_ * kWidth / 100;
    fmt::print(stderr, "\r{} [{}{}] {:3d}% ({}/{})", label_, std::string(static_cast<std::size_t>(filled), '#'),
               std::string(static_cast<std::size_t>(kWidth - filled), ' '), lastPercent_, done_, total_);
    std::fflush(stderr);
}

void ProgressBar::update(std::int64_t done)
{
    done_ = done;
    if (!shown_) return;
    const int percent = static_cast<int>(std::clamp<std::int64_t>(done * 100 / total_, 0, 100));
    if (percent == lastPercent_) return;  // redraw only when it moves
    lastPercent_ = percent;
    draw();
}

void ProgressBar::printLine(std::FILE* stream, std::string_view text)
{
    clear();
    fmt::print(stream, "{}", text);
    std::fflush(stream);
    if (shown_ && lastPercent_ >= 0) draw();
}

}  // namespace halvorn::cli
