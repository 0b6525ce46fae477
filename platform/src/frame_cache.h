// Decoded pictures of one video stream kept by frame index, least recently used first out, within
// a byte budget (the pictures' buffers).
//
// Each picture is on display from its own index up to the index of the picture the decoder gave
// out next in the same run (a gap is a dropped chunk, which shows the picture before it); until
// that next picture is known, a picture covers its own index only. A cached picture is a new
// reference to the decoder's buffers, so it costs no copy.
//
// The budget: frameCacheBudget(), from HALVORN_FRAME_CACHE_MB (MB per open file, read once per
// process; 0 turns the cache off), default kDefaultFrameCacheMb. One object is used by one thread
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>

#include "ffmpeg_util.h"

namespace platform_impl {

// 192 MB a file: about 60 1080p 4:2:0 pictures, so 50 open 1080p files (about 110 MB each
// besides while read, most of it the frame-thread decoder, and about 30 at rest) stay under 16 GB
// on a 24 GB machine.
constexpr std::size_t kDefaultFrameCacheMb = 192;
__attribute__((visibility("default"))) std::size_t frameCacheBudget() noexcept;

class __attribute__((visibility("default"))) FrameCache {
public:
    explicit FrameCache(std::size_t budgetBytes) noexcept : budget_(budgetBytes) {}

    // The picture on display at frame n, or null. A hit counts as a use.
    const AVFrame* find(std::int64_t n) noexcept;
    // Keeps a reference to picture as frame index. Nothing happens when it does not fit the
    // budget or a reference cannot be made.
    void add(std::int64_t index, const AVFrame& picture) noexcept;
    // The picture at index is followed by the one at next: it covers [index, next).
    void extend(std::int64_t index, std::int64_t next) noexcept;
    void clear() noexcept;

    std::size_t bytes() const noexcept { return bytes_; }
    std::size_t budget() const noexcept { return budget_; }
    // What a picture costs the budget: its buffers.
    static std::size_t bytesOf(const AVFrame& picture) noexcept;
    std::size_t size() const noexcept { return entries_.size(); }

private:
    struct Entry {
        FramePtr picture;
        std::int64_t end;  // first index not covered
        std::size_t bytes;
        std::list<std::int64_t>::iterator use;
    };
    void evictOne() noexcept;

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::map<std::int64_t, Entry> entries_;
    std::list<std::int64_t> uses_;  // most recent first
};

}  // namespace platform_impl
