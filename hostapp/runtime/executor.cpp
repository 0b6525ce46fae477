// The worker executor: one named thread running posted closures in order.
//
// The queue lives in a State shared by the executor object and its thread, so that dropping the
// last reference from inside a closure (on the worker itself, where joining is impossible) lets
// the thread finish the queue and end on its own instead of deadlocking or touching freed memory.
//
// The usual use is a round trip: Post, then WaitUntilIdle, thousands of times in a row (one audio
// request of 4096 frames each). Waking a sleeping thread costs tens of microseconds on a loaded
// machine, twice per round trip, so both sides first spin a short while on the counters before
// they sleep on a condition variable, and a side is notified only when it really sleeps.
#ifdef _WIN32
#include "platform/windows.h"
#else
#include <pthread.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "hostapp/runtime/internal.h"

namespace halvorn::host::detail {
LiveCounter liveExecutors;
}  // namespace halvorn::host::detail

namespace tessel::threads {

AsyncThreadedExecutor::~AsyncThreadedExecutor() = default;

namespace {

#ifdef _WIN32
constexpr std::size_t kThreadNameLimit = 32767;  // a thread description is a UNICODE_STRING
#else
constexpr std::size_t kThreadNameLimit = 15;  // Linux: 16 bytes with the terminating zero
#endif

// Cut at a UTF-8 character boundary so that the kernel gets no broken character.
std::string threadNameFor(const std::string& name)
{
    if (name.size() <= kThreadNameLimit) return name;
    std::size_t cut = kThreadNameLimit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

#ifdef _WIN32
// SetThreadDescription came with Windows 10 1607 and mingw's headers do not declare it: looked up
// at run time so that the runtime still loads where it is missing (the thread stays unnamed).
void nameThisThread(const std::string& name)
{
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    if (kernel == nullptr) return;
    auto* entry = reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription"));
    if (entry == nullptr) return;
    const std::u16string wideName = halvorn::host::toUtf16(name);
    reinterpret_cast<SetDescription>(entry)(GetCurrentThread(), wideName.c_str());
}
#endif

struct State {
    std::mutex mutex;
    std::condition_variable wake;      // the worker: work arrived or stop requested
    std::condition_variable progress;  // waiters: a closure finished
    std::deque<boost::function<void()>> queue;
    // Written under the mutex; read without it while spinning.
    std::atomic<std::uint64_t> posted{0};
    std::atomic<std::uint64_t> finished{0};
    std::atomic<bool> stopping{false};
    bool workerSleeping = false;  // the worker waits on wake: Post must notify
    int sleepingWaiters = 0;      // threads waiting on progress: the worker must notify
    std::thread::id workerId;
};

// The worker: about as long as one wake-up of a sleeping thread, so that the next Post of a
// round trip finds it awake, and an idle worker burns no more than this after its last closure.
constexpr auto kWorkerSpin = std::chrono::microseconds(50);
// A waiter: as briefly. Its spin costs the process as much CPU as the closure takes, so a longer
// one would double the CPU of every closure that runs a while (a frame, a read that decodes
// compressed audio) to spare it a wake-up of tens of microseconds.
constexpr auto kWaiterSpin = std::chrono::microseconds(50);

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until done() or the time has passed; the result of the last done().
template <class Done>
bool spinUntil(std::chrono::microseconds time, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) return true;
            cpuRelax();
        }
        if (std::chrono::steady_clock::now() >= deadline) return done();
    }
}

// Runs a closure so that nothing it throws reaches the thread's top (which would terminate).
void runGuarded(const boost::function<void()>& closure)
{
    try {
        if (closure) closure();
    } catch (...) {
        // The closure's owner reports its own failures; the worker carries on with the next one.
    }
}

