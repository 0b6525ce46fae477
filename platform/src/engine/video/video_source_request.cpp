// The request path: render(n) serves n from what is at hand, else decodes for it.
//
// render(n) keeps the picture it delivered and the one decoded beyond it (DecodeState), and every
// picture decoded since the last seek that is known to be whole goes to the frame cache
// (FrameCache, dropped with the source):
//   - n already covered (the same index, or a dropped slot after it), or in the cache: no decoding;
//   - n ahead and no keyframe beyond what has been fed: decode forward (consecutive frames never
//     seek);
//   - otherwise seek (video_source_seek.cpp).
// While frames are asked for in order, a worker decodes the next kAheadDepth frames ahead into a
// queue (DecodeAhead); while they are asked for backward, the same worker decodes the GOP before
// the frames the frame cache holds into it (video_source_step_back.cpp), and the requests it
// serves come from the cache; any other request stops it first, so the decoding state has one
// user at a time. Intra codecs whose decoders give one picture a packet decode ahead on several workers side
// by side instead, each with a one-thread decoder of its own (IntraAhead), and never switch to
// frame threads; the packets those workers read are past the pictures the source knows, so after
// such a run the next frame not covered seeks. When requests step back (kStepsBackRun in a row),
// the same workers decode the frames from the one asked for down, window by window from seeks of
// their own; any other request stops them first too.
// A source asked for nothing for kRestAfterMs frees its decoders and its side-by-side workers on
// the decode-ahead worker (the next request seeks), so that files open but unused hold little more
// than their surfaces; sooner when other files need the room (DecodeAhead).
#include "engine/video/video_source_impl.h"

#include <algorithm>

#include "engine/tuning.h"
#include "platform/amstream.h"

