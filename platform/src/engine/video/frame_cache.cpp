/*
 * Holds references to decoded pictures, each file's FrameCache with its own map and use order, and
 * links them all in one process-wide use order. Every entry sits in three places at once: the
 * cache's map, the cache's list and the process's list, with iterators stored in the entry tying
 * them together. add() and evict() keep these and both byte counts in step under the single
 * process mutex, so making room for one file can remove another file's pictures.
 */
#include "engine/video/frame_cache.h"

#include <algorithm>
#include <mutex>

#include "process/budget_setting.h"
#include "engine/tuning.h"
#include "base/never_destroyed.h"
#include "seams/overrides.h"

namespace platform_impl {
namespace {

// Every file's pictures in the order of their use, most recent first, and what they hold; its
// mutex guards every FrameCache. Never destroyed: sources may close during the process's exit.
struct ProcessPictures {
    std::mutex mutex;
    std::size_t bytes = 0;
    FrameCache::ProcessUses uses;
};
ProcessPictures& processPictures() noexcept
{
    static NeverDestroyed<ProcessPictures> pictures;
    return pictures.get();
}

}  // namespace

std::size_t FrameCache::bytesOf(const AVFrame& picture) noexcept
{
    std::size_t bytes = 0;
    for (const AVBufferRef* buffer : picture.buf)
        if (buffer != nullptr) bytes += buffer->size;
    return bytes;
}

std::size_t frameCacheBudget() noexcept
{
    // The override is looked up on each call, ahead of the static, so it still takes effect after
    // the environment has been read.
    if (const auto bytes = seams::overridden(seams::Setting::frameCacheBudgetBytes))
        return static_cast<std::size_t>(*bytes);
    static const std::size_t budget = megabytesFromEnvironment(
        "HALVORN_FRAME_CACHE_MB", machineShareMb(kCacheMachineDivisor, kCacheFloorMb, kCacheCeilingMb));
    return budget;
}

std::size_t fileCacheShare() noexcept
{
    const std::size_t process = frameCacheBudget();
    // A quarter of the process's budget, raised to kFileCacheShareMb but never above the whole
    // budget: with a budget of 0 the share is 0 too.
    return std::min(process, std::max(process / 4, kFileCacheShareMb << 20));
}

std::size_t FrameCache::processBytes() noexcept
{
    ProcessPictures& process = processPictures();
    const std::lock_guard<std::mutex> lock(process.mutex);
    return process.bytes;
}

// The process's list holds raw pointers to this cache, so its entries must leave that list before
// the cache goes.
FrameCache::~FrameCache() { clear(); }

FramePtr FrameCache::find(std::int64_t n) noexcept
{
    ProcessPictures& process = processPictures();
    const std::lock_guard<std::mutex> lock(process.mutex);
    // The candidate is the last entry starting at or before n. With an entry at 10 that ends at
    // 13, frame 12 finds it and frame 13 does not.
    auto it = entries_.upper_bound(n);
    if (it == entries_.begin()) return nullptr;
    --it;
    if (n >= it->second.end) return nullptr;
    // Splicing relinks the existing nodes: nothing is allocated, and the iterators kept in the
    // entry stay valid.
    uses_.splice(uses_.begin(), uses_, it->second.use);
    process.uses.splice(process.uses.begin(), process.uses, it->second.processUse);
    return FramePtr(av_frame_clone(it->second.picture.get()));
}

void FrameCache::add(std::int64_t index, const AVFrame& picture) noexcept
{
    const std::size_t bytes = bytesOf(picture);
    const std::size_t processBudget = frameCacheBudget();
    ProcessPictures& process = processPictures();
    const std::lock_guard<std::mutex> lock(process.mutex);
    // Refusing an oversized picture before anything is evicted also makes the loops below end: at
    // the latest they stop when the count reaches 0.
    if (bytes == 0 || bytes > budget_ || bytes > processBudget || entries_.count(index) != 0) return;
    while (bytes_ + bytes > budget_) evict(entries_.find(uses_.back()));
    while (process.bytes + bytes > processBudget) {
        const auto [cache, oldest] = process.uses.back();  // a copy: evict() erases the node
        cache->evict(cache->entries_.find(oldest));
    }
    FramePtr copy(av_frame_clone(&picture));
    if (!copy) return;
    try {
        // Both list nodes are built apart, so whatever can throw happens before the shared lists
        // change; the splices after the emplace cannot fail.
        std::list<std::int64_t> use(1, index);
        ProcessUses processUse(1, {this, index});
        const auto entry = entries_.emplace(index, Entry{std::move(copy), index + 1, bytes, {}, {}}).first;
        uses_.splice(uses_.begin(), use);
        process.uses.splice(process.uses.begin(), processUse);
        entry->second.use = uses_.begin();
        entry->second.processUse = process.uses.begin();
    } catch (...) {  // out of memory: the picture is simply not kept
        return;
    }
    bytes_ += bytes;
    process.bytes += bytes;
}

void FrameCache::extend(std::int64_t index, std::int64_t next) noexcept
{
    const std::lock_guard<std::mutex> lock(processPictures().mutex);
    const auto it = entries_.find(index);
    // Coverage only grows, and a picture evicted in the meantime is ignored.
    if (it != entries_.end() && next > it->second.end) it->second.end = next;
}

// The caller holds the process mutex. The map entry goes last, since it stores the iterators and
// the size used before.
void FrameCache::evict(std::map<std::int64_t, Entry>::iterator entry) noexcept
{
    ProcessPictures& process = processPictures();
    uses_.erase(entry->second.use);
    process.uses.erase(entry->second.processUse);
    bytes_ -= entry->second.bytes;
    process.bytes -= entry->second.bytes;
    entries_.erase(entry);
}

void FrameCache::clear() noexcept
{
    const std::lock_guard<std::mutex> lock(processPictures().mutex);
    while (!entries_.empty()) evict(entries_.begin());
}

std::size_t FrameCache::bytes() const noexcept
{
    const std::lock_guard<std::mutex> lock(processPictures().mutex);
    return bytes_;
}

std::size_t FrameCache::size() const noexcept
{
    const std::lock_guard<std::mutex> lock(processPictures().mutex);
    return entries_.size();
}

}  // namespace platform_impl
