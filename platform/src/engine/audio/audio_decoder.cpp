#include "engine/audio/audio_decoder.h"

#include <new>

#include "engine/av/decoder_open.h"
#include "platform/amstream.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace platform_impl {

void ResamplerFreer::operator()(SwrContext* p) const noexcept { swr_free(&p); }

HRESULT AudioDecoder::open(AVFormatContext* demuxer, int stream, const AVCodec* codec, DecodeLoop& loop) noexcept
{
    const AVStream* st = demuxer->streams[stream];
    codec_ = codec;
    timeBase_ = st->time_base;
    parameters_.reset(avcodec_parameters_alloc());
    frame_.reset(av_frame_alloc());
    if (!parameters_ || !frame_) return E_OUTOFMEMORY;
    if (const int ret = avcodec_parameters_copy(parameters_.get(), st->codecpar); ret < 0)
        return statusFromAverror(ret, E_FAIL);
    CodecContextPtr decoder;
    if (const HRESULT hr = newDecoder(decoder); FAILED(hr)) return hr;
    return loop.attach(demuxer, stream, std::move(decoder), nullptr, DecodeLoop::Refused::Skip);
}

HRESULT AudioDecoder::newDecoder(CodecContextPtr& out) const noexcept
{
    return openDecoder(*codec_, *parameters_, timeBase_, DecoderThreads{}, VFW_E_NOT_CONNECTED, out);
}

HRESULT AudioDecoder::restart(DecodeLoop& loop) noexcept
{
    resampler_.reset();  // made afresh on the next frame, as on the first pass
    CodecContextPtr decoder;
    if (const HRESULT hr = newDecoder(decoder); FAILED(hr)) return hr;
    loop.restart(std::move(decoder));
    return S_OK;
}

HRESULT AudioDecoder::decodeNext(DecodeLoop& loop, SampleBytes& out)
{
    const HRESULT hr = loop.receive(frame_.get());
    if (hr == MS_S_ENDOFSTREAM) return S_FALSE;
    if (FAILED(hr)) return hr;
    const HRESULT converted = convert(*frame_, out);
    av_frame_unref(frame_.get());
    return converted;
}

namespace {
// A layout swresample can mix from and to: an unordered one as the default order of its count.
int copyLayout(AVChannelLayout& to, const AVChannelLayout& from) noexcept
{
    if (from.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&to, from.nb_channels);
        return 0;
    }
    return av_channel_layout_copy(&to, &from);
}
}  // namespace

HRESULT AudioDecoder::newResampler(const AVFrame& frame) noexcept
{
    // Into the stream's own layout and rate, whatever this frame has: the ffmpeg command fixes its
    // output at the first frame and mixes and resamples frames that differ (a false frame header
    // in a fragment, a stream that changes midway) into it, each run of a new format with a new
    // resampler.
    resampler_.reset();
    AVChannelLayout in{}, out{};
    int ret = copyLayout(in, frame.ch_layout);
    if (ret >= 0) ret = copyLayout(out, parameters_->ch_layout);
    SwrContext* swr = nullptr;
    if (ret >= 0)
        ret = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, parameters_->sample_rate, &in,
                                  static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    resampler_.reset(swr);
    if (ret >= 0) ret = swr_init(swr);
    if (ret < 0) {
        resampler_.reset();
        return statusFromAverror(ret, E_FAIL);
    }
    inChannels_ = frame.ch_layout.nb_channels;
    inRate_ = frame.sample_rate;
    inFormat_ = frame.format;
    return S_OK;
}

HRESULT AudioDecoder::convert(const AVFrame& frame, SampleBytes& out)
{
    const int channels = parameters_->ch_layout.nb_channels;
    if (!resampler_ || frame.ch_layout.nb_channels != inChannels_ || frame.sample_rate != inRate_ ||
        frame.format != inFormat_) {
        if (const HRESULT hr = newResampler(frame); FAILED(hr)) return hr;
    }
    const int room = swr_get_out_samples(resampler_.get(), frame.nb_samples);
    if (room < 0) return E_FAIL;
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
    const std::size_t used = out.size();
    out.resize(used + static_cast<std::size_t>(room) * frameBytes);
    std::uint8_t* outPlanes[1] = {out.data() + used};
    const int got = swr_convert(resampler_.get(), outPlanes, room, const_cast<const std::uint8_t**>(frame.extended_data),
                                frame.nb_samples);
    if (got < 0) {
        out.resize(used);
        return statusFromAverror(got, E_FAIL);
    }
    out.resize(used + static_cast<std::size_t>(got) * frameBytes);
    return S_OK;
}

HRESULT decodedLength(AudioDecoder& decoder, DecodeLoop& loop, std::uint32_t frameBytes, std::int64_t& frames) noexcept
{
    frames = 0;
    HRESULT hr = S_OK;
    try {
        SampleBytes samples;
        while ((hr = decoder.decodeNext(loop, samples)) == S_OK) {
            frames += static_cast<std::int64_t>(samples.size() / frameBytes);
            samples.clear();
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // A decoder that fails for good ends the stream there, for the length as for reading.
    return hr == E_OUTOFMEMORY ? hr : S_OK;
}

}  // namespace platform_impl
