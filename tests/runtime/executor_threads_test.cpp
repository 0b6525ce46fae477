// The worker executor and the main-thread test, run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "hostapp/runtime/runtime.h"

namespace {

using tessel::threads::AsyncThreadedExecutor;
using tessel::threads::CreateAsyncThreadedExecutor;

// The hooks default to empty functions, so a test that passes none runs without them.
boost::shared_ptr<AsyncThreadedExecutor> makeExecutor(const std::string& name = "Halvorn Marshal Thread",
                                                      boost::function<void()> onStart = {},
                                                      boost::function<void()> onEnd = {})
{
    return CreateAsyncThreadedExecutor(name, 1, tessel::threads::kThreadPriorityNormal, onStart, onEnd);
}

// Asks the system for the calling thread's name, so it must run inside a posted closure to give
// the worker's. Linux keeps at most 15 characters and a terminator, which 32 bytes hold easily;
// the zeroed buffer gives an empty string if the call fails.
std::string currentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(Executor, RunsClosuresInOrderAndWaitUntilIdleSeesThemAllFinished)
{
    auto executor = makeExecutor();
    std::vector<int> order;  // touched only on the worker, read after WaitUntilIdle
    for (int i = 0; i < 200; ++i)
        executor->Post([&order, i] {
            // Pauses at 0, 50, 100 and 150 let closures pile up behind a busy worker, so order is
            // also tested with a filled queue.
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            order.push_back(i);
        }, 0);
    executor->WaitUntilIdle();
    // An assertion, because the loop below indexes all 200 elements.
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(executor->IsIdle());
    EXPECT_EQ(executor->PendingCount(), 0u);
    executor->WaitUntilIdle();  // nothing pending: returns at once
}

TEST(Executor, NamedThreadDistinctFromCallerAndStartEndHooks)
{
    std::string workerName;
    std::thread::id worker;
    bool isExecutorThread = false;
    // The hooks add different amounts so that the sum shows which of them ran: 11 means each ran
    // once, 1 would mean the end hook is missing and 12 that the start hook ran twice besides none
    // at the end being lost.
    std::atomic<int> hooks{0};
    auto executor = makeExecutor("Halvorn Marshal Thread", [&] { hooks += 1; }, [&] { hooks += 10; });
    // Captures the executor by reference, not as a copy of the shared pointer, so the reset below
    // drops the last reference. The plain variables written here may be read once WaitUntilIdle
    // has returned.
    executor->Post([&] {
        workerName = currentThreadName();
        worker = std::this_thread::get_id();
        isExecutorThread = executor->IsExecutorThread();
    }, 0);
    executor->WaitUntilIdle();
    EXPECT_EQ(workerName, "Halvorn Marshal");  // cut to 15 characters
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(isExecutorThread);
    EXPECT_FALSE(executor->IsExecutorThread());
    EXPECT_EQ(executor->Name(), "Halvorn Marshal Thread");
    // The end hook runs when the worker stops, so the executor has to be destroyed before the
    // count is checked.
    executor.reset();
    EXPECT_EQ(hooks.load(), 11);

    // A name cut in the middle of a two-byte character loses the whole character.
    auto umlaut = makeExecutor("Halvorn Marsch\xC3\xA4ller");
    // "Halvorn Marsch" is 14 bytes and the next character takes bytes 15 and 16. A plain cut at 15
    // would leave half of it, so the expected name ends after 14.
    umlaut->Post([&] { workerName = currentThreadName(); }, 0);
    umlaut->WaitUntilIdle();
    EXPECT_EQ(workerName, "Halvorn Marsch");
}

TEST(Executor, PostFromManyThreadsKeepsEachThreadsOrder)
{
    auto executor = makeExecutor();
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    // Sized before any thread starts, so the outer vector never moves. The inner vectors need no
    // lock: only closures on the worker append to them, whichever thread posted them.
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) executor->Post([&seen, t, i] { seen[t].push_back(i); }, 0);
        });
    // The posters must be joined first; only then are all 8 * 500 closures queued and covered by
    // the wait that follows.
    for (auto& p : posters) p.join();
    executor->WaitUntilIdle();
    // Only the order within one posting thread is checked. How the threads' closures interleave is
    // left open.
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), std::size_t{kPerThread});
        for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

TEST(Executor, WaitUntilIdleFromSeveralThreadsAtOnce)
{
    auto executor = makeExecutor();
    std::atomic<int> done{0};
    std::vector<std::thread> waiters;
    for (int t = 0; t < 4; ++t)
        waiters.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // Read before this thread posts, so its own closure must raise the count above it.
                // The check after the wait thus holds whatever the other three threads add, and
                // fails if the wait returns before that closure has run.
                const int before = done.load();
                executor->Post([&] { done.fetch_add(1); }, 0);
                executor->WaitUntilIdle();
                EXPECT_GT(done.load(), before);
            }
        });
    for (auto& w : waiters) w.join();
    EXPECT_EQ(done.load(), 200);
}

