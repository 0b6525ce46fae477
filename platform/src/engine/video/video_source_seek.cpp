// The seek for frame n: BACKWARD to the last keyframe chunk at or before a target chunk, the
// decoder flushed, then decoding forward to n; where the run lands decides what comes next. The
// keyframe table is built once per file (FrameTable, in the file's facts).
//
// On the way, H.264 and MPEG-4 video decode without the pictures nothing references
// (AVDISCARD_NONREF) up to n's neighbourhood, the frames before n the frame cache keeps: as many
// as it holds after a step back, kJumpNeighbourhood after a jump. A skipped picture shifts which
// picture comes out at the packets after it, and a number follows the packet that lets a picture
// out, so numbers hold again only has_b_frames chunks past the last skipped one: only the pictures
// numbered from the neighbourhood on are cached or delivered.
//
// The decisions, on the first picture the run gives out, in this order ("the head": the seek went
// to the stream's first chunk, or its first packet is chunk 0):
//   #1 No picture: the stream ended. Where its packets end before the last chunk with data, the
//      file has lost its tail (HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)); at the head there is not one
//      picture in the stream (E_FAIL); elsewhere seek again before this keyframe.
//   #2 Landing unknown: the picture has no number (drained right after the seek, without a
//      timestamp). At the head it is the stream's first; elsewhere seek again before the landing.
//   #3 Landed after n (B-frames before an I-frame). At the head, the slots before the stream's
//      first picture show it: done; elsewhere seek again before the landing.
//   #4 Landed at or before n: decode forward to n. Then:
//      #4a the stream ended short of n after a seek whose decoder dropped pictures (references
//          before an open-GOP I-frame), not at the head: seek again before the landing;
//      #4b n's picture came out before the numbers hold again (dropped chunks before n, in a run
//          that skipped pictures): the same run once more, whole (once: it skips nothing);
//      else the forward decode's answer is the seek's.
// A demuxer seek or a decode that fails ends the seek with its status. After kSeekRetries seeks
// the next goes to the head, from where only #4b seeks again, once.
#include "engine/video/video_source_impl.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "engine/av/picture_number.h"
#include "engine/tuning.h"
#include "platform/amstream.h"
#include "seams/counters.h"

