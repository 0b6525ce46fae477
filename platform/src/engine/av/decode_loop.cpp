#include "engine/av/decode_loop.h"

#include <algorithm>

#include "engine/tuning.h"
#include "platform/amstream.h"

namespace platform_impl {
namespace {
// What every packet takes on its way to a decoder: the colour table in force at it, and whole
// words for HuffYUV. E_OUTOFMEMORY.
HRESULT readyForDecoder(AVPacket& packet, AVCodecID codec, DecoderPalette* palette) noexcept
{
    if (palette != nullptr) {
        if (const HRESULT hr = palette->prepare(&packet); FAILED(hr)) return hr;
    }
    widenToWholeWords(packet, codec);
    return S_OK;
}
}  // namespace

bool wholePacket(const AVPacket& packet, int minimumBytes) noexcept
{
    return (packet.flags & AV_PKT_FLAG_CORRUPT) == 0 && packet.size >= minimumBytes;
}

void widenToWholeWords(AVPacket& packet, AVCodecID codec) noexcept
{
    static_assert(AV_INPUT_BUFFER_PADDING_SIZE >= 3);
    if ((codec == AV_CODEC_ID_HUFFYUV || codec == AV_CODEC_ID_FFVHUFF) && packet.size > 0)
        packet.size = (packet.size + 3) & ~3;
}

HRESULT DecodeLoop::attach(AVFormatContext* demuxer, int stream, CodecContextPtr decoder, BsfPtr filter,
                           Refused refused, PacketObserver observer) noexcept
{
    demuxer_ = demuxer;
    stream_ = stream;
    decoder_ = std::move(decoder);
    filter_ = std::move(filter);
    refused_ = refused;
    observer_ = std::move(observer);
    pending_.reset(av_packet_alloc());
    if (!pending_) return E_OUTOFMEMORY;
    restart();
    return S_OK;
}

void DecodeLoop::restart(CodecContextPtr fresh) noexcept
{
    if (fresh)
        decoder_ = std::move(fresh);
    else if (decoder_)
        avcodec_flush_buffers(decoder_.get());
    if (filter_) av_bsf_flush(filter_.get());
    if (pending_) av_packet_unref(pending_.get());
    held_ = demuxEnded_ = flushing_ = false;
    palette_.forget();
    landingPosition_ = -1;
    renumber_ = 0;
}

CodecContextPtr DecodeLoop::exchangeDecoder(CodecContextPtr fresh) noexcept
{
    CodecContextPtr old = std::move(decoder_);
    decoder_ = std::move(fresh);
    palette_.forget();
    return old;
}

void DecodeLoop::rebind(AVFormatContext* demuxer, CodecContextPtr fresh) noexcept
{
    demuxer_ = demuxer;
    restart(std::move(fresh));
}

HRESULT DecodeLoop::readPacket(AVPacket* packet, bool observed) noexcept
{
    av_packet_unref(packet);
    if (demuxEnded_) return S_FALSE;
    for (;;) {
        const int ret = av_read_frame(demuxer_, packet);
        if (ret == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
        if (ret < 0) {
            // The end, or a truncated or damaged tail: what was readable has been read.
            demuxEnded_ = true;
            return S_FALSE;
        }
        if (packet->stream_index == stream_ && wholeOnly_ && (packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
            // The file ends inside this chunk: what was readable has been read.
            av_packet_unref(packet);
            demuxEnded_ = true;
            return S_FALSE;
        }
        if (packet->stream_index == stream_) {
            renumber(packet);
            if (observer_ && observed) observer_(*packet);
            return S_OK;
        }
        av_packet_unref(packet);
    }
}

void DecodeLoop::renumber(AVPacket* packet) noexcept
{
    // The landing chunk's packet starts at most a chunk header past the index's position.
    constexpr std::int64_t kChunkHeader = 8;
    if (landingPosition_ >= 0 && packet->pos >= landingPosition_) {
        if (packet->pos <= landingPosition_ + kChunkHeader && packet->dts != AV_NOPTS_VALUE)
            renumber_ = landingChunk_ - packet->dts;
        landingPosition_ = -1;
    }
    if (renumber_ == 0) return;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts += renumber_;
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += renumber_;
}

HRESULT DecodeLoop::nextForDecoder() noexcept
{
    if (!filter_) {
        const HRESULT hr = readPacket(pending_.get());
        if (hr == S_FALSE) flushing_ = true;
        return FAILED(hr) ? hr : S_OK;
    }
    for (;;) {
        const int ret = av_bsf_receive_packet(filter_.get(), pending_.get());
        if (ret == 0) return S_OK;
        if (ret == AVERROR_EOF) {
            flushing_ = true;
            return S_OK;
        }
        if (ret != AVERROR(EAGAIN)) return statusFromAverror(ret, E_FAIL);
        const HRESULT hr = readPacket(pending_.get());
        if (FAILED(hr)) return hr;
        const int sent = av_bsf_send_packet(filter_.get(), hr == S_FALSE ? nullptr : pending_.get());
        av_packet_unref(pending_.get());
        if (sent < 0 && sent != AVERROR_EOF) return statusFromAverror(sent, E_FAIL);
    }
}

HRESULT DecodeLoop::refusal(int error) noexcept
{
    if (error == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
    if (refused_ == Refused::Fail) return statusFromAverror(error, E_FAIL);
    ++refusedPackets_;
    return S_OK;
}

HRESULT DecodeLoop::sendNext() noexcept
{
    if (!held_ && !flushing_) {
        if (const HRESULT hr = nextForDecoder(); FAILED(hr)) return hr;
    }
    AVPacket* packet = flushing_ ? nullptr : pending_.get();
    if (packet != nullptr && wholeOnly_ && !wholePacket(*packet, minimumBytes_)) {
        av_packet_unref(packet);
        return refusal(AVERROR_INVALIDDATA);
    }
    if (packet != nullptr) {
        if (const HRESULT hr = readyForDecoder(*packet, decoder_->codec_id, &palette_); FAILED(hr)) return hr;
    }
    const int ret = avcodec_send_packet(decoder_.get(), packet);
    held_ = ret == AVERROR(EAGAIN);
    if (held_) return S_OK;  // sent again once the decoder has given out a frame
    if (packet != nullptr) av_packet_unref(packet);
    if (ret >= 0 || ret == AVERROR_EOF) return S_OK;
    palette_.forget();  // a refused packet may have taken a table with it
    return refusal(ret);
}

HRESULT DecodeLoop::receive(AVFrame* frame) noexcept
{
    int refusalsInARow = 0;
    for (;;) {
        const int ret = avcodec_receive_frame(decoder_.get(), frame);
        if (ret == 0) return S_OK;
        if (ret == AVERROR_EOF) return MS_S_ENDOFSTREAM;
        if (ret != AVERROR(EAGAIN)) {
            // The decoder failed on data it had taken: as a refused packet.
            if (const HRESULT hr = refusal(ret); FAILED(hr)) return hr;
            if (++refusalsInARow > kRefusalsInARow) return E_FAIL;
            continue;
        }
        if (flushing_ && !held_) return MS_S_ENDOFSTREAM;  // flushed, yet no EOF: nothing more comes
        if (const HRESULT hr = sendNext(); FAILED(hr)) return hr;
    }
}

HRESULT decodeOne(AVCodecContext& decoder, AVPacket* packet, AVFrame& frame, DecoderPalette* palette) noexcept
{
    if (packet != nullptr) {
        if (const HRESULT hr = readyForDecoder(*packet, decoder.codec_id, palette); FAILED(hr)) return hr;
    }
    const auto refused = [palette](int error) noexcept {
        if (palette != nullptr) palette->forget();  // a refused packet may have taken a table with it
        return statusFromAverror(error, E_FAIL);
    };
    int ret;
    while ((ret = avcodec_send_packet(&decoder, packet)) == AVERROR(EAGAIN)) {
        // Refused until the frames it holds are out. One that has none to give is broken: it would
        // refuse the packet for ever.
        if (const int held = avcodec_receive_frame(&decoder, &frame); held < 0)
            return refused(held == AVERROR(EAGAIN) ? AVERROR_BUG : held);
        av_frame_unref(&frame);
    }
    if (ret == AVERROR_EOF && packet == nullptr) ret = 0;  // the flush was sent before
    if (ret < 0) return refused(ret);
    ret = avcodec_receive_frame(&decoder, &frame);
    if (ret >= 0) return S_OK;
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return S_FALSE;
    return refused(ret);
}

void dropHeldFrames(AVCodecContext& decoder) noexcept
{
    if (FramePtr extra(av_frame_alloc()); extra)
        while (avcodec_receive_frame(&decoder, extra.get()) == 0) av_frame_unref(extra.get());
}

}  // namespace platform_impl
