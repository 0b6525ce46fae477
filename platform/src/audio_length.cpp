#include "audio_length.h"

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
