/*
 * Sizes thread pools by the affinity mask on Linux and by the hardware thread count elsewhere or
 * when the mask cannot be read.
 */
#include "process/core_count.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <thread>

namespace platform_impl {

int usableCores() noexcept
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
    // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound of 1.
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace platform_impl
