// rasterCopy's copies of large rasters in horizontal bands: the calling thread copies one band,
// a few executors of the runtime's own ("Host Copy") the others, and the call returns when all
// are done. The executors start on the first large copy, as many as the cores allow (none on 2
// cores or fewer), and end when the runtime is unloaded.
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "hostapp/runtime/internal.h"

namespace halvorn::host {
namespace {

using tessel::threads::AsyncThreadedExecutor;

constexpr int kMostHelpers = 4;
// As for the importer's rows: a 1080p frame (8.3 MB) that the caches hold is copied sooner by one
// thread than handed out; a 2160p frame (33 MB) is not.
constexpr std::int64_t kDefaultMinBandedBytes = std::int64_t{12} << 20;

int helpersForThisMachine()
{
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
#endif
    return cores <= 2 ? 0 : std::min(cores - 1, kMostHelpers);
}

std::atomic<int> gHelperLimit{-1};  // -1: by the cores
std::atomic<std::int64_t> gMinBandedBytes{kDefaultMinBandedBytes};

struct CopyHelpers {
    std::mutex mutex;  // guards the array while helpers start
    std::array<boost::shared_ptr<AsyncThreadedExecutor>, kMostHelpers> executors;
    int started = 0;
};

CopyHelpers& copyHelpers()
{
    static CopyHelpers helpers;
    return helpers;
}

// The helpers for `wanted` bands besides the caller's, started as needed; fewer when a thread
// cannot start (the caller copies those bands).
int takeHelpers(int wanted, std::array<boost::shared_ptr<AsyncThreadedExecutor>, kMostHelpers>& taken)
{
    CopyHelpers& helpers = copyHelpers();
    std::lock_guard lock(helpers.mutex);
    try {
        while (helpers.started < wanted) {
            helpers.executors[helpers.started] = tessel::threads::CreateAsyncThreadedExecutor(
                "Host Copy", 1, tessel::threads::kThreadPriorityNormal, {}, {});
            ++helpers.started;
        }
    } catch (...) {
    }
    const int count = std::min(wanted, helpers.started);
    std::copy_n(helpers.executors.begin(), count, taken.begin());
    return count;
}

}  // namespace

void setRasterCopyBands(int helpers, std::int64_t minBandedBytes)
{
    gHelperLimit.store(helpers < 0 ? -1 : std::min(helpers, kMostHelpers), std::memory_order_relaxed);
    gMinBandedBytes.store(minBandedBytes < 0 ? kDefaultMinBandedBytes : minBandedBytes, std::memory_order_relaxed);
}

int rasterCopyHelperCount()
{
    CopyHelpers& helpers = copyHelpers();
    std::lock_guard lock(helpers.mutex);
    return helpers.started;
}

namespace detail {

void copyInBands(int rows, std::int64_t bytes, BandCopy copy, void* context)
{
    std::array<boost::shared_ptr<AsyncThreadedExecutor>, kMostHelpers> taken;
    int helpers = 0;
    if (rows > 1 && bytes >= gMinBandedBytes.load(std::memory_order_relaxed)) {
        const int limit = gHelperLimit.load(std::memory_order_relaxed);
        const int allowed = std::min(limit < 0 ? helpersForThisMachine() : limit, rows - 1);
        if (allowed > 0) helpers = takeHelpers(allowed, taken);
    }

    struct Plan {
        BandCopy copy;
        void* context;
        int rows;
        int bands;
        void run(int band) const
        {
            copy(context, static_cast<int>(std::int64_t{rows} * band / bands),
                 static_cast<int>(std::int64_t{rows} * (band + 1) / bands));
        }
    };
    const Plan plan{copy, context, rows, helpers + 1};
    int posted = 0;
    for (; posted < helpers; ++posted) {
        const Plan* shared = &plan;
        const int band = posted + 1;
        try {
            // Two words: boost::function keeps them without an allocation.
            taken[posted]->Post([shared, band] { shared->run(band); }, 0);
        } catch (...) {
            break;  // no room to queue it: this thread copies the rest
        }
    }
    for (int band = 0; band < plan.bands; ++band)
        if (band == 0 || band > posted) plan.run(band);
    for (int i = 0; i < posted; ++i) taken[i]->WaitUntilIdle();
}

}  // namespace detail
}  // namespace halvorn::host
