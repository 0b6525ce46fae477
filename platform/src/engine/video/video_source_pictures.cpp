// The pictures a run gives out, one at a time from the decode loop: each numbered by the one rule
// (picture_number.h), given to the frame cache when it is known to be whole, and held as the
// picture on display or the one beyond it (DecodeState). The packets sent on the way are noted,
// with the skipping a seek planned for them.
#include "engine/video/video_source_impl.h"

#include "engine/av/picture_number.h"
#include "platform/amstream.h"
#include "seams/counters.h"

namespace platform_impl {

HRESULT VideoSource::Impl::decodeForwardTo(std::int64_t n) noexcept
{
    for (;;) {
        FramePtr frame;
        std::int64_t index = -1;
        if (state_.ahead) {
            frame = std::move(state_.ahead);
            index = state_.aheadIndex;
        } else {
            const HRESULT hr = decodeNext(frame, index);
            if (hr == MS_S_ENDOFSTREAM) return endedEarly() ? kDataGone : state_.shown ? S_OK : hr;
            if (FAILED(hr)) return hr;
        }
        if (index > n) {
            state_.ahead = std::move(frame);
            state_.aheadIndex = index;
            if (state_.shown) return S_OK;  // n is a dropped slot: the picture before it stays
            state_.shown.reset(av_frame_clone(state_.ahead.get()));
            state_.shownIndex = n;
            return state_.shown ? S_OK : E_OUTOFMEMORY;
        }
        state_.shown = std::move(frame);
        state_.shownIndex = index;
        if (index == n) return S_OK;
    }
}

HRESULT VideoSource::Impl::decodeNext(FramePtr& frame, std::int64_t& index) noexcept
{
    frame.reset(av_frame_alloc());
    if (!frame) return E_OUTOFMEMORY;
    HRESULT hr = loop_.receive(frame.get());
    // A picture drained without a timestamp is numbered after the one before only at the real end
    // of the stream; after an early end nothing tells which frame it is.
    if (hr == S_OK && frame->best_effort_timestamp == AV_NOPTS_VALUE && loop_.flushing() &&
        state_.lastPacketChunk < table_->lastDataChunk())
        hr = MS_S_ENDOFSTREAM;
    if (hr == MS_S_ENDOFSTREAM) state_.decoderEnded = true;
    if (FAILED(hr)) {
        // A refused packet is no empty chunk: the next picture stands for no frame before it.
        state_.lastCached = -1;
        state_.readAhead = true;
    }
    if (hr != S_OK) return hr;
    ++state_.picturesSinceSeek;
    seams::count(seams::Counter::decodedPictures);
    pictureBytes_.store(FrameCache::bytesOf(*frame), std::memory_order_relaxed);
    index = numberOf(*frame);
    keep(*frame, index);
    return S_OK;
}

void VideoSource::Impl::keep(const AVFrame& frame, std::int64_t index) noexcept
{
    // A run is whole from its first intra picture on: what comes out before it (leading pictures of
    // an open GOP) may miss references the seek skipped.
    const bool intraPicture = frame.key_frame != 0 || frame.pict_type == AV_PICTURE_TYPE_I;
    const bool damaged = (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame.decode_error_flags != 0;
    if (intraPicture && !damaged) state_.runWhole = true;
    if (index == kUnknownPictureNumber || damaged || !state_.runWhole || index < state_.trustedFrom) {
        state_.lastCached = -1;
        return;
    }
    if (state_.lastCached >= 0) cache_.extend(state_.lastCached, index);
    cache_.add(index, frame);
    state_.lastCached = index;
}

std::int64_t VideoSource::Impl::numberOf(const AVFrame& frame) noexcept
{
    const std::int64_t index = pictureNumber(pictureStamp(frame, *loop_.decoder()), state_.lastNumber);
    if (index != kUnknownPictureNumber) state_.lastNumber = index;  // unknown: drained right after a seek
    return index;
}

void VideoSource::Impl::notePacket(const AVPacket& packet) noexcept
{
    if (packet.size > 0) ++state_.packetsSinceSeek;
    if (packet.dts != AV_NOPTS_VALUE) {
        state_.lastPacketChunk = packet.dts;
        if (state_.landingChunk < 0) state_.landingChunk = packet.dts;
        // Frame threads take the setting over with each packet sent.
        if (state_.skipBefore >= 0)
            loop_.decoder()->skip_frame = packet.dts < state_.skipBefore ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    }
}

}  // namespace platform_impl
