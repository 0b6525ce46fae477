// Helpers shared by the runtime's service files; not part of the library's interface.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hostapp/runtime/runtime.h"

namespace halvorn::host::detail {

// True when failHostCallAfter armed this call and its count of successes is used up (disarms).
bool injectedFailure(HostCall call);

// Counts objects of one kind; the runtime's counters are process-wide.
struct LiveCounter {
    std::atomic<long> value{0};
    void added() { value.fetch_add(1, std::memory_order_relaxed); }
    void removed() { value.fetch_sub(1, std::memory_order_relaxed); }
};
extern LiveCounter liveExecutors;

#ifdef _WIN32
// rasterCopy's scaler where there is no libswscale (raster_scale_win32.cpp). False when out of
// memory.
bool scaleBgra(const std::uint8_t* from, std::ptrdiff_t fromStride, int fromWidth, int fromHeight, std::uint8_t* to,
               std::ptrdiff_t toStride, int toWidth, int toHeight) noexcept;
#endif

// Runs copy(context, first, end) over the rows [0, rows) of a copy of `bytes` bytes: in one call
// on this thread when the copy is small or the machine has 2 cores or fewer, else in bands, one
// here and the others on the runtime's copy executors (raster_bands.cpp), returning when all are
// done. copy MUST NOT throw.
using BandCopy = void (*)(void* context, int first, int end);
void copyInBands(int rows, std::int64_t bytes, BandCopy copy, void* context);

// The function tables behind hostParams().
HostMemoryFuncs makeMemoryFuncs();
HostRasterFuncs makeRasterFuncs();

}  // namespace halvorn::host::detail
