/*
 * Counts open sources in one atomic; the destructor that takes the count from 1 to 0 trims the
 * allocator on its own thread.
 */
#include "source_count.h"

#include <malloc.h>

#include <atomic>

namespace platform_impl {
namespace {
std::atomic<long> gOpenSources{0};
}  // namespace

SourceCount::SourceCount() noexcept { gOpenSources.fetch_add(1, std::memory_order_relaxed); }

SourceCount::~SourceCount()
{
    if (gOpenSources.fetch_sub(1, std::memory_order_acq_rel) == 1) trimAllocator();
}

void trimAllocator() noexcept { malloc_trim(0); }

}  // namespace platform_impl
