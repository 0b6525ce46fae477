#include "engine/video/ahead/decode_ahead.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "base/never_destroyed.h"
#include "engine/convert/frame_converter.h"
#include "process/budget_setting.h"
#include "process/core_count.h"

namespace platform_impl {
namespace {

// Every source's decode-ahead, for relieve(). Its mutex is taken before any source's.
struct Sources {
    std::mutex mutex;
    DecodeAhead* first = nullptr;
};
Sources& sources() noexcept
{
    static NeverDestroyed<Sources> all;
    return all.get();
}

}  // namespace

DecodeAhead::DecodeAhead(Decode decode, Convert convert, Release release, std::size_t depth,
                         Clock::duration restAfter, Fill fill)
    : decode_(std::move(decode)),
      convert_(std::move(convert)),
      fill_(std::move(fill)),
      release_(std::move(release)),
      depth_(depth),
      restAfter_(restAfter),
      convertBeside_(usableCores() >= kConvertBesideFromCores)
{
    Sources& all = sources();
    const std::lock_guard<std::mutex> lock(all.mutex);
    next_ = all.first;
    if (next_ != nullptr) next_->prev_ = this;
    all.first = this;
}

DecodeAhead::~DecodeAhead()
{
    {
        Sources& all = sources();
        const std::lock_guard<std::mutex> lock(all.mutex);
        (prev_ != nullptr ? prev_->next_ : all.first) = next_;
        if (next_ != nullptr) next_->prev_ = prev_;
    }
    {
        const std::lock_guard<std::mutex> lock(queue_.mutex());
        queue_.quit();
    }
    if (worker_.joinable()) worker_.join();
    if (converter_.joinable()) converter_.join();
    giveBack();
}

void DecodeAhead::relieve(std::size_t keep, const DecodeAhead* asking) noexcept
{
    Sources& all = sources();
    const std::lock_guard<std::mutex> lock(all.mutex);
    const Clock::time_point now = Clock::now();
    std::vector<std::pair<Clock::time_point, DecodeAhead*>> idle;
    try {
        for (DecodeAhead* source = all.first; source != nullptr; source = source->next_) {
            if (source == asking) continue;
            const std::lock_guard<std::mutex> sourceLock(source->queue_.mutex());
            if (source->resting_ && source->holding_ && !source->releaseNow_ && now - source->restSince_ >= kPressureGrace)
                idle.emplace_back(source->restSince_, source);
        }
    } catch (...) {  // out of memory: those found so far
    }
    if (idle.size() <= keep) return;
    std::sort(idle.begin(), idle.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = keep; i < idle.size(); ++i) {
        DecodeAhead* source = idle[i].second;
        {
            const std::lock_guard<std::mutex> sourceLock(source->queue_.mutex());
            if (!source->resting_ || source->restSince_ != idle[i].first) continue;  // read meanwhile
            source->releaseNow_ = true;
        }
        source->queue_.wakeWorkers();
    }
}

long DecodeAhead::holdingCount() noexcept
{
    Sources& all = sources();
    const std::lock_guard<std::mutex> lock(all.mutex);
    long holding = 0;
    for (DecodeAhead* source = all.first; source != nullptr; source = source->next_) {
        const std::lock_guard<std::mutex> sourceLock(source->queue_.mutex());
        holding += source->holding_ ? 1 : 0;
    }
    return holding;
}

bool DecodeAhead::reserve(std::size_t pictureBytes) noexcept
{
    if (reservedPicture_ == pictureBytes && reserved_ >= 2 * pictureBytes) return true;
    giveBack();
    SharedBudget& budget = decodeAheadBudget();
    // The queue, and a picture to reuse.
    const std::size_t taken = budget.take((depth_ + 1) * pictureBytes);
    if (taken < 2 * pictureBytes) {
        budget.give(taken);
        return false;
    }
    reserved_ = taken;
    reservedPicture_ = pictureBytes;
    runDepth_ = std::min(depth_, taken / pictureBytes - 1);
    return true;
}

void DecodeAhead::giveBack() noexcept
{
    decodeAheadBudget().give(reserved_);
    reserved_ = reservedPicture_ = runDepth_ = 0;
}

bool DecodeAhead::coming(std::int64_t n) const noexcept
{
    return queue_.running() && n >= cursor_ && n < cursor_ + static_cast<std::int64_t>(runDepth_) && n < end_;
}

bool DecodeAhead::take(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, std::size_t rowBytes, int height,
                       HRESULT& status, const SwapRows& swap) noexcept
{
    std::unique_lock<std::mutex> lock(queue_.mutex());
    resting_ = releaseNow_ = false;
    for (;;) {
        // A picture being converted is the conversion worker's until it is ready.
        while (!queue_.empty() && queue_.front().index < n && queue_.front().ready()) popFront();
        if (!queue_.empty() && !queue_.front().ready()) {
            queue_.waitForWorkers(lock);
            continue;
        }
        if (!queue_.empty() && queue_.front().index == n && pitch_ == pitch && height_ == height) {
            status = queue_.front().status;
            AheadRows& rows = queue_.front().rows;
            // The swap leaves the destination's old storage in the entry, which popFront keeps as the spare.
            if (status == S_OK && !(swap && swap(rows))) copier_.copy(rows.data(), dst, pitch, rowBytes, height);
            popFront();
            return true;
        }
        if (!queue_.empty() && queue_.front().index == n) return false;  // another geometry: decode anew
        if (!coming(n)) return false;
        queue_.waitForWorkers(lock);
    }
}

void DecodeAhead::start(std::int64_t from, std::int64_t end, std::ptrdiff_t pitch, int height) noexcept
{
    const std::size_t pictureBytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height) + kConverterSlack;
    bool noRoom = false;
    {
        const std::lock_guard<std::mutex> lock(queue_.mutex());
        if (queue_.running() && cursor_ == from) return;
        cursor_ = from;
        end_ = end;
        pitch_ = pitch;
        height_ = height;
        // No room in the budget or no thread to be had: every request decodes for itself.
        noRoom = from < end && !reserve(pictureBytes);
        if (from < end && !noRoom && startWorker())
            queue_.open(runDepth_);
        else
            giveBack();
    }
    if (noRoom) relieve(0, this);  // the next start finds their room
}

