// The cores this process may run on, for sizing the importer's own threads.
#pragma once

namespace halvorn::cpu {

// The processors in this process's affinity mask (taskset, a container's cpuset), at least 1;
// asked afresh on every call.
int usableCoreCount();

}  // namespace halvorn::cpu
