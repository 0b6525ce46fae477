/*
 * Opens a decoder, lowering the thread count after each failed attempt until one opens or the
 * attempt with a single thread has failed too. Each attempt builds a new context, which is freed
 * if it fails. out is written only on success, so a failing call leaves the caller's decoder as it
 * was.
 */
#include "engine/av/decoder_open.h"

#include <algorithm>

extern "C" {
#include <libavutil/cpu.h>
}

#include "engine/tuning.h"

namespace platform_impl {
namespace {

HRESULT openWith(const AVCodec& codec, const AVCodecParameters& parameters, AVRational packetTimeBase,
                 DecoderThreads threads, HRESULT notOpened, CodecContextPtr& out,
                 const std::function<void(AVCodecContext&)>& prepare) noexcept
{
    CodecContextPtr decoder(avcodec_alloc_context3(&codec));
    if (!decoder) return E_OUTOFMEMORY;
    AVCodecContext* dec = decoder.get();
    int ret = avcodec_parameters_to_context(dec, &parameters);
    if (ret < 0) return statusFromAverror(ret, notOpened);
    dec->pkt_timebase = packetTimeBase;
    dec->thread_count = threads.count;
    dec->thread_type = threads.type;
    // Called once per attempt, each time with another context, so it must not count on running
    // only once.
    if (prepare) prepare(*dec);
    if ((ret = avcodec_open2(dec, &codec, nullptr)) < 0) return statusFromAverror(ret, notOpened);
    out = std::move(decoder);
    return S_OK;
}
}  // namespace

HRESULT openDecoder(const AVCodec& codec, const AVCodecParameters& parameters, AVRational packetTimeBase,
                    DecoderThreads threads, HRESULT notOpened, CodecContextPtr& out,
                    const std::function<void(AVCodecContext&)>& prepare) noexcept
{
    for (;;) {
        const HRESULT hr = openWith(codec, parameters, packetTimeBase, threads, notOpened, out, prepare);
        if (SUCCEEDED(hr) || threads.count == 1) return hr;
        // Whatever the failure, the count is halved: 8 goes to 4, 2, 1. 0 is first turned into a
        // real number, capped at kAutoThreads, since halving 0 would lead nowhere.
        threads.count = std::max((threads.count == 0 ? std::min(av_cpu_count() + 1, kAutoThreads) : threads.count) / 2, 1);
    }
}

}  // namespace platform_impl
