// One stream's way from the demuxer to its decoder: the next packet of my stream, send, receive.
// The audio and the video sources both decode through it; decodeOne below is the way of a single
// packet that no demuxer feeds. Every packet goes to a decoder through one of the two.
//
// receive() asks the decoder for a frame; while the decoder answers EAGAIN it reads the next packet
// of the stream (through the bitstream filter when there is one) and sends it. States:
//   - feeding: packets of the stream go to the decoder. A packet the decoder refuses with EAGAIN is
//     kept and sent again once a frame has been taken out: it is never dropped.
//   - flushing: the demuxer has no more packets (the end, or a damaged or truncated tail, which the
//     ffmpeg command also takes for the end): the decoder has been sent the flush and gives out
//     what it still holds.
//   - ended: the decoder answered EOF; receive() answers MS_S_ENDOFSTREAM until restart().
// A packet the decoder refuses for any other reason (broken data) either fails the call (Fail; the
// packet is gone, the next call goes on with the packets after it) or is skipped and counted, as
// the ffmpeg command skips it (Skip). restart() after a demuxer seek returns to feeding, with the
// decoder flushed or replaced.
//
// The loop owns the decoder and the filter; the demuxer belongs to the caller and must outlive it.
// One object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/av/ffmpeg_util.h"
#include "engine/av/palette.h"

namespace platform_impl {

// Whether packet holds its whole chunk: not cut off by the end of the file (the demuxer flags such
// a packet corrupt) and at least minimumBytes long. A decoder given less may leave part of its
// picture unwritten (the raw decoder's palettised and sub-byte formats).
bool wholePacket(const AVPacket& packet, int minimumBytes) noexcept;

// HuffYUV's decoder copies a packet into a buffer of its own in whole 32-bit words and then reads
// the 1 to 3 bytes after the last whole word as that buffer held them from an earlier packet: a
// chunk of another size (cut short or damaged; its encoder writes whole words) would decode to a
// picture that depends on the frame decoded before. Such a packet is widened over its padding,
// which is zeros, to whole words.
void widenToWholeWords(AVPacket& packet, AVCodecID codec) noexcept;

// One packet through decoder where no demuxer feeds it (the side-by-side workers' decoders, a
// decoder the length counter tries a packet on): sends packet (null: the flush), with the colour
// table in force at it when palette is given, and receives the first frame the decoder then gives
// into frame. A packet the decoder refuses with EAGAIN (it still holds frames it has not given
// out) is sent again once those are taken out: they are earlier packets' and are dropped, never the
// packet. S_OK with a frame; S_FALSE when the decoder gives none (it wants more packets, or has
// given out everything after the flush); a negative status when it refuses the packet or fails on
// it. packet stays referenced.
HRESULT decodeOne(AVCodecContext& decoder, AVPacket* packet, AVFrame& frame, DecoderPalette* palette = nullptr) noexcept;
// Takes out and drops every frame decoder gives without another packet: where a decoder gives one
// picture a packet, any more it holds would pass for the next packet's.
void dropHeldFrames(AVCodecContext& decoder) noexcept;


class DecodeLoop {
public:
    enum class Refused { Fail, Skip };
    // Called with every packet of the stream as the demuxer gives it, before the filter.
    using PacketObserver = std::function<void(const AVPacket&)>;

    DecodeLoop() = default;
    DecodeLoop(const DecodeLoop&) = delete;
    DecodeLoop& operator=(const DecodeLoop&) = delete;

    // Binds the loop to stream `stream` of demuxer. decoder may be null for a loop that only reads
    // packets; filter may be null. E_OUTOFMEMORY when the packet cannot be allocated.
    HRESULT attach(AVFormatContext* demuxer, int stream, CodecContextPtr decoder, BsfPtr filter, Refused refused,
                   PacketObserver observer = {}) noexcept;

