/*
 * Picks the video and the audio stream a source will read and counts the audio's length in sample
 * frames. The choosers fill in stream and codec; countAudioLength starts from those and from
 * facts.route, which must be set before the call. Pass-through audio is counted through a
 * DecodeLoop without an AudioDecoder, other audio from its packets where they can tell the length,
 * else by decoding the stream.
 */
#include "engine/file/stream_facts.h"

#include <new>
#include <vector>

#include "engine/audio/audio_decoder.h"
#include "engine/audio/length/audio_length.h"
#include "engine/av/decode_loop.h"

namespace platform_impl {

HRESULT chooseVideoStream(AVFormatContext* demuxer, VideoFacts& out) noexcept
{
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(demuxer, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) return VFW_E_NOT_CONNECTED;
    const AVStream* st = demuxer->streams[stream];
    // Only the best stream is tried: if its size or time base is not positive the call fails, with
    // out still untouched.
    if (st->codecpar->width <= 0 || st->codecpar->height <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0)
        return VFW_E_NOT_CONNECTED;
    out.stream = stream;
    out.codec = codec;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    out.intra = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
    out.width = st->codecpar->width;
    out.height = st->codecpar->height;
    out.timeBase = st->time_base;
    Palette base;
    out.palettized = formatPalette(*st->codecpar, base);
    if (out.palettized) out.palettes.setBase(base);
    return S_OK;
}

HRESULT chooseAudioStream(const StreamInfo& info, AudioFacts& out) noexcept
{
    // Takes the first usable stream, not the best: with video at 0, audio without a sample rate at
    // 1 and decodable 48000 Hz stereo at 2, out.stream becomes 2.
    for (int i = 0; i < info.streamCount(); ++i) {
        const AVCodecParameters& par = info.parameters(i);
        if (par.codec_type != AVMEDIA_TYPE_AUDIO || par.sample_rate <= 0 || par.ch_layout.nb_channels <= 0) continue;
        const AVCodec* codec = avcodec_find_decoder(par.codec_id);
        if (codec == nullptr) continue;
        out.stream = i;
        out.codec = codec;
        return S_OK;
    }
    return VFW_E_NOT_CONNECTED;
}

namespace {

// The other streams of demuxer discarded while it lives, as the source reads.
class OtherStreamsDiscarded {
public:
    OtherStreamsDiscarded(AVFormatContext* demuxer, int stream) : demuxer_(demuxer)
    {
        saved_.reserve(demuxer->nb_streams);  // may throw: before any stream is changed
        for (unsigned i = 0; i < demuxer->nb_streams; ++i) saved_.push_back(demuxer->streams[i]->discard);
        keepOnlyStream(demuxer, stream);
    }
    ~OtherStreamsDiscarded()
    {
        // Reading can add streams to the demuxer; those have no saved flag, so the loop stops at
        // the shorter count.
        for (unsigned i = 0; i < demuxer_->nb_streams && i < saved_.size(); ++i) demuxer_->streams[i]->discard = saved_[i];
    }
    OtherStreamsDiscarded(const OtherStreamsDiscarded&) = delete;
    OtherStreamsDiscarded& operator=(const OtherStreamsDiscarded&) = delete;

private:
    AVFormatContext* demuxer_;
    std::vector<AVDiscard> saved_;
};

HRESULT countCompressed(AVFormatContext* demuxer, const Reopen& reopen, AudioFacts& facts)
{
    AVStream* st = demuxer->streams[facts.stream];
    DecodeLoop loop;
    AudioDecoder decoder;
    if (const HRESULT hr = decoder.open(demuxer, facts.stream, facts.codec, loop); FAILED(hr)) return hr;
    if (packetsMayTellLength(*st->codecpar)) {
        bool known = false;
        if (const HRESULT hr = packetLength(*st, loop, facts.frameCount, known); FAILED(hr) || known) return hr;
        // Only decoding tells: back to the first packet.
        FormatContextPtr reopened;
        if (seekAtOrBefore(demuxer, facts.stream, firstIndexTimestamp(st)) < 0) {
            if (const HRESULT hr = reopen(reopened); FAILED(hr)) return hr;
            // The caller's guard covers only its own demuxer, so the new one needs its other
            // streams discarded here.
            keepOnlyStream(reopened.get(), facts.stream);
            loop.rebind(reopened.get());
        }
        // reopened is declared outside the block above because loop reads from it until
        // decodedLength returns.
        if (const HRESULT hr = decoder.restart(loop); FAILED(hr)) return hr;
        return decodedLength(decoder, loop, facts.route.frameBytes, facts.frameCount);
    }
    return decodedLength(decoder, loop, facts.route.frameBytes, facts.frameCount);
}

}  // namespace

HRESULT countAudioLength(AVFormatContext* demuxer, const Reopen& reopen, AudioFacts& facts) noexcept
{
    try {
        // Inside the try because saving the flags can throw; its destructor puts them back on
        // every way out, early returns and exceptions included.
        const OtherStreamsDiscarded discarded(demuxer, facts.stream);
        if (facts.route.passThrough) {
            DecodeLoop loop;
            if (const HRESULT hr = loop.attach(demuxer, facts.stream, nullptr, nullptr, DecodeLoop::Refused::Skip);
                FAILED(hr))
                return hr;
            return passThroughLength(*demuxer->streams[facts.stream], loop, facts.route.frameBytes, facts.frameCount);
        }
        return countCompressed(demuxer, reopen, facts);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        // Also reached when reopen is empty and has to be called, since an empty std::function
        // throws.
        return E_FAIL;
    }
}

}  // namespace platform_impl
