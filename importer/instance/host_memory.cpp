/*
 * Allocates and frees host handles by following params to funcs to memoryFuncs, testing each link
 * so that a missing one gives null or no action instead of a null dereference.
 */
#include "importer/instance/host_memory.h"

namespace halvorn {
namespace {

const HostMemoryFuncs* memoryFuncsOf(const HostParams* params)
{
    if (params == nullptr) return nullptr;
    const HostFuncs* funcs = params->funcs;
    if (funcs == nullptr) return nullptr;
    return funcs->memoryFuncs;
}

}  // namespace

char** newHostHandle(const HostParams* params, std::uint32_t size)
{
    const HostMemoryFuncs* memory = memoryFuncsOf(params);
    if (memory == nullptr) return nullptr;
    const auto newHandle = memory->newHandle;
    if (newHandle == nullptr) return nullptr;
    // The handle can be non-null while its block is null, so openFile tests both.
    return newHandle(size);
}

void disposeHostHandle(const HostParams* params, char** handle)
{
    if (handle == nullptr) return;
    const HostMemoryFuncs* memory = memoryFuncsOf(params);
    if (memory == nullptr) return;
    const auto disposeHandle = memory->disposeHandle;
    if (disposeHandle != nullptr) disposeHandle(handle);
}

}  // namespace halvorn
