// The host's memory handles, reached through the HostParams of the selector: HostParams byte 12
// -> HostFuncs, byte 4 -> HostMemoryFuncs (disposeHandle at 56, newHandle at 72). Every packed
// pointer is read by value. A table or function that is missing counts as no memory.
#pragma once

#include <cstdint>

#include "importer/host/services.h"

namespace halvorn {

// A handle to a zero-filled block of size bytes, or null when the host has none to give.
char** newHostHandle(const HostParams* params, std::uint32_t size);

// Frees a handle from newHostHandle; a null handle, or a host without disposeHandle, does nothing.
void disposeHostHandle(const HostParams* params, char** handle);

}  // namespace halvorn
