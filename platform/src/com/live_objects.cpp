#include "com/live_objects.h"

#include <atomic>

#include "platform/test_seams.h"

namespace {
std::atomic<long> gLiveObjects{0};
}

namespace platform_impl {

void liveObjectCreated() noexcept { gLiveObjects.fetch_add(1, std::memory_order_relaxed); }
void liveObjectDestroyed() noexcept { gLiveObjects.fetch_sub(1, std::memory_order_acq_rel); }

}  // namespace platform_impl

namespace platform_test {

long liveObjectCount() { return gLiveObjects.load(std::memory_order_acquire); }

}  // namespace platform_test