namespace platform_impl {

HRESULT VideoSource::Impl::render(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch,
                                  const SwapRows& swap) noexcept
{
    if (n < 0 || n >= frameCount()) return MS_S_ENDOFSTREAM;
    noteRequest(n);
    const HRESULT hr = deliver(n, dst, pitch, swap);
    if (FAILED(hr)) forgetAfterFailure();
    ahead_.rest();
    return hr;
}

void VideoSource::Impl::noteRequest(std::int64_t n) noexcept
{
    neighbourhood_.store(neighbourhoodFor(n, lastRequest_), std::memory_order_relaxed);
    requestsInARow_ = n == lastRequest_ + 1 ? requestsInARow_ + 1 : 0;
    stepsBackInARow_ = n == lastRequest_ - 1 ? stepsBackInARow_ + 1 : 0;
    if (stepsBackInARow_ == 0) {
        walkCachedFrom_ = -1;
        fillFailed_.store(false, std::memory_order_relaxed);
    }
    lastRequest_ = n;
}

HRESULT VideoSource::Impl::deliver(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch,
                                   const SwapRows& swap) noexcept
{
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
    HRESULT status = S_OK;
    if (sideBySide_) {
        ahead_.stop();  // waits for a rest under way, whose release takes the side-by-side workers too
        if (takeIntra(n, dst, pitch, swap, status)) return status;
        if (intraAhead_.stop()) state_.readAhead = true;
        // Stepping back: the workers decode the frames from this one down.
        if (stepsBackInARow_ >= kStepsBackRun && startBehind(n, pitch)) {
            if (takeIntra(n, dst, pitch, swap, status)) return status;
            intraAhead_.stop();  // they cannot stand for n: it decodes on its own
        }
    } else {
        if (ahead_.take(n, dst, pitch, rowBytes, height_, status, swap)) return status;
        if (stepsBackInARow_ >= kWalkBackRun) {
            if (const HRESULT hr = stepBackFromCache(n, dst, pitch); hr != S_FALSE) return hr;
        }
        ahead_.stop();
    }
    // The workers have stopped: the decoding state is this thread's.
    if (const HRESULT hr = decodeInto(n, requestsInARow_ >= kPlayRun, dst, pitch); hr != S_OK) return hr;
    if (requestsInARow_ > 0) startAhead(n + 1, pitch);
    if (stepsBackInARow_ >= kWalkBackRun && !sideBySide_) {
        walkCachedFrom_ = -1;  // the decode may have cached another stretch
        fillBehind(n);
    }
    return S_OK;
}

bool VideoSource::Impl::takeIntra(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch,
                                  const IntraAhead::SwapRows& swap, HRESULT& status) noexcept
{
    std::span<IntraAhead::Passed> passed;
    const bool taken =
        intraAhead_.take(n, dst, pitch, static_cast<std::size_t>(width_) * 3, height_, status, passed, swap);
    for (IntraAhead::Passed& picture : passed) passedAhead(picture);
    if (taken && FAILED(status)) state_.lastCached = -1;  // the next picture does not cover the frame refused
    return taken;
}

bool VideoSource::Impl::startBehind(std::int64_t from, std::ptrdiff_t pitch) noexcept
{
    // The workers seek for themselves: what the decoding state knows of the packets no longer holds.
    if (FAILED(ensureDemuxer()) || !intraAhead_.startBehind(from, width_, height_, pitch)) return false;
    state_.readAhead = true;
    return true;
}

void VideoSource::Impl::forgetAfterFailure() noexcept
{
    // A picture that failed to decode (damaged, or lost for lack of memory: libavcodec does not
    // always tell which) must not pass for a dropped chunk, the picture before it in its place:
    // nothing decoded around it is kept, the next request seeks with new decoders, and the file
    // is learned again at its next open.
    file_->distrust();
    ahead_.stop();
    walkCachedFrom_ = -1;
    fillFailed_.store(false, std::memory_order_relaxed);
    intraAhead_.stop();
    cache_.clear();
    releaseDecoding();
}

HRESULT VideoSource::Impl::decodeInto(std::int64_t n, bool playing, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept
{
    const FramePtr cached = covers(n) ? nullptr : cache_.find(n);  // held: other files' adds may evict it
    const AVFrame* picture = covers(n) ? state_.shown.get() : cached.get();
    if (picture == nullptr) {
        if (const HRESULT hr = pictureFor(n, playing, requestNeighbourhood()); hr != S_OK) return hr;
        picture = state_.shown.get();
    }
    return converter_.convert(*picture, width_, height_, dst, pitch);
}

HRESULT VideoSource::Impl::pictureAhead(std::int64_t n, FramePtr& picture) noexcept
{
    picture = covers(n) ? nullptr : cache_.find(n);
    if (picture) return S_OK;
    if (const HRESULT hr = pictureFor(n, true, requestNeighbourhood()); hr != S_OK) return hr;
    picture.reset(av_frame_clone(state_.shown.get()));
    return picture ? S_OK : E_OUTOFMEMORY;
}

HRESULT VideoSource::Impl::pictureFor(std::int64_t n, bool playing, std::int64_t neighbourhood) noexcept
{
    if (covers(n)) return S_OK;
    if (needsSeek(n)) return seekTo(n, n, seekDecoderKind(), neighbourhood);
    if (playsOnWithFrameThreads(playing)) {
        // Intra pictures need nothing from before, and the low-latency decoder holds none back:
        // the frame-thread decoder takes over at the next packet, without a seek.
        if (const HRESULT hr = useDecoder(DecoderKind::frameThreads); FAILED(hr)) return hr;
    }
    if (!state_.decoderEnded) {
        const HRESULT hr = decodeForwardTo(n);
        if (hr != S_OK || !endedShortAfterLoss(n)) return hr;
    }
    if (endedEarly()) return kDataGone;
    // The stream ended short of n after a seek that lost pictures: start further back.
    return seekTo(n, std::min(state_.landingChunk, n) - 1, state_.kind, neighbourhood);
}

bool VideoSource::Impl::covers(std::int64_t n) const noexcept
{
    if (!state_.shown || state_.shownIndex > n) return false;
    if (state_.shownIndex == n) return true;
    if (state_.ahead) return n < state_.aheadIndex;
    // Empty chunks at the end repeat the last picture, unless the decoder dropped pictures for
    // references a seek skipped (open GOPs): then the end is not known to be empty.
    return state_.decoderEnded && !picturesLost() && !endedEarly();
}

bool VideoSource::Impl::needsSeek(std::int64_t n) const noexcept
{
    if (!state_.shown || n < state_.shownIndex || state_.readAhead) return true;
    if (state_.ahead && n >= state_.aheadIndex)
        return table_->keyframeAtOrBefore(n) > std::max(state_.lastPacketChunk, state_.aheadIndex) + 1;
    // Decoding on is cheaper until a keyframe lies beyond what the decoder has been fed.
    return table_->keyframeAtOrBefore(n) > state_.lastPacketChunk + 1;
}

void VideoSource::Impl::startAhead(std::int64_t from, std::ptrdiff_t pitch) noexcept
{
    if (from >= frameCount()) return;
    if (!sideBySide_) {
        ahead_.start(from, frameCount(), pitch, height_);
        return;
    }
    if (intraAheadCanStart(from))
        intraAhead_.start(from, *state_.shown, state_.shownIndex, state_.lastNumber, state_.lastPacketChunk, width_,
                          height_, pitch);
}

bool VideoSource::Impl::intraAheadCanStart(std::int64_t from) const noexcept
{
    // The workers go on from the packet after the picture on display, which the decoder's state
    // must then account for whole: nothing decoded beyond it, held back or drained.
    return state_.shown && state_.shownIndex == from - 1 && !state_.ahead && !state_.readAhead &&
           !state_.decoderEnded && !loop_.flushing() && !loop_.holding() && state_.lastNumber >= 0;
}

void VideoSource::Impl::passedAhead(IntraAhead::Passed& passed) noexcept
{
    state_.lastNumber = passed.index;
    if (!passed.picture) {
        state_.lastCached = -1;  // the picture is not at hand: the one before must not stand for it
        return;
    }
    keep(*passed.picture, passed.index);
    state_.shown = std::move(passed.picture);
    state_.shownIndex = passed.index;
}

}  // namespace platform_impl
