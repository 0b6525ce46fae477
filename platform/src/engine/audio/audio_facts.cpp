/*
 * Picks the audio stream to deliver, the way it is delivered and its length, and stores them as
 * the file's audio facts. audioFacts() passes learnAudio to the file, which runs it for the audio
 * part. The learner chooses the stream first because the route and the count both depend on it,
 * then finds a demuxer standing at the stream's start, and hands the facts out only after the
 * count succeeds, so a failure at any step leaves out unset.
 */
#include "engine/audio/audio_facts.h"

#include <new>

#include "engine/audio/audio_length_count.h"

namespace platform_impl {

HRESULT chooseAudioStream(const StreamInfo& info, AudioFacts& out) noexcept
{
    for (int i = 0; i < info.streamCount(); ++i) {
        const AVCodecParameters& par = info.parameters(i);
        // Zero channels would make the frame size 0, and AudioSource divides by both the frame
        // size and the rate.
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

HRESULT learnAudio(FileFacts::Learning& file, std::unique_ptr<StreamFacts>& out) noexcept
{
    if (const HRESULT hr = file.searchStatus(); FAILED(hr)) return hr;
    std::unique_ptr<AudioFacts> facts(new (std::nothrow) AudioFacts);
    if (!facts) return E_OUTOFMEMORY;
    if (const HRESULT hr = chooseAudioStream(file.info(), *facts); FAILED(hr)) return hr;
    const int stream = facts->stream;
    try {
        facts->route = chooseAudioRoute(file.source(), stream, file.info().parameters(stream));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // The length is counted from the stream's first packet on (or from the index).
    FormatContextPtr own;
    bool moved = false;
    AVFormatContext* demuxer = file.parked(moved);
    // A parked demuxer that was moved is used only if it can go back to the stream's first index
    // entry; otherwise a reader is opened below.
    if (demuxer != nullptr && moved && seekAtOrBefore(demuxer, stream, firstIndexTimestamp(demuxer->streams[stream])) < 0)
        demuxer = nullptr;
    if (demuxer == nullptr) {
        if (const HRESULT hr = file.openReader(stream, own); FAILED(hr)) return hr;
        demuxer = own.get();
    } else {
        // Counting reads packets, so the parked demuxer will no longer stand where it did, even
        // when the count fails.
        file.movedParked();
    }
    const Reopen reopen = [&file, stream](FormatContextPtr& again) { return file.openReader(stream, again); };
    if (const HRESULT hr = countAudioLength(demuxer, reopen, *facts); FAILED(hr)) return hr;
    out = std::move(facts);
    return S_OK;
}

}  // namespace

HRESULT audioFacts(FileFacts& file, const AudioFacts*& out) noexcept
{
    return file.facts(FileFacts::Part::audio, learnAudio, out);
}

}  // namespace platform_impl
