#include "decode_ahead.h"

#include "frame_converter.h"

namespace platform_impl {

DecodeAhead::~DecodeAhead()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        active_ = false;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void DecodeAhead::recycle(std::vector<std::uint8_t>&& rows) noexcept
{
    try {
        if (spare_.empty()) spare_.push_back(std::move(rows));
    } catch (...) {  // the buffer is freed instead
    }
}

bool DecodeAhead::coming(std::int64_t n) const noexcept
{
    return active_ && n >= cursor_ && n < cursor_ + static_cast<std::int64_t>(depth_) && n < end_;
}

bool DecodeAhead::take(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, std::size_t rowBytes, int height,
                       HRESULT& status) noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    resting_ = false;
    for (;;) {
        while (!queue_.empty() && queue_.front().index < n) {
            recycle(std::move(queue_.front().rows));
            queue_.pop_front();
            wake_.notify_all();  // room
        }
        if (!queue_.empty() && queue_.front().index == n && pitch_ == pitch && height_ == height) {
            status = queue_.front().status;
            const std::uint8_t* src = queue_.front().rows.data();
            if (status == S_OK) copier_.copy(src, dst, pitch, rowBytes, height);
            recycle(std::move(queue_.front().rows));
            queue_.pop_front();
            wake_.notify_all();
            return true;
        }
        if (!queue_.empty() && queue_.front().index == n) break;  // another geometry: decode anew
        if (!coming(n)) break;
        wake_.wait(lock);
    }
    lock.unlock();
    stop();
    return false;
}

void DecodeAhead::start(std::int64_t from, std::int64_t end, std::ptrdiff_t pitch, int height) noexcept
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (active_ && cursor_ == from) return;
        cursor_ = from;
        end_ = end;
        pitch_ = pitch;
        height_ = height;
        active_ = from < end && startWorker();  // no thread to be had: every request decodes for itself
    }
    wake_.notify_all();
}

bool DecodeAhead::startWorker() noexcept
{
    if (worker_.joinable()) return true;
    try {
        worker_ = std::thread([this] { run(); });
        return true;
    } catch (...) {
        return false;
    }
}

void DecodeAhead::rest() noexcept
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        resting_ = startWorker();  // without a worker nothing is released: it stays as it is
        restSince_ = Clock::now();
        // A worker already waiting for a rest finds the later one when its wait ends: a request
        // wakes it only when it sleeps without a deadline.
        if (!waitingForWork_) return;
    }
    wake_.notify_all();
}

void DecodeAhead::releaseOnce(std::unique_lock<std::mutex>& lock) noexcept
{
    resting_ = false;
    active_ = false;
    queue_.clear();
    spare_.clear();
    producing_ = true;  // take() and stop() wait for it, as for a picture being decoded
    lock.unlock();
    try {
        release_();
    } catch (...) {  // kept as it was
    }
    lock.lock();
    producing_ = false;
}

void DecodeAhead::stop() noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    active_ = false;
    resting_ = false;
    wake_.wait(lock, [this] { return !producing_; });
    // A stopped run holds no memory: scrubbing files should not keep a play's buffers.
    queue_.clear();
    spare_.clear();
}

void DecodeAhead::run() noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const auto ready = [this] { return quit_ || canProduce() || restDue(); };
        if (resting_) {
            wake_.wait_until(lock, restSince_ + restAfter_, ready);
        } else {
            waitingForWork_ = true;
            wake_.wait(lock, [&] { return ready() || resting_; });
            waitingForWork_ = false;
        }
        if (quit_) return;
        if (canProduce()) {
            if (!produceOne(lock)) active_ = false;
        } else if (restDue()) {
            releaseOnce(lock);
        }
        wake_.notify_all();
    }
}

bool DecodeAhead::produceOne(std::unique_lock<std::mutex>& lock) noexcept
{
    const std::int64_t n = cursor_;
    const std::size_t bytes = static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height_) + kConverterSlack;
    std::vector<std::uint8_t> rows;
    try {
        if (!spare_.empty()) {
            rows = std::move(spare_.back());
            spare_.pop_back();
        }
        rows.resize(bytes);
    } catch (...) {
        return false;
    }
    const std::ptrdiff_t pitch = pitch_;
    producing_ = true;
    lock.unlock();
    HRESULT hr = E_FAIL;
    try {
        hr = produce_(n, rows.data(), pitch);
    } catch (...) {
        hr = E_FAIL;
    }
    lock.lock();
    producing_ = false;
    // stop() may have come meanwhile: then the picture is not wanted.
    const bool wanted = active_ && cursor_ == n && pitch_ == pitch;
    if (!wanted) {
        recycle(std::move(rows));
        return active_;
    }
    try {
        // A failure is queued too: its frame answers it, and the run ends there.
        queue_.push_back({n, std::move(rows), hr});
    } catch (...) {
        return false;
    }
    ++cursor_;
    return hr == S_OK;
}

}  // namespace platform_impl
