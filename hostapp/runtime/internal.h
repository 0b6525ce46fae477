// Helpers shared by the runtime's service files; not part of the library's interface.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "hostapp/runtime/runtime.h"

namespace halvorn::host::detail {

// True when failHostCallAfter armed this call and its count of successes is used up (disarms).
bool injectedFailure(HostCall call);

// Counts objects of one kind; the runtime's counters are process-wide.
struct LiveCounter {
    std::atomic<long> value{0};
    void added() { value.fetch_add(1, std::memory_order_relaxed); }
    void removed() { value.fetch_sub(1, std::memory_order_relaxed); }
};
extern LiveCounter liveExecutors;

// The function tables behind hostParams().
HostMemoryFuncs makeMemoryFuncs();
HostRasterFuncs makeRasterFuncs();

}  // namespace halvorn::host::detail