// Round trips whose pauses fall on either side of the short spin before sleeping: the worker is
// found awake or asleep, the waiter is answered while spinning or after it sleeps, and every
// closure's plain write is seen when WaitUntilIdle returns.
TEST(Executor, RoundTripsAfterShortAndLongPauses)
{
    auto executor = makeExecutor();
    // The 64 rounds go through these eight pauses eight times. Even rounds (0, 200, 2000, 0 us)
    // delay only the post; odd rounds (5, 0, 30, 5000 us) spend the same pause again inside the
    // closure, which keeps the waiter waiting.
    const int pausesUs[] = {0, 5, 200, 0, 2000, 30, 0, 5000};
    int value = 0;  // plain: WaitUntilIdle is the only ordering
    for (int round = 0; round < 64; ++round) {
        const int pause = pausesUs[round % std::size(pausesUs)];
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
        executor->Post([&value, round, pause] {
            if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::microseconds(pause));
            value = round + 1;
        }, 0);
        executor->WaitUntilIdle();
        ASSERT_EQ(value, round + 1) << "pause " << pause << " us";
    }
}

TEST(Executor, DestroyingFinishesPendingWorkJoinsAndCounts)
{
    // The count covers all executors alive in the process, so the test compares with this starting
    // value, not with zero.
    const long before = halvorn::host::liveExecutorCount();
    std::atomic<int> ran{0};
    {
        auto executor = makeExecutor();
        EXPECT_EQ(halvorn::host::liveExecutorCount(), before + 1);
        // Holds the worker for 20 ms so that the increments are still queued when the scope ends.
        // There is no WaitUntilIdle on purpose: destruction alone has to run them. The counter is
        // declared outside the scope because the closures use it until then.
        executor->Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, 0);
        for (int i = 0; i < 100; ++i) executor->Post([&] { ran.fetch_add(1); }, 0);
    }
    EXPECT_EQ(ran.load(), 100);
    EXPECT_EQ(halvorn::host::liveExecutorCount(), before);
}

TEST(Executor, ThrowingClosureDoesNotStopTheWorker)
{
    auto executor = makeExecutor();
    std::atomic<int> ran{0};
    executor->Post([] { throw std::runtime_error("closure failure"); }, 0);
    // Not derived from std::exception, so a handler for that type alone would miss it. An
    // exception that leaves a thread's function ends the process through std::terminate.
    executor->Post([] { throw 42; }, 0);
    executor->Post(boost::function<void()>(), 0);  // an empty closure is skipped
    executor->Post([&] { ran.fetch_add(1); }, 0);
    executor->WaitUntilIdle();
    EXPECT_EQ(ran.load(), 1);
}

TEST(Executor, LastReferenceDroppedOnTheWorkerAndWaitFromInside)
{
    const long before = halvorn::host::liveExecutorCount();
    std::atomic<bool> after{false};
    std::atomic<bool> waitReturned{false};
    {
        auto executor = makeExecutor();
        // The closure owns a copy of the shared pointer, so the executor stays alive while its own
        // worker calls into it.
        executor->Post([executor, &waitReturned] {
            executor->WaitUntilIdle();  // would wait for itself: returns at once
            waitReturned = true;
        }, 0);
        // Shows that the worker goes on to later closures after the wait from inside.
        executor->Post([&after] { after = true; }, 0);
        executor->WaitUntilIdle();
    }
    EXPECT_TRUE(waitReturned.load());
    EXPECT_TRUE(after.load());

    // Now the only reference is inside a closure: the executor is destroyed on its own thread.
    std::atomic<bool> gone{false};
    {
        auto executor = makeExecutor();
        boost::shared_ptr<AsyncThreadedExecutor> keep = executor;
        // The lambda is mutable because captured copies are const otherwise and could not be
        // reset.
        executor->Post([keep]() mutable { keep.reset(); }, 0);
        executor.reset();
        keep.reset();
    }
    // The test has no thread left to join, so it polls the live count, for about a second at most
    // (500 * 2 ms), and stops as soon as the count is back.
    for (int i = 0; i < 500 && halvorn::host::liveExecutorCount() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    gone = halvorn::host::liveExecutorCount() == before;
    EXPECT_TRUE(gone.load());
}

TEST(MainThread, TrueOnlyOnTheInitialThread)
{
    EXPECT_TRUE(tessel::threads::CurrentThreadIsMainThread());  // gtest runs tests on main
    // Starts with the value that would fail, so the test cannot pass if the thread never stores
    // its answer. The same holds for onWorker below.
    bool onOther = true;
    std::thread([&] { onOther = tessel::threads::CurrentThreadIsMainThread(); }).join();
    EXPECT_FALSE(onOther);
    auto executor = makeExecutor();
    bool onWorker = true;
    executor->Post([&] { onWorker = tessel::threads::CurrentThreadIsMainThread(); }, 0);
    executor->WaitUntilIdle();
    EXPECT_FALSE(onWorker);
}

}  // namespace