void DecodeAhead::popFront() noexcept
{
    queue_.popFront();
    // The room is the decoding worker's, not the conversion worker's, which waits on the same signal.
    if (convertBeside_) queue_.wakeWorkers();
}

bool DecodeAhead::startWorker() noexcept
{
    try {
        if (convertBeside_ && !converter_.joinable()) converter_ = std::thread([this] { convertRun(); });
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
        return true;
    } catch (...) {
        // No worker without the other: a converter alone waits for nothing.
        return worker_.joinable() && (!convertBeside_ || converter_.joinable());
    }
}

void DecodeAhead::rest() noexcept
{
    bool firstSinceRelease = false;
    {
        std::unique_lock<std::mutex> lock(queue_.mutex());
        resting_ = startWorker();  // without a worker nothing is released: it stays as it is
        restSince_ = Clock::now();
        releaseNow_ = false;
        firstSinceRelease = resting_ && !holding_;
        holding_ = holding_ || resting_;
        // A worker already waiting for a rest finds the later one when its wait ends: a request
        // wakes it only when it sleeps without a deadline.
        const bool wake = waitingForWork_;
        lock.unlock();
        if (wake) queue_.wakeWorkers();
    }
    // This file's decoders are new: files left alone make room for them.
    if (firstSinceRelease) relieve(kHeldAtRest, this);
}

void DecodeAhead::stopQueue(std::unique_lock<std::mutex>& lock) noexcept
{
    stopping_ = true;
    queue_.stop(lock);
    stopping_ = false;
}

void DecodeAhead::releaseOnce(std::unique_lock<std::mutex>& lock) noexcept
{
    resting_ = releaseNow_ = holding_ = false;
    stopQueue(lock);  // on the worker: no decode is under way; a conversion may be
    giveBack();
    queue_.beginJob();  // take() and stop() wait for it, as for a picture being decoded
    lock.unlock();
    try {
        release_();
    } catch (...) {  // kept as it was
    }
    lock.lock();
    queue_.endJob();
}

void DecodeAhead::stop() noexcept
{
    std::unique_lock<std::mutex> lock(queue_.mutex());
    resting_ = releaseNow_ = false;
    fillEnd_ = fillCursor_;  // the step under way ends it
    stopQueue(lock);
    giveBack();
}

void DecodeAhead::fill(std::int64_t from, std::int64_t end) noexcept
{
    const std::lock_guard<std::mutex> lock(queue_.mutex());
    fillFrom_ = fillCursor_ = from;
    fillEnd_ = startWorker() ? end : from;  // without a worker the requests decode for themselves
    queue_.wakeWorkers();
}

bool DecodeAhead::filling() noexcept
{
    const std::lock_guard<std::mutex> lock(queue_.mutex());
    return canFill();
}

bool DecodeAhead::waitForFill(std::int64_t n) noexcept
{
    std::unique_lock<std::mutex> lock(queue_.mutex());
    if (n < fillFrom_ || n >= fillEnd_) return false;
    while (canFill() && fillCursor_ <= n) queue_.waitForWorkers(lock);
    return fillCursor_ > n;
}

