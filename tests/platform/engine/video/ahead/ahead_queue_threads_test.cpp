// The decode-ahead queue: stop() returns only once the job under way has ended, and leaves nothing
// queued or spare; a finished run keeps its entries for the caller; spares never exceed their limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/src/engine/video/ahead/ahead_queue.h"

namespace {

using platform_impl::AheadQueue;
using platform_impl::AheadRows;

struct Entry {
    int index = 0;
    AheadRows rows;
};
using Queue = AheadQueue<Entry>;

TEST(AheadQueueThreads, StopWaitsForTheJobUnderWayAndLeavesNothingHeld)
{
    Queue queue(2);
    std::atomic<bool> jobEnded{false};
    {
        const Queue::Lock lock(queue.mutex());
        queue.open(3);
        queue.recycle(AheadRows(16));
    }
    std::thread worker([&] {
        Queue::Lock workerLock(queue.mutex());
        queue.waitForWork(workerLock, [&] { return queue.hasRoom(); });
        Entry* entry = queue.emplaceBack();
        queue.beginJob();
        workerLock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a decode under way
        entry->rows.assign(16, 1);
        workerLock.lock();
        jobEnded = true;
        queue.endJob();
    });
    for (;;) {  // until the worker is inside its job
        Queue::Lock lock(queue.mutex());
        if (queue.busy()) break;
        lock.unlock();
        std::this_thread::yield();
    }
    Queue::Lock lock(queue.mutex());
    queue.stop(lock);
    EXPECT_TRUE(jobEnded);
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.hasRoom());
    EXPECT_TRUE(queue.spare().empty());
    lock.unlock();
    worker.join();
}

TEST(AheadQueueThreads, AFinishedRunKeepsItsEntriesAndSparesStayWithinTheirLimit)
{
    const struct {
        std::size_t spareLimit;
        int entries;
        std::size_t sparesAfter;
    } cases[] = {{1, 3, 1}, {2, 3, 2}, {4, 3, 3}, {0, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.spareLimit << ", entries " << c.entries);
        Queue queue(c.spareLimit);
        Queue::Lock lock(queue.mutex());
        queue.open(static_cast<std::size_t>(c.entries));
        for (int i = 0; i < c.entries; ++i) {
            Entry* entry = queue.emplaceBack();
            ASSERT_NE(entry, nullptr);
            entry->index = i;
            entry->rows.assign(8, static_cast<std::uint8_t>(i));
        }
        EXPECT_FALSE(queue.hasRoom());
        queue.finish();
        EXPECT_FALSE(queue.running());
        for (int i = 0; i < c.entries; ++i) {
            ASSERT_FALSE(queue.empty());
            EXPECT_EQ(queue.front().index, i);
            queue.popFront();
        }
        std::size_t spares = 0;
        while (!queue.spare().empty()) ++spares;
        EXPECT_EQ(spares, c.sparesAfter);
        queue.open(1);
        EXPECT_TRUE(queue.hasRoom());  // a new run after the old one is taken
    }
}

}  // namespace
