// The one-shot failure hook behind failHostCallAfter.
#include <atomic>

#include "hostapp/runtime/internal.h"

namespace halvorn::host {
namespace {
constexpr int kCallKinds = 2;
// Remaining successes before the injected failure; negative when disarmed.
std::atomic<long> gRemaining[kCallKinds] = {-1, -1};
}  // namespace

void failHostCallAfter(HostCall call, long successes)
{
    gRemaining[static_cast<int>(call)].store(successes < 0 ? -1 : successes);
}

namespace detail {
bool injectedFailure(HostCall call)
{
    std::atomic<long>& remaining = gRemaining[static_cast<int>(call)];
    long current = remaining.load();
    // Count down with a CAS so that several threads calling at once see exactly one failure.
    while (current >= 0) {
        long next = current == 0 ? -1 : current - 1;
        if (remaining.compare_exchange_weak(current, next)) return current == 0;
    }
    return false;
}
}  // namespace detail

}  // namespace halvorn::host