    // The next packet of the stream, as the demuxer gives it (no filter), into packet (unreferenced
    // first), shown to the observer unless observed is false. S_OK; S_FALSE at the end of the
    // packets; E_OUTOFMEMORY.
    HRESULT readPacket(AVPacket* packet, bool observed = true) noexcept;

    // The next decoded frame, into frame. S_OK; MS_S_ENDOFSTREAM when the decoder is drained; a
    // negative status when decoding fails (see Refused).
    HRESULT receive(AVFrame* frame) noexcept;

    // After the demuxer has been repositioned: flushes the decoder and the filter (or replaces the
    // decoder by fresh, when given), forgets a kept packet and the end.
    void restart(CodecContextPtr fresh = {}) noexcept;
    // Decodes with fresh from the next packet on and hands back the decoder it replaces (null when
    // there was none), as it stands. Right after a demuxer seek, restart() next; otherwise only
    // where the old decoder holds no picture back (an intra codec without frame threads), since
    // what it holds is lost with it.
    CodecContextPtr exchangeDecoder(CodecContextPtr fresh) noexcept;
    // The flush has been sent: the decoder gives out what it still holds, and nothing more.
    bool flushing() const noexcept { return flushing_; }
    // A packet the decoder refused with EAGAIN waits to be sent.
    bool holding() const noexcept { return held_; }
    // The stream's colour tables (kept by the caller while the loop lives): the first packet after
    // every restart() and exchangeDecoder(), and every packet where the table in force changes,
    // take the one in force at them to the decoder (DecoderPalette).
    void setPalettes(const PaletteTimeline* palettes) noexcept { palette_.follow(palettes); }
    // After a seek (and restart()): the landing chunk's place by the demuxer's index, its file
    // position and number. The AVI demuxer counts an empty chunk of the stream that stands between
    // the other streams' seek positions and the landing once more (its packets then carry numbers
    // one too high); the packets from the landing on carry the index's numbers, as when the file
    // is read from its start.
    void expectLanding(std::int64_t position, std::int64_t chunk) noexcept
    {
        landingPosition_ = position;
        landingChunk_ = chunk;
    }
    // From now on a packet cut off by the end of the file is the end of the packets, and one
    // shorter than minimumBytes is refused before the decoder sees it (wholePacket).
    void requireWholePackets(int minimumBytes) noexcept
    {
        wholeOnly_ = true;
        minimumBytes_ = minimumBytes;
    }
    // Points the loop at another demuxer (one opened afresh), then restarts.
    void rebind(AVFormatContext* demuxer, CodecContextPtr fresh = {}) noexcept;

    AVCodecContext* decoder() const noexcept { return decoder_.get(); }
    // Packets skipped since attach (Refused::Skip).
    std::int64_t refusedPackets() const noexcept { return refusedPackets_; }

private:
    HRESULT sendNext() noexcept;
    // Puts the packet's numbers right after a landing (expectLanding).
    void renumber(AVPacket* packet) noexcept;
    // Fills pending_ with the next packet for the decoder, or sets flushing_.
    HRESULT nextForDecoder() noexcept;
    // A decoder refusal: counted when skipped, else its status.
    HRESULT refusal(int error) noexcept;

    AVFormatContext* demuxer_ = nullptr;
    int stream_ = -1;
    CodecContextPtr decoder_;
    BsfPtr filter_;
    PacketPtr pending_;        // the packet for the decoder (kept while it answers EAGAIN)
    bool held_ = false;        // pending_ (or the flush) was refused with EAGAIN and waits to be sent
    bool demuxEnded_ = false;  // the demuxer has no more packets
    bool flushing_ = false;    // the flush is (being) sent
    Refused refused_ = Refused::Fail;
    PacketObserver observer_;
    std::int64_t refusedPackets_ = 0;
    DecoderPalette palette_;
    std::int64_t landingPosition_ = -1, landingChunk_ = 0;  // expectLanding's, until the landing is read
    std::int64_t renumber_ = 0;  // added to the packets' numbers since the landing
    bool wholeOnly_ = false;
    int minimumBytes_ = 0;
};

}  // namespace platform_impl
