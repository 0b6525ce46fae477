// The decoders: which kind decodes, with how many threads, opened once each and then kept, and
// released at rest.
//
// The decoder is opened when the first frame is asked for, by kind (each opened once, then kept):
// frame threads for codecs with inter pictures (playFrameThreads), whose seeks decode runs from a
// keyframe; for intra codecs a low-latency decoder (lowLatencySliceThreads where the codec has
// slice threads, else one thread) after a seek, since a frame-thread pipeline costs more to
// fill than the one picture a jump needs, and frame threads again once kPlayRun consecutive frames
// have been asked for (the decoders change between two packets: intra pictures need nothing from
// before). The side-by-side workers each have a one-thread low-latency decoder of their own.
#include "engine/video/video_source_impl.h"

#include "engine/av/decoder_open.h"
#include "engine/tuning.h"
#include "process/core_count.h"

namespace platform_impl {
namespace {
// The codecs whose plays take more frame threads (playFrameThreads has the runs).
bool framesCostMuchToDecode(AVCodecID codec) noexcept { return codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_FFV1; }
}  // namespace

DecoderKind VideoSource::Impl::seekDecoderKind() const noexcept
{
    return intra_ ? DecoderKind::lowLatency : DecoderKind::frameThreads;
}

bool VideoSource::Impl::playsOnWithFrameThreads(bool playing) const noexcept
{
    return playing && intra_ && !sideBySide_ && state_.kind == DecoderKind::lowLatency && !loop_.flushing();
}

HRESULT VideoSource::Impl::useDecoder(DecoderKind kind) noexcept
{
    if (kind == state_.kind) return S_OK;
    CodecContextPtr next;
    if (spareKind_ == kind) {
        next = std::move(spare_);
        spareKind_ = DecoderKind::none;
        avcodec_flush_buffers(next.get());  // it was put aside as it stood
    } else if (const HRESULT hr = openDecoder(kind, next); FAILED(hr)) {
        return hr;
    }
    CodecContextPtr old = loop_.exchangeDecoder(std::move(next));
    if (old) {
        spare_ = std::move(old);
        spareKind_ = state_.kind;
    }
    state_.kind = kind;
    return S_OK;
}

HRESULT VideoSource::Impl::openDecoder(DecoderKind kind, CodecContextPtr& out, int threads) noexcept
{
    DecoderThreads use;
    const int cores = usableCores();
    use.count = threads != 0                           ? threads
                : kind == DecoderKind::frameThreads ? playFrameThreads(cores, framesCostMuchToDecode(codec_->id))
                                                    : lowLatencySliceThreads(cores);
    use.type = kind == DecoderKind::frameThreads ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
    return platform_impl::openDecoder(*codec_, file_->parameters(stream_), timeBase_, use, E_FAIL, out,
                                      [this](AVCodecContext& decoder) { pictures_.attach(&decoder); });
}

void VideoSource::Impl::releaseDecoding() noexcept
{
    // The decoders go with all they hold (threads, their contexts, pictures in flight and
    // referenced); the next request opens one again and seeks, as a jump does. The frame cache
    // stays: it is within its own budget. The side-by-side workers go first: a backward run's seeks
    // restart the decode loop.
    intraAhead_.release();
    loop_.exchangeDecoder(nullptr).reset();
    spare_.reset();
    spareKind_ = DecoderKind::none;
    state_ = DecodeState{};
    pictures_.trim();
    trimAllocator();
}

}  // namespace platform_impl