void DecodeAhead::fillStep(std::unique_lock<std::mutex>& lock) noexcept
{
    const std::int64_t n = fillCursor_;
    queue_.beginJob();
    lock.unlock();
    HRESULT hr = E_FAIL;
    try {
        hr = fill_(n);
    } catch (...) {
        hr = E_FAIL;
    }
    lock.lock();
    queue_.endJob();
    if (fillCursor_ != n || n >= fillEnd_) return;  // stopped meanwhile
    if (hr == S_OK)
        ++fillCursor_;
    else
        fillEnd_ = fillCursor_;
}

void DecodeAhead::run() noexcept
{
    std::unique_lock<std::mutex> lock(queue_.mutex());
    for (;;) {
        const auto ready = [this] { return queue_.quitting() || canProduce() || canFill() || restDue(); };
        if (resting_) {
            queue_.waitForWorkUntil(lock, restSince_ + restAfter_, ready);
        } else {
            waitingForWork_ = true;
            queue_.waitForWork(lock, [&] { return ready() || resting_; });
            waitingForWork_ = false;
        }
        if (queue_.quitting()) return;
        if (canProduce()) {
            if (!produceOne(lock)) queue_.finish();
        } else if (canFill()) {
            fillStep(lock);
        } else if (restDue()) {
            releaseOnce(lock);
        }
        queue_.wakeCaller();
    }
}

HRESULT DecodeAhead::convertJob(std::unique_lock<std::mutex>& lock, const AVFrame& picture, AheadRows& rows) noexcept
{
    const std::size_t bytes = static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height_) + kConverterSlack;
    try {
        rows.resize(bytes);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    const std::ptrdiff_t pitch = pitch_;
    queue_.beginJob();
    lock.unlock();
    HRESULT hr = E_FAIL;
    try {
        hr = convert_(picture, rows.data(), pitch);
    } catch (...) {
        hr = E_FAIL;
    }
    lock.lock();
    queue_.endJob();
    return hr;
}

bool DecodeAhead::produceOne(std::unique_lock<std::mutex>& lock) noexcept
{
    const std::int64_t n = cursor_;
    const std::ptrdiff_t pitch = pitch_;
    FramePtr decoded;
    queue_.beginJob();
    lock.unlock();
    HRESULT hr = E_FAIL;
    try {
        hr = decode_(n, decoded);
    } catch (...) {
        hr = E_FAIL;
    }
    lock.lock();
    queue_.endJob();
    AheadRows rows;
    if (hr == S_OK && !convertBeside_ && queue_.running()) {
        rows = queue_.spare();
        hr = convertJob(lock, *decoded, rows);
        decoded.reset();
    }
    // stop() may have come meanwhile: then the picture is not wanted.
    const bool wanted = queue_.running() && cursor_ == n && pitch_ == pitch;
    if (!wanted) {
        queue_.recycle(std::move(rows));
        return queue_.running();
    }
    // A failure is queued too: its frame answers it, and the run ends there.
    Picture* picture = queue_.emplaceBack();
    if (picture == nullptr) return false;
    picture->index = n;
    picture->rows = std::move(rows);
    picture->status = hr;
    if (hr == S_OK) picture->decoded = std::move(decoded);
    ++cursor_;
    if (picture->decoded) queue_.wakeWorkers();
    return hr == S_OK;
}

DecodeAhead::Picture* DecodeAhead::toConvert() noexcept
{
    if (stopping_) return nullptr;
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        Picture& picture = queue_.at(i);
        if (picture.converting) return nullptr;  // one at a time, in order
        if (picture.decoded) return &picture;
    }
    return nullptr;
}

void DecodeAhead::convertOne(std::unique_lock<std::mutex>& lock, Picture& picture) noexcept
{
    // The entry stays where it is: take() leaves it while it converts, and stop() waits for the job.
    picture.converting = true;
    AheadRows rows = queue_.spare();
    const HRESULT hr = convertJob(lock, *picture.decoded, rows);
    picture.rows = std::move(rows);
    picture.decoded.reset();
    picture.converting = false;
    picture.status = hr;
    if (hr == S_OK) return;
    // The run ends at the picture that failed, as when its decode fails.
    while (&queue_.at(queue_.size() - 1) != &picture) queue_.dropBack();
    queue_.finish();
}

void DecodeAhead::convertRun() noexcept
{
    std::unique_lock<std::mutex> lock(queue_.mutex());
    for (;;) {
        Picture* picture = nullptr;
        queue_.waitForWork(lock, [&] { return queue_.quitting() || (picture = toConvert()) != nullptr; });
        if (queue_.quitting()) return;
        convertOne(lock, *picture);
        queue_.wakeCaller();
    }
}

}  // namespace platform_impl