namespace platform_impl {

HRESULT VideoSource::Impl::seekTo(std::int64_t n, std::int64_t target, DecoderKind kind,
                                  std::int64_t neighbourhood) noexcept
{
    bool skip = true;
    for (int attempt = 0;; ++attempt) {
        const std::int64_t keyframe = attempt < kSeekRetries ? table_->keyframeAtOrBefore(target) : 0;
        if (const HRESULT hr = seekDemuxer(keyframe, kind); FAILED(hr)) return hr;
        if (skip) planSkipping(n, keyframe, neighbourhood);
        FramePtr first;
        std::int64_t index = -1;
        const HRESULT hr = decodeNext(first, index);
        if (FAILED(hr)) return hr;
        const bool atHead = keyframe <= 0 || state_.landingChunk == 0;
        // #1 No picture.
        if (hr == MS_S_ENDOFSTREAM) {
            if (endedEarly()) return kDataGone;
            if (atHead) return E_FAIL;
            target = keyframe - 1;
            continue;
        }
        // Before where the run landed (the first packet read), or before the keyframe without one.
        const std::int64_t beforeLanding =
            std::min(keyframe, state_.landingChunk >= 0 ? state_.landingChunk : keyframe) - 1;
        // #2 Landing unknown.
        if (index == kUnknownPictureNumber) {
            if (!atHead) {
                target = beforeLanding;
                continue;
            }
            state_.lastNumber = index = 0;
        }
        if (!atHead && index > keyframe) landingLead_ = std::max(landingLead_, index - keyframe);
        // #3 Landed after n.
        if (index > n) {
            if (!atHead) {
                target = beforeLanding;
                continue;
            }
            state_.shown = std::move(first);
            state_.shownIndex = n;
            return S_OK;
        }
        // #4 Landed at or before n.
        state_.ahead = std::move(first);
        state_.aheadIndex = index;
        const HRESULT forward = decodeForwardTo(n);
        if (forward == S_OK && endedShortAfterLoss(n) && !atHead) {  // #4a
            target = std::min(keyframe, state_.landingChunk) - 1;
            continue;
        }
        if (forward == S_OK && state_.shownIndex < state_.trustedFrom) {  // #4b
            skip = false;
            target = keyframe;
            continue;
        }
        return forward;
    }
}

HRESULT VideoSource::Impl::seekDemuxer(std::int64_t chunk, DecoderKind kind) noexcept
{
    seams::count(seams::Counter::demuxerSeeks);
    // Whatever fails below, nothing decoded so far counts any more: the next request seeks.
    state_.afterSeek(chunk);
    if (const HRESULT hr = ensureDemuxer(); FAILED(hr)) return hr;
    if (seekAtOrBefore(format_.get(), stream_, chunk) < 0) return E_FAIL;
    const HRESULT hr = useDecoder(kind);
    if (FAILED(hr)) return hr;
    loop_.decoder()->skip_frame = AVDISCARD_DEFAULT;
    restartAt(chunk);
    return hr;
}

HRESULT VideoSource::Impl::seekPackets(std::int64_t chunk) noexcept
{
    seams::count(seams::Counter::demuxerSeeks);
    if (seekAtOrBefore(format_.get(), stream_, chunk) < 0) return E_FAIL;
    restartAt(chunk);
    return S_OK;
}

void VideoSource::Impl::restartAt(std::int64_t chunk) noexcept
{
    loop_.restart();
    AVStream* st = format_->streams[stream_];
    const int landing = av_index_search_timestamp(st, chunk, AVSEEK_FLAG_BACKWARD);
    if (const AVIndexEntry* e = landing >= 0 ? avformat_index_get_entry(st, landing) : nullptr; e != nullptr)
        loop_.expectLanding(e->pos, e->timestamp);
}

HRESULT VideoSource::Impl::ensureDemuxer() noexcept
{
    if (format_) return S_OK;
    if (const HRESULT hr = file_->videoReader(format_); FAILED(hr)) return hr;
    loop_.rebind(format_.get());
    return S_OK;
}

std::int64_t VideoSource::Impl::neighbourhoodFor(std::int64_t n, std::int64_t previous) const noexcept
{
    const std::int64_t fits = picturesTheCacheHolds();
    const bool stepBack = previous > n && previous - n <= kJumpNeighbourhood;
    return stepBack ? fits : std::min(fits, kJumpNeighbourhood);
}

std::int64_t VideoSource::Impl::picturesTheCacheHolds() const noexcept
{
    std::size_t bytes = pictureBytes_.load(std::memory_order_relaxed);
    if (bytes == 0) {  // nothing decoded yet: the picture's planes, or a generous guess
        const AVCodecParameters& par = file_->parameters(stream_);
        const int planes = av_image_get_buffer_size(static_cast<AVPixelFormat>(par.format), width_, height_, 1);
        bytes = planes > 0 ? static_cast<std::size_t>(planes) : static_cast<std::size_t>(width_) * height_ * 4;
    }
    return static_cast<std::int64_t>(cache_.budget() / bytes);
}

void VideoSource::Impl::planSkipping(std::int64_t n, std::int64_t keyframe, std::int64_t neighbourhood) noexcept
{
    if (!skipsNonReference_) return;
    // A non-reference picture shows at most has_b_frames frames after its chunk, so the numbers
    // hold again that far past the last skipped chunk; one frame more for the packet the MPEG-4
    // unpacking filter holds back.
    const std::int64_t delay =
        std::max(loop_.decoder()->has_b_frames, file_->parameters(stream_).video_delay);
    const std::int64_t skipBefore = n - neighbourhood - delay - 1;
    if (skipBefore <= keyframe + 1) return;  // nothing on the way to skip
    state_.skipBefore = skipBefore;
    state_.trustedFrom = skipBefore + delay + 1;
}

bool VideoSource::Impl::picturesLost() const noexcept
{
    // A run that skipped pictures gives out fewer than it was sent by design; what a seek into an
    // open GOP loses shows before its keyframe, far before any target such a run decodes for.
    return state_.landingChunk > 0 && state_.skipBefore < 0 && state_.picturesSinceSeek < state_.packetsSinceSeek;
}

bool VideoSource::Impl::endedShortAfterLoss(std::int64_t n) const noexcept
{
    return state_.decoderEnded && state_.shownIndex < n && picturesLost();
}

bool VideoSource::Impl::endedEarly() const noexcept
{
    return state_.decoderEnded && state_.lastPacketChunk < table_->lastDataChunk();
}

}  // namespace platform_impl
