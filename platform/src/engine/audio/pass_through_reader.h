// The packets of a PCM or IEEE-float stream, whose bytes are the file's samples: handed on
// unchanged, and positioned by the packets' sample timestamps.
#pragma once

#include <cstdint>

#include "engine/audio/sample_bytes.h"
#include "engine/av/decode_loop.h"

namespace platform_impl {

class PassThroughReader {
public:
    void open(AVStream& stream, int sampleRate) noexcept;
    // Appends the next packet's bytes to out. S_OK; S_FALSE at the end of the stream;
    // E_OUTOFMEMORY. May throw std::bad_alloc.
    HRESULT readNext(DecodeLoop& loop, SampleBytes& out);
    // Seeks to the packet holding sample frame `frame` (or one before it) and appends that packet's
    // bytes to out; landing = the packet's first sample frame, or -1 when the seek failed or the
    // landing point is unknown (out is then untouched). May throw std::bad_alloc.
    void seek(AVFormatContext* demuxer, int stream, DecodeLoop& loop, std::int64_t frame, SampleBytes& out,
              std::int64_t& landing);

private:
    AVRational timeBase_{1, 1};
    AVRational perSample_{1, 1};
    std::int64_t origin_ = 0;  // sample frame of the stream's first packet, by its timestamp
    PacketPtr packet_{av_packet_alloc()};
};

}  // namespace platform_impl