void workerLoop(std::shared_ptr<State> state, std::string threadName, boost::function<void()> onStart,
                boost::function<void()> onEnd)
{
#ifdef _WIN32
    nameThisThread(threadName);
#else
    pthread_setname_np(pthread_self(), threadName.c_str());
#endif
    runGuarded(onStart);
    std::uint64_t taken = 0;  // closures taken off the queue
    std::unique_lock lock(state->mutex);
    for (;;) {
        if (state->queue.empty() && !state->stopping.load(std::memory_order_relaxed)) {
            lock.unlock();
            spinUntil(kWorkerSpin, [&] {
                return state->posted.load(std::memory_order_relaxed) != taken ||
                       state->stopping.load(std::memory_order_relaxed);
            });
            lock.lock();
            state->workerSleeping = true;
            state->wake.wait(lock, [&] { return state->stopping.load(std::memory_order_relaxed) || !state->queue.empty(); });
            state->workerSleeping = false;
        }
        if (state->queue.empty()) break;  // stopping, and the pending work is done
        boost::function<void()> closure = std::move(state->queue.front());
        state->queue.pop_front();
        ++taken;
        lock.unlock();
        runGuarded(closure);
        closure.clear();  // destroy what the closure holds before the waiters are told it is done
        lock.lock();
        state->finished.fetch_add(1, std::memory_order_release);
        if (state->sleepingWaiters > 0) {
            // Notified without the lock so that a woken waiter does not block on it at once.
            lock.unlock();
            state->progress.notify_all();
            lock.lock();
        }
    }
    lock.unlock();
    runGuarded(onEnd);
}

class ThreadExecutor final : public AsyncThreadedExecutor {
public:
    ThreadExecutor(std::string name, boost::function<void()> onStart, boost::function<void()> onEnd)
        : name_(std::move(name)), state_(std::make_shared<State>())
    {
        // Hold the lock while starting so that workerId is set before anyone can ask for it.
        std::lock_guard lock(state_->mutex);
        thread_ = std::thread(workerLoop, state_, threadNameFor(name_), std::move(onStart), std::move(onEnd));
        state_->workerId = thread_.get_id();
        halvorn::host::detail::liveExecutors.added();
    }

    ~ThreadExecutor() override
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping.store(true, std::memory_order_relaxed);
        }
        state_->wake.notify_one();
        if (std::this_thread::get_id() == thread_.get_id())
            thread_.detach();  // the worker drops its own executor: it ends by itself after the queue
        else
            thread_.join();
        halvorn::host::detail::liveExecutors.removed();
    }

    void Post(boost::function<void()> closure, std::int32_t /*flags*/) override
    {
        bool sleeping;
        {
            std::lock_guard lock(state_->mutex);
            state_->queue.push_back(std::move(closure));
            state_->posted.fetch_add(1, std::memory_order_relaxed);
            sleeping = state_->workerSleeping;
        }
        if (sleeping) state_->wake.notify_one();  // a spinning worker sees the count by itself
    }

    std::size_t PendingCount() const override
    {
        std::lock_guard lock(state_->mutex);
        return static_cast<std::size_t>(state_->posted.load(std::memory_order_relaxed) -
                                        state_->finished.load(std::memory_order_relaxed));
    }

    bool IsExecutorThread() const override
    {
        std::lock_guard lock(state_->mutex);
        return std::this_thread::get_id() == state_->workerId;
    }

    std::string Name() const override { return name_; }

    bool IsIdle() const override { return PendingCount() == 0; }

    // From the worker itself the wait could never end (the running closure is among those
    // posted before), so there it returns at once.
    void WaitUntilIdle() override
    {
        std::unique_lock lock(state_->mutex);
        if (std::this_thread::get_id() == state_->workerId) return;
        const std::uint64_t target = state_->posted.load(std::memory_order_relaxed);
        // Acquire: what the closures did is visible once their count is seen.
        const auto done = [&] { return state_->finished.load(std::memory_order_acquire) >= target; };
        if (done()) return;
        lock.unlock();
        if (spinUntil(kWaiterSpin, done)) return;
        lock.lock();
        ++state_->sleepingWaiters;
        state_->progress.wait(lock, done);
        --state_->sleepingWaiters;
    }

private:
    const std::string name_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace

boost::shared_ptr<AsyncThreadedExecutor> CreateAsyncThreadedExecutor(const std::string& name,
                                                                     std::int32_t /*queueCount*/,
                                                                     ThreadPriority /*priority*/,
                                                                     boost::function<void()> onThreadStart,
                                                                     boost::function<void()> onThreadEnd)
{
    return boost::shared_ptr<AsyncThreadedExecutor>(
        new ThreadExecutor(name, std::move(onThreadStart), std::move(onThreadEnd)));
}

}  // namespace tessel::threads

namespace halvorn::host {
long liveExecutorCount() { return detail::liveExecutors.value.load(std::memory_order_relaxed); }
}  // namespace halvorn::host
