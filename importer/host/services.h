// The host application's services, as the plug-in sees them. The host (libhalvorn-host-runtime
// in this repository) implements them; the plug-in links against it.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "importer/host/records.h"
#include "platform/avi.h"
#include "platform/windows.h"

#define HOST_API __attribute__((visibility("default")))

namespace halvorn {

#pragma pack(push, 1)

// The pixel raster of the host: 4 bytes a pixel (blue, green, red, alpha); row 0 is the bottom
// row of the picture. rasterNew returns a RasterHandle, a pointer to a pointer to this record.
struct RasterRecord {
    RECT bounds;                    // 0: left, top, right, bottom
    std::int32_t rowBytes;          // 16: distance from one row to the next, in bytes
    std::uint8_t hostReserved20[4];
    std::uint8_t* pixels;           // 24: first byte of row 0
};
static_assert(offsetof(RasterRecord, bounds) == 0);
static_assert(offsetof(RasterRecord, rowBytes) == 16);
static_assert(offsetof(RasterRecord, pixels) == 24);

// Memory handles. newHandle returns a handle (pointer to a pointer to the block) to a zero-filled
// block, or null when there is no memory; disposeHandle frees it.
struct HostMemoryFuncs {
    void* hostReserved0[7];
    void (*disposeHandle)(char** handle);          // 56
    void* hostReserved64;
    char** (*newHandle)(std::uint32_t size);       // 72
};
static_assert(offsetof(HostMemoryFuncs, disposeHandle) == 56);
static_assert(offsetof(HostMemoryFuncs, newHandle) == 72);

// Rasters. rasterCopy copies srcRect of src, scaled, into dstRect of dst; mode 0. Rectangles are in
// the picture's coordinates (top above bottom, as the raster's bounds) and must lie inside their
// raster and be non-empty; otherwise rasterCopy answers non-zero and touches nothing. 0 = copied.
struct HostRasterFuncs {
    RasterHandle (*rasterNew)(const RECT* bounds);                              // 0
    std::int32_t (*rasterCopy)(RasterHandle src, RasterHandle dst, const RECT* srcRect,
                               const RECT* dstRect, std::int32_t mode);          // 8
    void (*rasterDispose)(RasterHandle raster);                                 // 16
};
static_assert(offsetof(HostRasterFuncs, rasterNew) == 0);
static_assert(offsetof(HostRasterFuncs, rasterCopy) == 8);
static_assert(offsetof(HostRasterFuncs, rasterDispose) == 16);

struct HostFuncs {
    std::uint8_t hostReserved0[4];
    HostMemoryFuncs* memoryFuncs;   // 4
    HostRasterFuncs* rasterFuncs;   // 12
};
static_assert(offsetof(HostFuncs, memoryFuncs) == 4);
static_assert(offsetof(HostFuncs, rasterFuncs) == 12);

// Passed with every selector.
struct HostParams {
    std::uint8_t hostReserved0[12];
    HostFuncs* funcs;               // 12
};
static_assert(offsetof(HostParams, funcs) == 12);

#pragma pack(pop)

}  // namespace halvorn

namespace tessel::config {

// The host's localiser. lookup("$$$/path=Default") gives the host locale's text for the key, or
// the default text after '=' when the host has none; the caller owns the returned string.
class HOST_API Localizer {
public:
    static Localizer* Get();
    virtual ~Localizer();
    virtual std::u16string lookup(const char* key) const = 0;
};

}  // namespace tessel::config

namespace Vell {

// UTF-16 to UTF-8; surrogate pairs combined, a lone surrogate becomes U+FFFD.
HOST_API std::string MakeStdString(const std::u16string& text);

}  // namespace Vell

namespace tessel::threads {

enum ThreadPriority : std::int32_t {
    kThreadPriorityLowest = 0,
    kThreadPriorityLow = 1,
    kThreadPriorityBelowNormal = 2,
    kThreadPriorityNormal = 3,
    kThreadPriorityAboveNormal = 4,
    kThreadPriorityHigh = 5,
};

// A worker thread that runs posted closures one after another, in the order posted.
// Post may be called from any thread. Destroying the last reference finishes the pending work and
// joins the thread. The virtual operations are in this order (Post second, WaitUntilIdle seventh).
class HOST_API AsyncThreadedExecutor {
public:
    virtual ~AsyncThreadedExecutor();
    // Keeps a copy of closure and runs it later on the executor's thread; flags is 0.
    virtual void Post(boost::function<void()> closure, std::int32_t flags) = 0;
    virtual std::size_t PendingCount() const = 0;
    virtual bool IsExecutorThread() const = 0;
    virtual std::string Name() const = 0;
    virtual bool IsIdle() const = 0;
    // Returns once every closure posted before the call has finished (at once when called from a
    // closure on the executor's own thread, where waiting could never end).
    virtual void WaitUntilIdle() = 0;
};

// name: the thread's name (cut to the OS limit); queueCount: 1; priority: kThreadPriorityNormal;
// onThreadStart / onThreadEnd: run on the new thread first and last, when not empty.
HOST_API boost::shared_ptr<AsyncThreadedExecutor> CreateAsyncThreadedExecutor(
    const std::string& name, std::int32_t queueCount, ThreadPriority priority,
    boost::function<void()> onThreadStart, boost::function<void()> onThreadEnd);

// True exactly on the host's main thread.
HOST_API bool CurrentThreadIsMainThread();

}  // namespace tessel::threads

// The host's AVI header probe: non-zero when path is a type-2 DV AVI file (a DV video stream and
// an audio stream), with header filled from the video stream's 'strh'; otherwise 0 and header
// untouched. Reads are bounded; a truncated, empty or non-RIFF file answers 0.
extern "C" HOST_API std::int32_t IsAVIType2File(const char16_t* path, AVIStreamHeader* header);
