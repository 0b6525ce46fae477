// A one-line progress bar on standard error, drawn only when standard error is a terminal (never
// into a pipe or a file). Lines the command prints while it runs go through printLine, which
// clears the bar first and draws it again after, so the two never run into each other; the bar is
// cleared when it ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace halvorn::cli {

class ProgressBar {
public:
    ProgressBar(std::string label, std::int64_t total);
    ~ProgressBar();  // clears the line
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(std::int64_t done);
    void printLine(std::FILE* stream, std::string_view text);  // text ends in '\n'

private:
    void draw();
    void clear();
    std::string label_;
    std::int64_t total_;
    std::int64_t done_ = 0;
    int lastPercent_ = -1;
    bool shown_;
};

}  // namespace halvorn::cli
