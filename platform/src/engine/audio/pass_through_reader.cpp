#include "engine/audio/pass_through_reader.h"

namespace platform_impl {

void PassThroughReader::open(AVStream& stream, int sampleRate) noexcept
{
    timeBase_ = stream.time_base;
    perSample_ = AVRational{1, sampleRate};
    // The packets' timestamps count from the header's dwStart; the delivered samples from 0.
    origin_ = av_rescale_q(firstIndexTimestamp(&stream), timeBase_, perSample_);
}

HRESULT PassThroughReader::readNext(DecodeLoop& loop, SampleBytes& out)
{
    if (!packet_) return E_OUTOFMEMORY;
    const HRESULT hr = loop.readPacket(packet_.get());
    if (hr != S_OK) return hr;
    appendBytes(out, packet_->data, static_cast<std::size_t>(packet_->size));
    av_packet_unref(packet_.get());
    return S_OK;
}

void PassThroughReader::seek(AVFormatContext* demuxer, int stream, DecodeLoop& loop, std::int64_t frame,
                             SampleBytes& out, std::int64_t& landing)
{
    landing = -1;
    if (!packet_ || seekAtOrBefore(demuxer, stream, av_rescale_q(origin_ + frame, perSample_, timeBase_)) < 0) return;
    loop.restart();
    if (loop.readPacket(packet_.get()) != S_OK) return;
    const std::int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
    const std::int64_t first = pts == AV_NOPTS_VALUE ? -1 : av_rescale_q(pts, timeBase_, perSample_) - origin_;
    if (first >= 0 && first <= frame) {
        appendBytes(out, packet_->data, static_cast<std::size_t>(packet_->size));
        landing = first;
    }
    av_packet_unref(packet_.get());
}

}  // namespace platform_impl
