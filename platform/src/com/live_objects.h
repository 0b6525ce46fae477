// The process-wide count of live COM objects (a seams counter), read by
// platform_test::liveObjectCount().
#pragma once

namespace platform_impl {

void liveObjectCreated() noexcept;
void liveObjectDestroyed() noexcept;

}  // namespace platform_impl
