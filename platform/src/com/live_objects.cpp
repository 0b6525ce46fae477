/*
 * Both functions move one shared counter, so their calls must pair up per object.
 */
#include "com/live_objects.h"

#include "seams/counters.h"

namespace platform_impl {

void liveObjectCreated() noexcept { seams::count(seams::Counter::liveObjects); }
void liveObjectDestroyed() noexcept { seams::count(seams::Counter::liveObjects, -1); }

}  // namespace platform_impl
