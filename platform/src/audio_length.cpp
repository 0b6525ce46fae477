/*
 * Finds how many sample frames an audio stream will deliver without keeping its audio.
 * Pass-through streams are counted from the container or from packet bytes, MP3 and AC-3 from the
 * frame headers inside their packets, and decoded streams by a full decoding pass. The passes that
 * read take the rest of the stream from the caller's DecodeLoop, so it has to stand at the start
 * before each of them.
 */
#include "audio_length.h"

#include <new>
#include <vector>

#include "ac3_frames.h"
#include "mpeg_audio_frames.h"
#include "platform/amstream.h"

namespace platform_impl {

HRESULT passThroughLength(const AVStream& stream, DecodeLoop& loop, std::uint32_t frameBytes, std::int64_t& frames) noexcept
{
    if (stream.nb_frames > 0) {
        frames = stream.nb_frames;
        return S_OK;
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet) return E_OUTOFMEMORY;
    std::int64_t bytes = 0;
    HRESULT hr;
    while ((hr = loop.readPacket(packet.get())) == S_OK) bytes += packet->size;
    // The division drops an incomplete frame at the end: with 4-byte frames, 4099 bytes count as
    // 1024 frames.
    frames = bytes / frameBytes;
    return FAILED(hr) ? hr : S_OK;
}

namespace {

// A frame's header as the decoder reads it: false where it would not take one there.
bool readHeader(AVCodecID codec, const std::uint8_t* data, std::size_t size, int& bytes, int& sampleFrames,
                int& sampleRate, int& channels) noexcept
{
    if (codec == AV_CODEC_ID_MP3) {
        MpegAudioFrame frame;
        if (!readMpegAudioHeader(data, size, frame)) return false;
        bytes = frame.bytes, sampleFrames = frame.sampleFrames, sampleRate = frame.sampleRate, channels = frame.channels;
        return true;
    }
    Ac3Frame frame;
    if (!readAc3Header(data, size, frame)) return false;
    bytes = frame.bytes, sampleFrames = Ac3Frame::kSampleFrames, sampleRate = frame.sampleRate, channels = frame.channels;
    return true;
}

// The sample frames of a packet of whole frames of the stream's format, or -1.
std::int64_t packetFrames(const AVPacket& packet, const AVCodecParameters& par) noexcept
{
    std::int64_t frames = 0;
    const std::uint8_t* data = packet.data;
    std::size_t left = packet.size > 0 ? static_cast<std::size_t>(packet.size) : 0;
    if (left == 0) return -1;  // an empty packet would be taken for the end by the decoder
    while (left > 0) {
        int bytes = 0, sampleFrames = 0, sampleRate = 0, channels = 0;
        // The headers must match the stream's rate and channels and each frame must lie whole in
        // the packet, or the sum would not be in the stream's own sample frames. A length of zero
        // or less is refused too, since the loop would not advance.
        if (!readHeader(par.codec_id, data, left, bytes, sampleFrames, sampleRate, channels) ||
            sampleRate != par.sample_rate || channels != par.ch_layout.nb_channels || bytes <= 0 ||
            static_cast<std::size_t>(bytes) > left)
            return -1;
        frames += sampleFrames;
        data += bytes;
        left -= static_cast<std::size_t>(bytes);
    }
    return frames;
}

}  // namespace

bool packetsMayTellLength(const AVCodecParameters& par) noexcept
{
    return par.codec_id == AV_CODEC_ID_MP3 || par.codec_id == AV_CODEC_ID_AC3;
}

HRESULT packetLength(const AVStream& stream, DecodeLoop& loop, std::int64_t& frames, bool& known) noexcept
{
    known = false;
    frames = 0;
    if (!packetsMayTellLength(*stream.codecpar)) return S_OK;
    PacketPtr packet(av_packet_alloc());
    if (!packet) return E_OUTOFMEMORY;
    HRESULT hr;
    while ((hr = loop.readPacket(packet.get())) == S_OK) {
        const std::int64_t inPacket = packetFrames(*packet, *stream.codecpar);
        // Not an error: known stays false, and frames holds a partial sum the caller must not use.
        if (inPacket < 0) return S_OK;
        frames += inPacket;
    }
    if (FAILED(hr)) return hr;
    known = true;
    return S_OK;
}

// Counts what the decoder really gives out. The buffer is emptied after each round, so bytes are
// counted once and memory stays at one round's output.
HRESULT decodedLength(AudioDecoder& decoder, DecodeLoop& loop, std::uint32_t frameBytes, std::int64_t& frames) noexcept
{
    frames = 0;
    HRESULT hr = S_OK;
    try {
        std::vector<std::uint8_t> samples;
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
