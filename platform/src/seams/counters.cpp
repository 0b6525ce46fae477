/*
 * Keeps one process-wide atomic per Counter value, which count() adds to and counted() reads. The
 * platform_test functions below are thin readers that convert these totals to the types the tests
 * expect. Counts start at zero and are not reset here, so a test interested in one step compares
 * the values before and after it.
 */
#include "seams/counters.h"

#include <array>
#include <atomic>
#include <cstddef>

#include "platform/test_seams.h"

namespace platform_impl::seams {
namespace {

// The array is sized from the last enumerator: a Counter added after liveObjects would index past
// its end unless this line names the new last one.
constexpr std::size_t kCounters = static_cast<std::size_t>(Counter::liveObjects) + 1;
std::array<std::atomic<long long>, kCounters> gCounts{};

std::atomic<long long>& slot(Counter counter) noexcept { return gCounts[static_cast<std::size_t>(counter)]; }

}  // namespace

// The release half pairs with the acquire load in counted(). A negative by counts down, as for an
// unmapped pool.
void count(Counter counter, long long by) noexcept { slot(counter).fetch_add(by, std::memory_order_acq_rel); }

long long counted(Counter counter) noexcept { return slot(counter).load(std::memory_order_acquire); }

}  // namespace platform_impl::seams

namespace platform_test {

using platform_impl::seams::Counter;
using platform_impl::seams::counted;

long liveObjectCount() { return static_cast<long>(counted(Counter::liveObjects)); }
long decodedPictureCount() { return static_cast<long>(counted(Counter::decodedPictures)); }
long demuxerSeekCount() { return static_cast<long>(counted(Counter::demuxerSeeks)); }
long containerOpenCount() { return static_cast<long>(counted(Counter::containerOpens)); }
long streamInfoSearchCount() { return static_cast<long>(counted(Counter::streamInfoSearches)); }
long frameTableBuildCount() { return static_cast<long>(counted(Counter::frameTableBuilds)); }
std::size_t pictureBufferBytes() { return static_cast<std::size_t>(counted(Counter::pictureBufferBytes)); }

}  // namespace platform_test
