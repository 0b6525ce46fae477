/*
 * Keeps references to pictures in a map ordered by index, beside a list of the same indices
 * ordered by use. A lookup finds the covering range in the map and moves its list node to the
 * front; an insert evicts from the back until the new picture fits. Map, list and byte total have
 * to change together, since eviction goes from the list's last index straight to its map entry.
 */
#include "frame_cache.h"

#include <atomic>

#include "budget_setting.h"
#include "platform/test_seams.h"

namespace {
std::atomic<long long> gBudgetOverride{-1};
}  // namespace

namespace platform_test {
ScopedFrameCacheBudget::ScopedFrameCacheBudget(std::size_t bytes)
    : previous_(gBudgetOverride.exchange(static_cast<long long>(bytes)))
{
}
ScopedFrameCacheBudget::~ScopedFrameCacheBudget() { gBudgetOverride.store(previous_); }
}  // namespace platform_test

namespace platform_impl {

std::size_t FrameCache::bytesOf(const AVFrame& picture) noexcept
{
    std::size_t bytes = 0;
    for (const AVBufferRef* buffer : picture.buf)
        if (buffer != nullptr) bytes += buffer->size;
    return bytes;
}

std::size_t frameCacheBudget() noexcept
{
    // A negative value means no override, so 0 remains a usable budget.
    if (const long long bytes = gBudgetOverride.load(); bytes >= 0) return static_cast<std::size_t>(bytes);
    static const std::size_t budget = megabytesFromEnvironment("HALVORN_FRAME_CACHE_MB", kDefaultFrameCacheMb);
    return budget;
}

const AVFrame* FrameCache::find(std::int64_t n) noexcept
{
    // With pictures covering [4, 6) and [9, 10), n = 5 finds 9 and steps back to 4, a hit; n = 7
    // also steps back to 4 but lies past its end.
    auto it = entries_.upper_bound(n);
    if (it == entries_.begin()) return nullptr;
    --it;
    if (n >= it->second.end) return nullptr;
    // Relinks the node without allocating, so the iterator stored in the entry stays valid.
    uses_.splice(uses_.begin(), uses_, it->second.use);
    return it->second.picture.get();
}

void FrameCache::add(std::int64_t index, const AVFrame& picture) noexcept
{
    const std::size_t bytes = bytesOf(picture);
    // A picture larger than the whole budget is turned away here, which guarantees that the
    // eviction loop ends before the list is empty.
    if (bytes == 0 || bytes > budget_ || entries_.count(index) != 0) return;
    while (bytes_ + bytes > budget_) evictOne();
    FramePtr copy(av_frame_clone(&picture));
    if (!copy) return;
    try {
        uses_.push_front(index);
        entries_.emplace(index, Entry{std::move(copy), index + 1, bytes, uses_.begin()});
    } catch (...) {  // out of memory: the picture is simply not kept
        if (!uses_.empty() && uses_.front() == index && entries_.count(index) == 0) uses_.pop_front();
        return;
    }
    bytes_ += bytes;
}

void FrameCache::extend(std::int64_t index, std::int64_t next) noexcept
{
    const auto it = entries_.find(index);
    if (it != entries_.end() && next > it->second.end) it->second.end = next;
}

void FrameCache::evictOne() noexcept
{
    const auto it = entries_.find(uses_.back());
    uses_.pop_back();
    bytes_ -= it->second.bytes;
    entries_.erase(it);
}

void FrameCache::clear() noexcept
{
    entries_.clear();
    uses_.clear();
    bytes_ = 0;
}

}  // namespace platform_impl
