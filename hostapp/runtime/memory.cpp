// Memory handles: a handle is a pointer to the master pointer of a zero-filled block.
#include <atomic>
#include <cstdlib>
#include <new>

#include "hostapp/runtime/internal.h"

namespace halvorn::host {
namespace {

std::atomic<long> gLiveHandles{0};

// One allocation holds the master pointer and, after it, the block (16-byte aligned).
struct alignas(16) HandleHeader {
    char* block;
};

char** newHandle(std::uint32_t size)
{
    if (detail::injectedFailure(HostCall::newHandle)) return nullptr;
    void* memory = std::calloc(1, sizeof(HandleHeader) + size);
    if (memory == nullptr) return nullptr;
    auto* header = static_cast<HandleHeader*>(memory);
    header->block = static_cast<char*>(memory) + sizeof(HandleHeader);
    gLiveHandles.fetch_add(1, std::memory_order_relaxed);
    return &header->block;
}

void disposeHandle(char** handle)
{
    if (handle == nullptr) return;
    std::free(reinterpret_cast<HandleHeader*>(handle));
    gLiveHandles.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

long liveHandleCount() { return gLiveHandles.load(std::memory_order_relaxed); }

namespace detail {
HostMemoryFuncs makeMemoryFuncs()
{
    HostMemoryFuncs funcs{};
    funcs.newHandle = &newHandle;
    funcs.disposeHandle = &disposeHandle;
    return funcs;
}
}  // namespace detail

}  // namespace halvorn::host
