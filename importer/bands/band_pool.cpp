// One mutex guards the queue of pictures and each picture's band counts; the bands themselves run
// outside it. A caller claims bands of its own picture as the workers do, so it never waits for a
// band nobody took: a worker slow to wake, busy with another caller's picture, stopped or never
// started only leaves more bands to the caller.
#include "importer/bands/band_pool.h"

#ifdef __linux__
#include <pthread.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "importer/cpu/core_count.h"

namespace halvorn::bands {
namespace {

// Threads the pool may ever hold (benchmarks try up to this many).
constexpr int kWorkerLimit = 8;
// Frame requests of 1080p and 2160p H.264 play, the decoder's threads busy beside them, with 0
// to 7 workers: a 1080p picture (8.3 MB of output), which the requesting core's caches hold
// from the copy into the surface, took longer in every split tried, even in 2 bands; 2160p took
// 15 to 40 % less with 1 to 7 workers, 3 and 5 about as much as 7.
constexpr int kDefaultWorkers = 4;
constexpr std::int64_t kDefaultMinPictureBytes = std::int64_t{12} << 20;
// Bands of about 1 MB, several per thread: a worker that wakes late or loses its core holds up
// one small band, the caller takes the rest.
constexpr std::int64_t kDefaultBandBytes = std::int64_t{1} << 20;
constexpr std::int64_t kBandsPerThread = 4;

// One caller's picture while its bands are handed out. It lives on the caller's stack: the caller
// returns only once every band has finished, and a worker's last touch of it is under the mutex.
struct Job {
    detail::BandFunction function;
    void* context;
    int count;
    int claimed = 0;
    int finished = 0;
    bool queued = false;
    Job* next = nullptr;
};

class BandPool {
public:
    ~BandPool() { stop(); }

    void run(int count, detail::BandFunction function, void* context, int helpers)
    {
        Job job{function, context, count};
        std::unique_lock lock(mutex_);
        startWorkers(helpers);
        if (started_ > 0) {
            enqueue(job);
            for (int i = std::min(count - 1, started_); i > 0; --i) work_.notify_one();
        }
        while (job.claimed < job.count) {
            const int band = claim(job);
            lock.unlock();
            function(context, band);
            lock.lock();
            ++job.finished;
        }
        finished_.wait(lock, [&] { return job.finished == job.count; });
    }

    void stop()
    {
        std::array<std::thread, kWorkerLimit> ending;
        {
            std::lock_guard lock(mutex_);
            ++generation_;  // workers of the generation before end at their next look at the queue
            for (int i = 0; i < started_; ++i) ending[i] = std::move(threads_[i]);
            started_ = 0;
        }
        work_.notify_all();
        for (std::thread& thread : ending)
            if (thread.joinable()) thread.join();
    }

    int started()
    {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    // Lock held. A thread that cannot start (no memory, no thread to be had) is tried again by a
    // later picture; meanwhile the callers run those bands.
    void startWorkers(int wanted)
    {
        wanted = std::min(wanted, kWorkerLimit);
        try {
            while (started_ < wanted) {
                threads_[started_] = std::thread([this, generation = generation_] { work(generation); });
#ifdef __linux__
                // Named by its starter, so that the name is there as soon as the thread counts.
                pthread_setname_np(threads_[started_].native_handle(), "Halvorn Bands");
#endif
                ++started_;
            }
        } catch (...) {
        }
    }

    void work(unsigned generation) noexcept
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return generation_ != generation || head_ != nullptr; });
            if (generation_ != generation) return;
            Job& job = *head_;
            const int band = claim(job);
            lock.unlock();
            job.function(job.context, band);
            lock.lock();
            if (++job.finished == job.count) finished_.notify_all();
        }
    }

    void enqueue(Job& job)
    {
        job.queued = true;
        Job** end = &head_;
        while (*end != nullptr) end = &(*end)->next;
        *end = &job;
    }

    // Lock held: the next band of job; the job leaves the queue with its last band.
    int claim(Job& job)
    {
        const int band = job.claimed++;
        if (job.claimed == job.count && job.queued) {
            Job** link = &head_;
            while (*link != &job) link = &(*link)->next;
            *link = job.next;
            job.queued = false;
        }
        return band;
    }

    std::mutex mutex_;
    std::condition_variable work_;      // workers: a picture was queued, or their generation ended
    std::condition_variable finished_;  // callers: a worker finished a picture's last band
    Job* head_ = nullptr;               // pictures with bands nobody has claimed yet, oldest first
    std::array<std::thread, kWorkerLimit> threads_;
    int started_ = 0;
    unsigned generation_ = 0;
};

BandPool& pool()
{
    static BandPool instance;
    return instance;
}

struct PolicyStore {
    explicit PolicyStore(BandPolicy policy)
        : maxWorkers(policy.maxWorkers), minPictureBytes(policy.minPictureBytes), bandBytes(policy.bandBytes)
    {
    }
    std::atomic<int> maxWorkers;
    std::atomic<std::int64_t> minPictureBytes;
    std::atomic<std::int64_t> bandBytes;
};

PolicyStore& policyStore()
{
    static PolicyStore store(defaultBandPolicy());
    return store;
}

}  // namespace

BandPolicy defaultBandPolicy()
{
    const int cores = cpu::usableCoreCount();
    return BandPolicy{cores <= 2 ? 0 : std::min(cores - 1, kDefaultWorkers), kDefaultMinPictureBytes, kDefaultBandBytes};
}

void setBandPolicy(BandPolicy policy)
{
    PolicyStore& store = policyStore();
    store.maxWorkers.store(std::clamp(policy.maxWorkers, 0, kWorkerLimit), std::memory_order_relaxed);
    store.minPictureBytes.store(policy.minPictureBytes, std::memory_order_relaxed);
    store.bandBytes.store(std::max<std::int64_t>(policy.bandBytes, 1), std::memory_order_relaxed);
}

BandPolicy bandPolicy()
{
    const PolicyStore& store = policyStore();
    return BandPolicy{store.maxWorkers.load(std::memory_order_relaxed),
                      store.minPictureBytes.load(std::memory_order_relaxed),
                      store.bandBytes.load(std::memory_order_relaxed)};
}

int bandCountFor(std::int32_t rows, std::int64_t outputBytes)
{
    const BandPolicy policy = bandPolicy();
    if (policy.maxWorkers == 0 || rows < 2 || outputBytes < policy.minPictureBytes) return 1;
    const std::int64_t most = std::min<std::int64_t>(rows, kBandsPerThread * (policy.maxWorkers + 1));
    return static_cast<int>(std::clamp<std::int64_t>(outputBytes / policy.bandBytes, 2, most));
}

int startedBandWorkers() { return pool().started(); }

void stopBandWorkers() { pool().stop(); }

namespace detail {
void runBands(int count, BandFunction function, void* context)
{
    if (count <= 0) return;
    if (count == 1) {
        function(context, 0);
        return;
    }
    pool().run(count, function, context, std::min(count - 1, bandPolicy().maxWorkers));
}
}  // namespace detail

}  // namespace halvorn::bands
