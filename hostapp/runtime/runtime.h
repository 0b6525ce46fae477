// libhalvorn-host-runtime, seen from the host application (halvorn-host and the tests).
//
// The library implements the host services the plug-in declares in importer/host/services.h
// (memory handles, rasters, localizer, string conversion, worker executor, main-thread test,
// AVI header probe). This header adds what only the host side needs: the wired function tables
// to pass with every selector, live-object counters, the localizer's locale and failure
// injection for the tests.
//
// Threading: every function here may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "importer/host/services.h"

namespace halvorn::host {

// The HostParams block to pass with every selector: funcs -> memoryFuncs (newHandle,
// disposeHandle) and rasterFuncs (rasterNew, rasterCopy, rasterDispose). Static storage: valid
// for the life of the process, the same pointer on every call.
HOST_API HostParams* hostParams();

// Objects alive right now: handles from newHandle not yet disposed, rasters from rasterNew not yet
// disposed, executors from CreateAsyncThreadedExecutor not yet destroyed (thread joined).
HOST_API long liveHandleCount();
HOST_API long liveRasterCount();
HOST_API long liveExecutorCount();

// The localizer's locale ("de_DE"). An encoding or modifier is dropped ("de_DE.UTF-8@euro" ->
// "de_DE"); "C", "POSIX" and "" mean en_US. Until set, the locale comes from the environment
// (LC_ALL, then LC_MESSAGES, then LANG: the first one that is set and not empty).
HOST_API void setLocale(const std::string& locale);
HOST_API std::string currentLocale();

// Failure injection, in the manner of dav1d's alloc_fail: the next `successes` calls of the
// named service succeed, the one after that fails (newHandle / rasterNew return null), and the
// calls after it succeed again. A negative count disarms. One arming per service at a time,
// process-wide.
enum class HostCall { newHandle, rasterNew };
HOST_API void failHostCallAfter(HostCall call, long successes);

// Arms failHostCallAfter for its lifetime and disarms it when it goes out of scope.
class ScopedHostFailure {
public:
    ScopedHostFailure(HostCall call, long successes) : call_(call) { failHostCallAfter(call, successes); }
    ~ScopedHostFailure() { failHostCallAfter(call_, -1); }
    ScopedHostFailure(const ScopedHostFailure&) = delete;
    ScopedHostFailure& operator=(const ScopedHostFailure&) = delete;

private:
    HostCall call_;
};

// UTF-8 to UTF-16 (file paths for selOpenFile, the localizer's texts); a malformed byte becomes
// U+FFFD. The reverse is Vell::MakeStdString.
HOST_API std::u16string toUtf16(std::string_view text);

// rasterCopy copies a large raster of the same size (12 MB and more: 2160p) in bands, on the
// calling thread and up to 4 executors of the runtime's own ("Host Copy"), started on the first
// such copy and ended at unload; none on 2 cores or fewer. For tests and benchmarks: at most
// `helpers` executors (-1: by the cores) for copies of at least `minBandedBytes` (-1: the
// default); not while a copy runs. rasterCopyHelperCount: the executors started so far.
HOST_API void setRasterCopyBands(int helpers, std::int64_t minBandedBytes);
HOST_API int rasterCopyHelperCount();

// rasterCopy's results besides 0 (copied).
enum RasterCopyStatus : std::int32_t {
    rasterCopyDone = 0,
    rasterCopyBadArgument = -1,   // null raster or rectangle, unknown mode, a rectangle outside its raster or empty
    rasterCopyFailed = -2,        // the scaler refused or a temporary could not be allocated
};

}  // namespace halvorn::host
