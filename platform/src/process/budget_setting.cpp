/*
 * Works out a memory budget in bytes from an environment variable or the machine's physical
 * memory, and keeps a mutex-guarded account against it. take() grants what fits and may grant less
 * than asked, and the caller hands that same amount back through give(). The process-wide account
 * is built on the first call of decodeAheadBudget(), so a later change of the environment has no
 * effect.
 */
#include "process/budget_setting.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "base/never_destroyed.h"
#include "engine/tuning.h"

namespace platform_impl {

std::size_t megabytesFromEnvironment(const char* name, std::size_t defaultMb) noexcept
{
    std::size_t mb = defaultMb;
    // strtoull itself would accept leading blanks and a sign, and wrap "-1" to a huge number, so
    // the first character must be a digit.
    if (const char* text = std::getenv(name); text != nullptr && *text >= '0' && *text <= '9') {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        // "64" gives 64 and so 67108864 bytes; "64MB" stops at the M and keeps the default.
        // Overflowing text comes back as the largest value and fails the bound, which also keeps
        // the shift below 2^40.
        if (end != nullptr && *end == '\0' && value < (1ull << 20)) mb = static_cast<std::size_t>(value);
    }
    return mb << 20;
}

std::size_t machineShareMb(std::size_t divisor, std::size_t floorMb, std::size_t ceilingMb) noexcept
{
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0 || divisor == 0) return floorMb;
    // Dividing before multiplying keeps the product small, and the shift applies last: 4194304
    // pages of 4096 bytes with divisor 8 give 2^31 bytes, so 2048 MB.
    const std::size_t mb = static_cast<std::size_t>(pages) / divisor * static_cast<std::size_t>(pageSize) >> 20;
    // std::clamp needs ordered bounds, so a ceiling below the floor is raised to it.
    return std::clamp(mb, floorMb, std::max(floorMb, ceilingMb));
}

std::size_t SharedBudget::take(std::size_t wanted) noexcept
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // used_ can exceed limit_ after setLimit() lowers it, and the plain subtraction would then
    // wrap. With limit 100 and 70 used, a wish for 50 gets 30.
    const std::size_t taken = std::min(wanted, used_ < limit_ ? limit_ - used_ : 0);
    used_ += taken;
    return taken;
}

void SharedBudget::give(std::size_t bytes) noexcept
{
    const std::lock_guard<std::mutex> lock(mutex_);
    used_ -= std::min(bytes, used_);
}

std::size_t SharedBudget::left() const noexcept
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return used_ < limit_ ? limit_ - used_ : 0;
}

std::size_t SharedBudget::used() const noexcept
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return used_;
}

std::size_t SharedBudget::limit() const noexcept
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return limit_;
}

void SharedBudget::setLimit(std::size_t limit) noexcept
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Bytes already taken stay counted; under a lowered limit take() grants 0 until enough has
    // been given back.
    limit_ = limit;
}

SharedBudget& decodeAheadBudget() noexcept
{
    static NeverDestroyed<SharedBudget> budget(megabytesFromEnvironment(
        "HALVORN_DECODE_AHEAD_MB", machineShareMb(kAheadMachineDivisor, kAheadFloorMb, kAheadCeilingMb)));
    return budget.get();
}

}  // namespace platform_impl
