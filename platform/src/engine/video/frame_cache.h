// Decoded pictures of one video stream kept by frame index, within a byte budget (the pictures'
// buffers) shared by every open file of the process: least recently used first out, across files.
//
// Each picture is on display from its own index up to the index of the picture the decoder gave
// out next in the same run (a gap is a dropped chunk, which shows the picture before it); until
// that next picture is known, a picture covers its own index only. A cached picture is a new
// reference to the decoder's buffers, so it costs no copy.
//
// The budgets: frameCacheBudget() for the process, from HALVORN_FRAME_CACHE_MB (MB, read once per
// process; 0 turns the cache off), by default a share of the machine's memory (engine/tuning.h);
// one file holds at most the share it was made with (fileCacheShare() for a video source), so that
// one file's play does not push every other file's pictures out. Thread-safe: a file's pictures
// may go on any thread that adds to another file's cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <utility>

#include "engine/av/ffmpeg_util.h"

namespace platform_impl {

std::size_t frameCacheBudget() noexcept;
std::size_t fileCacheShare() noexcept;

class FrameCache {
public:
    explicit FrameCache(std::size_t fileBudgetBytes) noexcept : budget_(fileBudgetBytes) {}
    ~FrameCache();
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    // A new reference to the picture on display at frame n, or null. A hit counts as a use.
    FramePtr find(std::int64_t n) noexcept;
    // Keeps a reference to picture as frame index, making room in this file's share and in the
    // process's budget (the least recently used pictures of any file go). Nothing happens when it
    // does not fit either or a reference cannot be made.
    void add(std::int64_t index, const AVFrame& picture) noexcept;
    // The picture at index is followed by the one at next: it covers [index, next).
    void extend(std::int64_t index, std::int64_t next) noexcept;
    void clear() noexcept;

    std::size_t bytes() const noexcept;
    std::size_t budget() const noexcept { return budget_; }
    std::size_t size() const noexcept;
    // What a picture costs the budget: its buffers.
    static std::size_t bytesOf(const AVFrame& picture) noexcept;
    // What every file's cache holds together.
    static std::size_t processBytes() noexcept;
    // Every file's pictures in the order of their use: cache and index.
    using ProcessUses = std::list<std::pair<FrameCache*, std::int64_t>>;

private:
    struct Entry {
        FramePtr picture;
        std::int64_t end;  // first index not covered
        std::size_t bytes;
        std::list<std::int64_t>::iterator use;  // in uses_
        ProcessUses::iterator processUse;    // in the process's order
    };
    void evict(std::map<std::int64_t, Entry>::iterator entry) noexcept;

    const std::size_t budget_;
    std::size_t bytes_ = 0;
    std::map<std::int64_t, Entry> entries_;
    std::list<std::int64_t> uses_;  // most recent first
};

}  // namespace platform_impl
