#include "process/source_count.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/tuning.h"

namespace platform_impl {
namespace {

// Trims the allocator kLastCloseTrimDelay after the last source has closed, on a thread of its
// own (started with the first close of a last source, joined when the library goes).
class LastCloseTrim {
public:
    ~LastCloseTrim()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    void opened() noexcept
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++open_;
        due_ = false;
    }

    void closed() noexcept
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (--open_ > 0) return;
            due_ = true;
            at_ = std::chrono::steady_clock::now() + kLastCloseTrimDelay;
            if (!worker_.joinable()) {
                try {
                    worker_ = std::thread([this] { run(); });
                } catch (...) {  // no thread to be had: the memory stays with the allocator
                    due_ = false;
                }
            }
        }
        wake_.notify_all();
    }

private:
    void run() noexcept
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || due_; });
            if (quit_) return;
            if (wake_.wait_until(lock, at_, [this] { return quit_ || !due_; })) continue;
            if (std::chrono::steady_clock::now() < at_) continue;  // a later close moved it on
            due_ = false;
            lock.unlock();
            trimAllocator();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    long open_ = 0;
    bool due_ = false;  // the last source has closed and none has opened since
    std::chrono::steady_clock::time_point at_{};
    bool quit_ = false;
    std::thread worker_;
};

LastCloseTrim gLastCloseTrim;

}  // namespace

SourceCount::SourceCount() noexcept { gLastCloseTrim.opened(); }

SourceCount::~SourceCount() { gLastCloseTrim.closed(); }

void trimAllocator() noexcept { malloc_trim(0); }

}  // namespace platform_impl
