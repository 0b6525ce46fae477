// A walk backward (kWalkBackRun requests in a row, each for the frame before the one before): the
// frames before those the frame cache holds below the walk are decoded into it on the decode-ahead
// worker while the walk is served from the cache, so that the step across a keyframe finds its
// frame there instead of waiting for a seek and the decode of the GOP before it.
//
// The fill is the GOP before the stretch of frames the cache holds below the walk, once that
// stretch reaches back to the start of its own GOP (the walk's step past a stretch that begins
// inside it, after a jump, seeks and caches the rest of it). It runs from the GOP's keyframe on;
// its first frames, shown before the keyframe's picture, which a seek there does not give, go with
// the GOP before it. It starts as soon as the file's share of the cache holds it beside the frames
// still to come (kFillBehindSpare pictures to spare); those are used again first, so that the
// cache's least recently used, which the fill pushes out, are the frames already served. A GOP the
// share cannot hold beside them is not filled: the walk's step across it seeks, as any step back
// outside the cache does, and fills the whole share with the frames before it (a fill of part of a
// GOP decodes the reference pictures before it again for fewer frames, and the step across waits
// for it all the same: measured slower).
//
// A request served from the cache touches no decoding state; one that the fill is on its way to
// waits for it; any other stops the worker and decodes for itself. A fill that fails keeps nothing
// (the cache is emptied, the decoders released) and no other fill starts in the walk: its requests
// decode for themselves and answer the failure at its frame.
#include "engine/video/video_source_impl.h"

#include <algorithm>

#include "engine/tuning.h"

namespace platform_impl {

HRESULT VideoSource::Impl::stepBackFromCache(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept
{
    FramePtr cached = cache_.find(n);
    if (!cached && ahead_.waitForFill(n)) cached = cache_.find(n);
    if (!cached) return S_FALSE;
    // A play's queue converts on the worker with the same converter; a fill converts nothing.
    if (!ahead_.filling()) ahead_.stop();
    const HRESULT hr = converter_.convert(*cached, width_, height_, dst, pitch);
    if (hr == S_OK) fillBehind(n);
    return hr;
}

void VideoSource::Impl::fillBehind(std::int64_t n) noexcept
{
    if (intra_ || fillFailed_.load(std::memory_order_relaxed) || ahead_.filling()) return;
    const std::int64_t fits = picturesTheCacheHolds();
    if (walkCachedFrom_ < 0 || walkCachedFrom_ > n) walkCachedFrom_ = cachedStretchFrom(n, fits);
    if (!fillFitsBefore(walkCachedFrom_, n, fits)) return;
    // Looked up again just before the fill: the frames still to come become the most recently used.
    const std::int64_t stretch = cachedStretchFrom(n, fits);
    const std::optional<std::int64_t> from = fillFitsBefore(stretch, n, fits);
    walkCachedFrom_ = stretch;
    if (!from) return;
    ahead_.stop();
    fillFrom_ = walkCachedFrom_ = *from;
    ahead_.fill(*from, stretch);
}

std::optional<std::int64_t> VideoSource::Impl::fillFitsBefore(std::int64_t stretch, std::int64_t n,
                                                                std::int64_t fits) const noexcept
{
    // The stretch's own GOP first: the walk's step past a stretch that begins inside it (after a
    // jump) seeks, and caches the rest of it.
    if (stretch <= 0 || stretch > table_->keyframeAtOrBefore(stretch + landingLead_) + landingLead_)
        return std::nullopt;
    // Its first frames, shown before the keyframe's own picture, come with the GOP before it.
    const std::int64_t keyframe = table_->keyframeAtOrBefore(std::max<std::int64_t>(stretch - 1 - landingLead_, 0));
    const std::int64_t from = keyframe <= 0 ? 0 : keyframe + landingLead_;
    const std::int64_t room = fits - (n - stretch) - kFillBehindSpare;
    if (from >= stretch || stretch - keyframe > room) return std::nullopt;
    return from;
}

std::int64_t VideoSource::Impl::cachedStretchFrom(std::int64_t n, std::int64_t limit) noexcept
{
    std::int64_t from = n;
    while (from > 0 && n - from < limit && cache_.find(from - 1)) --from;
    return from;
}

HRESULT VideoSource::Impl::fillOne(std::int64_t n) noexcept
{
    // Nothing before the fill's first frame is kept: the cache has room for the fill only.
    const HRESULT hr = pictureFor(n, false, n - fillFrom_);
    if (FAILED(hr)) {
        fillFailed_.store(true, std::memory_order_relaxed);
        cache_.clear();
        releaseDecoding();
    }
    return hr;
}

}  // namespace platform_impl
