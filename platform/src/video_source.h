// The primary video stream of one AVI file, decoded frame-exactly with FFmpeg.
//
// Frame n is the picture on display at n x the stream's exact frame duration (scale/rate, the
// demuxer's time base, in which a packet's dts is its chunk index). Decoded pictures are numbered
// by best_effort_timestamp - has_b_frames (the previous number + 1 for pictures drained without
// one), never by counting packets: that holds for B-frame codecs and for frame threading. A gap in
// the numbers is a dropped (empty) chunk and shows the picture before it; slots before the first
// picture show the first one.
//
// render(n) keeps the picture it delivered and the one decoded beyond it (DecodeState), and every
// picture decoded since the last seek that is known to be whole goes to the frame cache
// (FrameCache, dropped with the source):
//   - n already covered (the same index, or a dropped slot after it), or in the cache: no decoding;
//   - n ahead and no keyframe beyond what has been fed: decode forward (consecutive frames never
//     seek);
//   - otherwise seek: BACKWARD to the last keyframe chunk at or before n, flush the decoder,
//     decode forward; when the first picture is already past n the landing point is unknown, so
//     seek again before the landing chunk. When the stream ends short of n after a seek whose
//     decoder dropped pictures (references before an open-GOP I-frame), seek further back too.
//     The keyframe table is built once (FrameTable).
// The decoder is opened when the first frame is asked for, by kind (each opened once, then kept):
// frame threads for codecs with inter pictures, whose seeks decode runs from a keyframe; for intra
// codecs a low-latency decoder (slice threads where the codec has them, else one thread) after a
// seek, since a frame-thread pipeline costs more to fill than the one picture a jump needs, and
// frame threads again once kPlayRun consecutive frames have been asked for (the decoders change
// between two packets: intra pictures need nothing from before).
// While frames are asked for in order, a worker decodes the next kAheadDepth frames ahead into a
// queue (DecodeAhead); any other request stops it first, so the decoding state has one user at a
// time. A source asked for nothing for kRestAfterMs frees its decoders on that worker (the next
// request seeks), so that files open but unused hold little more than their surfaces.
// MPEG-4 Part 2 always goes through mpeg4_unpack_bframes, which makes packed and unpacked
// bitstreams alike. A palettized stream's colour table (from its format block) goes to the decoder
// after every seek and decoder change (Palette). At the end of the packets the decoder is drained
// of its last pictures. Packets reach the decoder through the DecodeLoop shared with the audio
// source; the decoders take their picture buffers from a PicturePool.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "decode_ahead.h"
#include "decode_loop.h"
#include "decode_state.h"
#include "ffmpeg_util.h"
#include "frame_cache.h"
#include "frame_converter.h"
#include "frame_table.h"
#include "picture_pool.h"
#include "source_count.h"

namespace platform_impl {

class VideoSource {
public:
    // VFW_E_NOT_CONNECTED when the file has no video stream FFmpeg has a decoder for; E_OUTOFMEMORY;
    // VFW_E_INVALID_FILE_FORMAT when the container cannot be read. The decoder itself is opened by
    // the first render(), which answers its failure.
    static HRESULT open(const std::string& utf8Path, std::unique_ptr<VideoSource>& out) noexcept;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    std::int64_t frameCount() const noexcept { return table_.frameCount(); }
    // 10^7 x scale / rate, rounded to nearest.
    REFERENCE_TIME avgTimePerFrame() const noexcept;
    // frameCount() x the exact frame duration, in 100 ns.
    REFERENCE_TIME duration() const noexcept;
    // The start of frame n as the platform reports it in sample times: n x the exact frame
    // duration (10^7 x scale / rate), truncated to 100 ns.
    REFERENCE_TIME frameStart(std::int64_t n) const noexcept;
    // The frame on display at t (>= 0): the n whose exact interval [n x duration,
    // (n + 1) x duration) holds t. Where n x duration has a fraction, t = frameStart(n) still
    // lies in frame n - 1 (measured under Wine: Seek(333 333) at 30 fps gives frame 0). Not
    // clamped to the stream.
    std::int64_t frameAt(REFERENCE_TIME t) const noexcept;
    // Decodes frame n (0 <= n < frameCount()) and writes it as width() x height() BGR24 rows,
    // pitch bytes apart, into dst. MS_S_ENDOFSTREAM for n outside the stream; a negative status
    // when decoding fails (the next call goes on from there).
    HRESULT render(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept;

    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

private:
    VideoSource();
    void noteRequest(std::int64_t n) noexcept;
    HRESULT deliver(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept;
    // At rest (on the worker): frees the decoders and what they hold.
    void releaseDecoding() noexcept;
    // Decodes frame n (playing: it follows a run of requests in order) and converts it into dst.
    HRESULT decodeInto(std::int64_t n, bool playing, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept;
    HRESULT pictureFor(std::int64_t n, bool playing) noexcept;
    bool covers(std::int64_t n) const noexcept;
    bool needsSeek(std::int64_t n) const noexcept;
    DecoderKind seekDecoderKind() const noexcept;
    bool playsOnWithFrameThreads(bool playing) const noexcept;
    // Seeks for n, first to the keyframe at or before chunk target, decoding with kind.
    HRESULT seekTo(std::int64_t n, std::int64_t target, DecoderKind kind) noexcept;
    bool picturesLost() const noexcept;
    bool endedShortAfterLoss(std::int64_t n) const noexcept;
    HRESULT seekDemuxer(std::int64_t chunk, DecoderKind kind) noexcept;
    // Puts a decoder of kind into the loop: the one kept aside, or a new one.
    HRESULT useDecoder(DecoderKind kind) noexcept;
    HRESULT openDecoder(DecoderKind kind, CodecContextPtr& out) noexcept;
    HRESULT decodeForwardTo(std::int64_t n) noexcept;
    HRESULT decodeNext(FramePtr& frame, std::int64_t& index) noexcept;
    // Gives a picture just decoded to the frame cache when it is known to be whole.
    void keep(const AVFrame& frame, std::int64_t index) noexcept;
    // Keeps where the packets read since the last seek came from.
    void notePacket(const AVPacket& packet) noexcept;
    std::int64_t numberOf(const AVFrame& frame) noexcept;

    SourceCount count_;     // first: counts down once everything below is freed
    PicturePool pictures_;  // the decoders below take their buffers from it
    FormatContextPtr format_;
    DecodeLoop loop_;  // owns the decoder in use and, for MPEG-4 Part 2, the unpacking filter
    CodecContextPtr spare_;  // the decoder of the other kind, kept for the next switch
    DecoderKind spareKind_ = DecoderKind::none;
    const AVCodec* codec_ = nullptr;
    bool intra_ = false;  // every picture decodes on its own
    FrameTable table_;
    FrameConverter converter_;
    FrameCache cache_;
    int stream_ = -1;
    int width_ = 0, height_ = 0;
    AVRational timeBase_{1, 25};
    DecodeState state_;
    std::int64_t lastRequest_ = -1;
    std::int64_t requestsInARow_ = 0;  // requests each for the frame after the one before
    DecodeAhead ahead_;  // last: it stops before anything it decodes with goes
};

}  // namespace platform_impl
