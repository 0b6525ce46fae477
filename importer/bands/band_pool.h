// The importer's band workers: a few threads of its own that take horizontal bands of a picture
// off the thread that serves the request, which hands the bands out, runs its share and waits.
//
// The pool makes no platform call and knows nothing of files: a band is plain memory work (rows
// of a locked surface into a raster). Workers start on first need, as many as the pictures ask
// for up to the policy's limit, and run until stopBandWorkers (selShutdown) or unload.
//
// Threads: every function may be called from any thread, also by several at once (the marshal
// worker and host threads serving other files); each caller waits for its own bands only.
// setBandPolicy and stopBandWorkers MUST NOT overlap runBands (selStartup and selShutdown never
// run beside other selectors).
#pragma once

#include <cstdint>
#include <type_traits>

namespace halvorn::bands {

// How a picture is split: pictures of fewer than minPictureBytes of output stay whole (the rows
// of a picture that the caches hold are done sooner than handed over); larger ones go in bands of
// about bandBytes to the caller and at most maxWorkers threads.
struct BandPolicy {
    int maxWorkers;
    std::int64_t minPictureBytes;
    std::int64_t bandBytes;
};

// The policy for the cores this process may run on: no worker on 2 cores or fewer.
BandPolicy defaultBandPolicy();

// Replaces the policy (tests and benchmarks force band counts with it). Workers started under a
// higher limit stay, and take bands as the others do, until stopBandWorkers.
void setBandPolicy(BandPolicy policy);
BandPolicy bandPolicy();

// How many bands a picture of `rows` rows and `outputBytes` bytes is split into: 1 when it is too
// small to share or no worker is allowed, else 2 to rows, a few per thread at most.
int bandCountFor(std::int32_t rows, std::int64_t outputBytes);

// Workers running now.
int startedBandWorkers();

// Ends every worker and joins it; the next runBands starts them again. selShutdown's teardown.
void stopBandWorkers();

namespace detail {
using BandFunction = void (*)(void* context, int band) noexcept;
void runBands(int count, BandFunction function, void* context);
}  // namespace detail

// Runs work(band) for every band in [0, count) and returns when all have run, each exactly once,
// on this thread or a worker. A worker that cannot start leaves its bands to this thread. work
// MUST NOT throw (it runs on threads whose top must see no exception).
template <class Work>
void runBands(int count, Work& work)
{
    static_assert(std::is_nothrow_invocable_v<Work&, int>, "a band must not throw");
    detail::runBands(
        count, [](void* context, int band) noexcept { (*static_cast<Work*>(context))(band); }, &work);
}

}  // namespace halvorn::bands
