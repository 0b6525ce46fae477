/*
 * Counts the sample frames a stream will deliver, by the route already chosen in the facts. A
 * pass-through stream is measured through a loop that has no decoder; any other goes to
 * countCompressed, which first asks the packets where the codec parameters allow it and otherwise
 * decodes to the end. A guard object changes the discard flags for the count and puts them back on
 * every way out.
 */
#include "engine/audio/audio_length_count.h"

#include <new>
#include <vector>

#include "engine/audio/audio_decoder.h"
#include "engine/audio/length/audio_length.h"
#include "engine/av/decode_loop.h"

namespace platform_impl {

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
    // Reading can add streams to a demuxer, and those have no saved flag, so the loop stops at
    // whichever count is smaller.
    ~OtherStreamsDiscarded()
    {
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
        // This returns for a failure and for a known length alike; going on means the loop may
        // have read packets and the stream must be rewound before decoding.
        if (const HRESULT hr = packetLength(*st, loop, facts.frameCount, known); FAILED(hr) || known) return hr;
        // Only decoding tells: back to the first packet.
        FormatContextPtr reopened;
        if (seekAtOrBefore(demuxer, facts.stream, firstIndexTimestamp(st)) < 0) {
            if (const HRESULT hr = reopen(reopened); FAILED(hr)) return hr;
            // The guard in countAudioLength() changed only the first demuxer, so the new one needs
            // its other streams discarded here.
            keepOnlyStream(reopened.get(), facts.stream);
            loop.rebind(reopened.get());
        }
        // The restart follows the seek or rebind, so that the fresh decoder gets the first packet
        // as its first input.
        if (const HRESULT hr = decoder.restart(loop); FAILED(hr)) return hr;
        return decodedLength(decoder, loop, facts.route.frameBytes, facts.frameCount);
    }
    return decodedLength(decoder, loop, facts.route.frameBytes, facts.frameCount);
}

}  // namespace

HRESULT countAudioLength(AVFormatContext* demuxer, const Reopen& reopen, AudioFacts& facts) noexcept
{
    try {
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
        return E_FAIL;
    }
}

}  // namespace platform_impl
