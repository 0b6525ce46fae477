// A one-line progress bar on standard error, shown only when standard error is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace halvorn::cli {

class ProgressBar {
public:
    ProgressBar(std::string label, std::int64_t total);
    ~ProgressBar();  // ends the line
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(std::int64_t done);

private:
    std::string label_;
    std::int64_t total_;
    int lastPercent_ = -1;
    bool shown_;
};

}  // namespace halvorn::cli
