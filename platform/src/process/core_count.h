// The cores this process may run on, which size every thread the engine starts: its decoders'
// frame and slice threads, the side-by-side workers, libswscale's slices.
#pragma once

namespace platform_impl {

// The processors in the process's affinity mask (taskset, a container's cpuset), at least 1; the
// machine's count where the mask cannot be read. Asked afresh on every call: a host may narrow
// the mask after loading the plug-in.
int usableCores() noexcept;

}  // namespace platform_impl
