// Compressed audio (ADPCM, MP3, AAC, AC-3, ...) decoded with libavcodec and converted by
// libswresample to interleaved 16-bit PCM at the stream's own rate and channel layout, with
// swresample's defaults (no dither): bit-exact with `ffmpeg -f s16le -c:a pcm_s16le`. Frames of
// another layout or rate (a false header in a fragment) are mixed into the stream's, as there.
//
// Every restart opens a new decoder: the AAC and AC-3 decoders keep state across a flush, so a
// flushed decoder would not decode the start again as a fresh one (the ffmpeg command's) does. A
// packet the decoder refuses (a fragment, broken data) is skipped, as the ffmpeg command skips it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/sample_bytes.h"
#include "engine/av/decode_loop.h"

struct SwrContext;

namespace platform_impl {

struct ResamplerFreer {
    void operator()(SwrContext* p) const noexcept;
};
struct ParametersFreer {
    void operator()(AVCodecParameters* p) const noexcept { avcodec_parameters_free(&p); }
};

class AudioDecoder {
public:
    // Attaches loop to stream `stream` of demuxer, with a decoder for codec. E_OUTOFMEMORY;
    // VFW_E_NOT_CONNECTED when the decoder cannot be opened for the stream.
    HRESULT open(AVFormatContext* demuxer, int stream, const AVCodec* codec, DecodeLoop& loop) noexcept;
    // After the demuxer has been repositioned: a new decoder and resampler for loop.
    HRESULT restart(DecodeLoop& loop) noexcept;
    // Appends the next decoded frame to out as interleaved 16-bit samples. S_OK; S_FALSE at the end
    // of the stream; a negative status when decoding or converting fails. May throw std::bad_alloc.
    HRESULT decodeNext(DecodeLoop& loop, SampleBytes& out);

private:
    HRESULT newDecoder(CodecContextPtr& out) const noexcept;
    HRESULT convert(const AVFrame& frame, SampleBytes& out);
    // A resampler from frame's layout, rate and sample format to the stream's.
    HRESULT newResampler(const AVFrame& frame) noexcept;

    const AVCodec* codec_ = nullptr;
    std::unique_ptr<AVCodecParameters, ParametersFreer> parameters_;
    AVRational timeBase_{1, 1};
    FramePtr frame_;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler_;  // made on the first decoded frame and on a change
    int inChannels_ = 0, inRate_ = 0, inFormat_ = -1;         // what resampler_ converts from
};

// The length of the stream in the sample frames decoder gives out through loop to the end,
// converted as for reading (a run of frames of another rate counts as what it becomes); frameBytes
// is the bytes of one converted frame.
HRESULT decodedLength(AudioDecoder& decoder, DecodeLoop& loop, std::uint32_t frameBytes, std::int64_t& frames) noexcept;

}  // namespace platform_impl
