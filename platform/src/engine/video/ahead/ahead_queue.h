// The bounded queue both decode-ahead workers fill (DecodeAhead on one worker with the source's
// decoder, IntraAhead on several side by side): entries in the order they are made, at most
// depth of them, spare picture buffers to reuse, and one way to stop.
//
// States, under the mutex:
//   stopped:  nothing queued, no spare held, no job under way; the caller's decoding state (what
//             the workers read and decode with) belongs to the caller.
//   running:  open(depth) was called. Workers begin jobs while there is room (hasRoom()), each
//             between beginJob() and endJob() with the mutex released; the caller takes entries
//             from the front (popFront(), whose buffer goes to the spares).
//   finished: finish() (the run ends where a job failed): no job begins, and the entries stay for
//             the caller to take; only stop() leaves it.
//   stopping: stop() has been called and waits for the jobs under way (a decode cannot be cut
//             short); a job that ends then must check running() and drop what it made.
//   quitting: quit() (the owner's destructor, or letting its workers go): workers leave their loop.
//
// The stop order, the one reset of both workers:
//   1. running goes false: no worker begins another job;
//   2. wait until no job is under way: the workers no longer touch the caller's state;
//   3. the entries and the spares are freed: a stopped queue holds no memory (scrubbing files
//      should not keep a play's buffers);
//   4. the owner gives its share of the read-ahead budget back.
// open() after stop() starts afresh: the owner sets what the jobs read (geometry, cursor) before it,
// under the same lock, and the workers are woken by it.
//
// Signals: room wakes the workers (room in the queue, work to do, quit); ready wakes the caller
// (an entry finished, a job ended, the run ended).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace platform_impl {

// A picture's BGR24 rows: pitch x height bytes and the converter's slack.
using AheadRows = std::vector<std::uint8_t>;
// Puts rows in the place of the destination's storage, handing back the storage it had (rows of
// the same size); false when the destination cannot (it is then written as usual).
using SwapRows = std::function<bool(AheadRows& rows)>;

// Entry: any type with a member `AheadRows rows`, whose buffer is reused when it leaves.
template <class Entry>
class AheadQueue {
public:
    using Lock = std::unique_lock<std::mutex>;

    // Spares kept at most for reuse (buffers beyond them are freed as they leave). May throw: the
    // entries' deque allocates as it is made.
    explicit AheadQueue(std::size_t spareLimit = 1) : spareLimit_(spareLimit) {}

    std::mutex& mutex() noexcept { return mutex_; }

    // Everything below: with mutex() held.
    void open(std::size_t depth) noexcept
    {
        depth_ = depth;
        running_ = true;
        room_.notify_all();
    }
    void setSpareLimit(std::size_t spares) noexcept { spareLimit_ = spares; }
    bool running() const noexcept { return running_; }
    bool quitting() const noexcept { return quit_; }
    bool hasRoom() const noexcept { return running_ && entries_.size() < depth_; }
    bool busy() const noexcept { return jobs_ != 0; }
    std::size_t depth() const noexcept { return depth_; }

    bool empty() const noexcept { return entries_.empty(); }
    std::size_t size() const noexcept { return entries_.size(); }
    Entry& front() noexcept { return entries_.front(); }
    const Entry& front() const noexcept { return entries_.front(); }
    Entry& at(std::size_t i) noexcept { return entries_[i]; }
    // Entries are never moved: a worker may fill the one it made with the mutex released.
    Entry* emplaceBack() noexcept
    {
        try {
            return &entries_.emplace_back();
        } catch (...) {
            return nullptr;
        }
    }
    void dropBack() noexcept { entries_.pop_back(); }
    // The front entry leaves; its buffer is a spare, and a worker finds the room.
    void popFront() noexcept
    {
        recycle(std::move(entries_.front().rows));
        entries_.pop_front();
        room_.notify_one();
    }

    // A buffer to reuse (empty when there is none).
    AheadRows spare() noexcept
    {
        if (spare_.empty()) return {};
        AheadRows rows = std::move(spare_.back());
        spare_.pop_back();
        return rows;
    }
    void recycle(AheadRows&& rows) noexcept
    {
        if (rows.empty() || spare_.size() >= spareLimit_) return;
        try {
            spare_.push_back(std::move(rows));
        } catch (...) {  // the buffer is freed instead
        }
    }

    // A job runs with the mutex released between these two; stop() waits for it.
    void beginJob() noexcept { ++jobs_; }
    void endJob() noexcept
    {
        if (--jobs_ == 0) ready_.notify_all();
    }

    void wakeWorkers() noexcept { room_.notify_all(); }
    void wakeOneWorker() noexcept { room_.notify_one(); }
    void wakeCaller() noexcept { ready_.notify_all(); }
    template <class Predicate>
    void waitForWork(Lock& lock, Predicate ready) { room_.wait(lock, ready); }
    template <class Predicate>
    bool waitForWorkUntil(Lock& lock, std::chrono::steady_clock::time_point until, Predicate ready)
    {
        return room_.wait_until(lock, until, ready);
    }
    void waitForWorkers(Lock& lock) { ready_.wait(lock); }

    // The run ends here: what is queued stays for the caller.
    void finish() noexcept { running_ = false; }
    // Steps 1 to 3 of the stop order; the caller holds lock and gives the budget back after.
    void stop(Lock& lock) noexcept
    {
        running_ = false;
        ready_.wait(lock, [this] { return jobs_ == 0; });
        entries_.clear();
        spare_.clear();
    }
    // Workers leave their loop; reset() before they are made again.
    void quit() noexcept
    {
        quit_ = true;
        running_ = false;
        room_.notify_all();
    }
    void reset() noexcept { quit_ = false; }

private:
    std::mutex mutex_;
    // The fields below: under mutex_.
    std::condition_variable room_;   // for the workers
    std::condition_variable ready_;  // for the caller
    std::deque<Entry> entries_;      // in the order they were made
    std::vector<AheadRows> spare_;
    std::size_t spareLimit_;
    std::size_t depth_ = 0;
    std::size_t jobs_ = 0;  // jobs under way with the mutex released
    bool running_ = false, quit_ = false;
};

}  // namespace platform_impl
