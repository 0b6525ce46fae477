// The process's memory budgets (the frame cache's, the read-ahead queues'), which a host sets
// through the environment in whole megabytes, and the account every open file draws from.
#pragma once

#include <cstddef>
#include <mutex>

namespace platform_impl {

// The value of the environment variable name in bytes (megabytes x 2^20); defaultMb where it is
// unset, empty, not a plain decimal number, or 2^20 MB or more. Callers read it once per process.
std::size_t megabytesFromEnvironment(const char* name, std::size_t defaultMb) noexcept;

// A default sized to the machine: physical memory / divisor, in MB, within [floorMb, ceilingMb]
// (floorMb when the size cannot be had).
std::size_t machineShareMb(std::size_t divisor, std::size_t floorMb, std::size_t ceilingMb) noexcept;

// Bytes the open files hold against one limit. Thread-safe.
class SharedBudget {
public:
    explicit SharedBudget(std::size_t limit) noexcept : limit_(limit) {}

    // Takes what is left of wanted: the bytes taken, to give() back.
    std::size_t take(std::size_t wanted) noexcept;
    void give(std::size_t bytes) noexcept;
    std::size_t left() const noexcept;
    std::size_t used() const noexcept;
    std::size_t limit() const noexcept;
    void setLimit(std::size_t limit) noexcept;

private:
    mutable std::mutex mutex_;
    std::size_t limit_;
    std::size_t used_ = 0;
};

// The read-ahead queues' budget for the process (the serial decode-ahead's and the side-by-side
// workers'), from HALVORN_DECODE_AHEAD_MB (MB, read once per process), by default a share of the
// machine's memory (kAheadMachineDivisor and its bounds, engine/tuning.h).
SharedBudget& decodeAheadBudget() noexcept;

}  // namespace platform_impl
