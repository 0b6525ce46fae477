#include "audio_length.h"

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
    frames = bytes / frameBytes;
    return FAILED(hr) ? hr : S_OK;
}

namespace {

// The sample frames of a packet of whole MPEG audio frames of the stream's format, or -1.
std::int64_t mpegAudioFrames(const AVPacket& packet, const AVCodecParameters& par) noexcept
{
    std::int64_t frames = 0;
    const std::uint8_t* data = packet.data;
    std::size_t left = packet.size > 0 ? static_cast<std::size_t>(packet.size) : 0;
    if (left == 0) return -1;  // an empty packet would be taken for the end by the decoder
    while (left > 0) {
        MpegAudioFrame frame;
        if (!readMpegAudioHeader(data, left, frame) || frame.sampleRate != par.sample_rate ||
            frame.channels != par.ch_layout.nb_channels || static_cast<std::size_t>(frame.bytes) > left)
            return -1;
        frames += frame.sampleFrames;
        data += frame.bytes;
        left -= static_cast<std::size_t>(frame.bytes);
    }
    return frames;
}

}  // namespace

bool packetsMayTellLength(const AVCodecParameters& par) noexcept { return par.codec_id == AV_CODEC_ID_MP3; }

HRESULT packetLength(const AVStream& stream, DecodeLoop& loop, std::int64_t& frames, bool& known) noexcept
{
    known = false;
    frames = 0;
    if (!packetsMayTellLength(*stream.codecpar)) return S_OK;
    PacketPtr packet(av_packet_alloc());
    if (!packet) return E_OUTOFMEMORY;
    HRESULT hr;
    while ((hr = loop.readPacket(packet.get())) == S_OK) {
        const std::int64_t inPacket = mpegAudioFrames(*packet, *stream.codecpar);
        if (inPacket < 0) return S_OK;
        frames += inPacket;
    }
    if (FAILED(hr)) return hr;
    known = true;
    return S_OK;
}

HRESULT decodedLength(DecodeLoop& loop, std::int64_t& frames) noexcept
{
    FramePtr frame(av_frame_alloc());
    if (!frame) return E_OUTOFMEMORY;
    frames = 0;
    HRESULT hr;
    while ((hr = loop.receive(frame.get())) == S_OK) {
        frames += frame->nb_samples;
        av_frame_unref(frame.get());
    }
    // A decoder that fails for good ends the stream there, for the length as for reading.
    return hr == E_OUTOFMEMORY ? hr : S_OK;
}

}  // namespace platform_impl
