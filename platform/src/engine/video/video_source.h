// The primary video stream of one AVI file, decoded frame-exactly with FFmpeg.
//
// Frame n is the picture on display at n x the stream's exact frame duration (scale/rate, the
// demuxer's time base, in which a packet's dts is its chunk index). Decoded pictures are numbered
// by best_effort_timestamp - has_b_frames (the previous number + 1 for pictures drained without
// one), never by counting packets: that holds for B-frame codecs and for frame threading. A gap in
// the numbers is a dropped (empty) chunk and shows the picture before it; slots before the first
// picture show the first one. Where the packets end before the last chunk the keyframe table
// knows to hold data (the file cut short since it was learned), the frames past the last picture
// are refused instead: nothing tells which of them were empty.
//
// render(n) keeps the picture it delivered and the one decoded beyond it (DecodeState), and every
// picture decoded since the last seek that is known to be whole goes to the frame cache
// (FrameCache, dropped with the source):
//   - n already covered (the same index, or a dropped slot after it), or in the cache: no decoding;
//   - n ahead and no keyframe beyond what has been fed: decode forward (consecutive frames never
//     seek);
//   - otherwise seek: BACKWARD to the last keyframe chunk at or before n, flush the decoder,
//     decode forward; when the first picture is already past n the landing point is unknown, so
//     seek again before the landing chunk. On the way, H.264 and MPEG-4 video decode without
//     the pictures nothing references (AVDISCARD_NONREF) up to n's neighbourhood, the frames
//     before n the frame cache keeps: as many as it holds after a step back, kJumpNeighbourhood
//     after a jump. A skipped picture shifts which picture comes out at the packets after it, and
//     a number follows the packet that lets a picture out, so numbers hold again only
//     has_b_frames chunks past the last skipped one: only the pictures numbered from the
//     neighbourhood on are cached or delivered; should n's picture come out before it (dropped
//     chunks before n), the run is decoded again whole. When the stream ends short of n after a seek whose
//     decoder dropped pictures (references before an open-GOP I-frame), seek further back too.
//     The keyframe table is built once per file (FrameTable, in the file's facts).
// What the source knows about its stream comes from the file's facts (FileFacts), learned once
// for every graph of the file; the source takes a demuxer from them when it first seeks, so a
// source that is never asked for a frame (a probe) reads nothing, and gives it back when it goes.
// The decoder is opened when the first frame is asked for, by kind (each opened once, then kept):
// frame threads for codecs with inter pictures (8 up to 2048 x 1088, one per core above), whose
// seeks decode runs from a keyframe; for intra codecs a low-latency decoder (slice threads where
// the codec has them, else one thread) after a seek, since a frame-thread pipeline costs more to
// fill than the one picture a jump needs, and frame threads again once kPlayRun consecutive frames
// have been asked for (the decoders change between two packets: intra pictures need nothing from
// before).
// While frames are asked for in order, a worker decodes the next kAheadDepth frames ahead into a
// queue (DecodeAhead); any other request stops it first, so the decoding state has one user at a
// time. Intra codecs whose decoders give one picture a packet decode ahead on several workers side
// by side instead, each with a one-thread decoder of its own (IntraAhead), and never switch to
// frame threads; the packets those workers read are past the pictures the source knows, so after
// such a run the next frame not covered seeks.
// A source asked for nothing for kRestAfterMs frees its decoders and its side-by-side workers on
// the decode-ahead worker (the next request seeks), so that files open but unused hold little more
// than their surfaces; sooner when other files need the room (DecodeAhead).
// MPEG-4 video always goes through mpeg4_unpack_bframes, which makes packed and unpacked
// bitstreams alike. A palettized stream's colour table in force at a packet (the format block's,
// or a later change's) goes to the decoder after every seek and decoder change, and wherever it
// changes (PaletteTimeline). At the end of the packets the decoder is drained
// of its last pictures. Packets reach the decoder through the DecodeLoop shared with the audio
// source; the decoders take their picture buffers from a PicturePool.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/video/ahead/decode_ahead.h"
#include "engine/av/decode_loop.h"
#include "engine/video/decode_state.h"
#include "engine/av/ffmpeg_util.h"
#include "engine/file/file_facts.h"
#include "engine/video/frame_cache.h"
#include "engine/convert/frame_converter.h"
#include "engine/video/frame_table.h"
#include "engine/video/ahead/intra_ahead.h"
#include "engine/video/picture_pool.h"
#include "process/source_count.h"

namespace platform_impl {

class VideoSource {
public:
    // VFW_E_NOT_CONNECTED when the file has no video stream FFmpeg has a decoder for; E_OUTOFMEMORY;
    // VFW_E_INVALID_FILE_FORMAT when the container cannot be read. The decoder itself is opened by
    // the first render(), which answers its failure.
    static HRESULT open(const std::string& utf8Path, std::unique_ptr<VideoSource>& out) noexcept;
    // The first render() answers a failure to open the demuxer (E_FAIL when the file could not be
    // held open and has been replaced since).

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    std::int64_t frameCount() const noexcept { return table_->frameCount(); }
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
    // when decoding fails (the next call goes on from there), HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)
    // when the file no longer holds n's data (cut short while open). swap, when given, may put a picture
    // decoded ahead in the place of the storage dst is the whole of, instead of a copy.
    HRESULT render(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch,
                   const IntraAhead::SwapRows& swap = {}) noexcept;

    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

private:
    VideoSource();
    void noteRequest(std::int64_t n) noexcept;
    HRESULT deliver(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, const IntraAhead::SwapRows& swap) noexcept;
    // At rest (on the worker): frees the decoders and what they hold.
    void releaseDecoding() noexcept;
    // After a failed request.
    void forgetAfterFailure() noexcept;
    // Decodes frame n (playing: it follows a run of requests in order) and converts it into dst.
    HRESULT decodeInto(std::int64_t n, bool playing, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept;
    HRESULT pictureFor(std::int64_t n, bool playing) noexcept;
    bool covers(std::int64_t n) const noexcept;
    bool needsSeek(std::int64_t n) const noexcept;
    DecoderKind seekDecoderKind() const noexcept;
    bool playsOnWithFrameThreads(bool playing) const noexcept;
    // Seeks for n, first to the keyframe at or before chunk target, decoding with kind.
    HRESULT seekTo(std::int64_t n, std::int64_t target, DecoderKind kind) noexcept;
    // The frames before a seek's target to decode whole (the frame cache's share), when the
    // request for n follows the one for previous.
    std::int64_t neighbourhoodFor(std::int64_t n, std::int64_t previous) const noexcept;
    // Has the run just started at keyframe skip the non-reference pictures that lie before n's
    // neighbourhood.
    void planSkipping(std::int64_t n, std::int64_t keyframe) noexcept;
    bool picturesLost() const noexcept;
    bool endedShortAfterLoss(std::int64_t n) const noexcept;
    // The packets ended before the stream's last chunk with data: the file has lost its tail.
    bool endedEarly() const noexcept;
    HRESULT seekDemuxer(std::int64_t chunk, DecoderKind kind) noexcept;
    // Takes the demuxer from the file's facts the first time.
    HRESULT ensureDemuxer() noexcept;
    // Puts a decoder of kind into the loop: the one kept aside, or a new one.
    HRESULT useDecoder(DecoderKind kind) noexcept;
    // A decoder of kind, or with one thread (a worker's) when threads is 1; with fewer threads
    // where not all of them can start.
    HRESULT openDecoder(DecoderKind kind, CodecContextPtr& out, int threads = 0) noexcept;
    void startAhead(std::int64_t from, std::ptrdiff_t pitch) noexcept;
    bool intraAheadCanStart(std::int64_t from) const noexcept;
    void shapeIntraAhead() noexcept;
    // A picture the side-by-side workers delivered, as decodeNext would have given it.
    void passedAhead(IntraAhead::Passed& passed) noexcept;
    HRESULT decodeForwardTo(std::int64_t n) noexcept;
    HRESULT decodeNext(FramePtr& frame, std::int64_t& index) noexcept;
    // Gives a picture just decoded to the frame cache when it is known to be whole.
    void keep(const AVFrame& frame, std::int64_t index) noexcept;
    // Keeps where the packets read since the last seek came from.
    void notePacket(const AVPacket& packet) noexcept;
    std::int64_t numberOf(const AVFrame& frame) noexcept;

    SourceCount count_;     // first: counts down once everything below is freed
    std::shared_ptr<FileFacts> file_;  // first: table_ lies in it, format_ goes back to it
    PicturePool pictures_;  // before the decoders below, which take their buffers from it
    DemuxerLease format_;  // from the first seek on, back to the file's facts with the source
    DecodeLoop loop_;  // owns the decoder in use and, for MPEG-4 video, the unpacking filter
    CodecContextPtr spare_;  // the decoder of the other kind, kept for the next switch
    DecoderKind spareKind_ = DecoderKind::none;
    const AVCodec* codec_ = nullptr;
    bool intra_ = false;  // every picture decodes on its own
    bool sideBySide_ = false;  // and decodes ahead on several decoders (IntraAhead)
    bool skipsNonReference_ = false;  // seeks may decode without the non-reference pictures
    // What a decoded picture holds (0: none decoded yet), and the neighbourhood of a seek for the
    // latest request: noted with each request, while the worker may still be decoding.
    std::atomic<std::size_t> pictureBytes_{0};
    std::atomic<std::int64_t> neighbourhood_{0};
    const FrameTable* table_ = nullptr;
    FrameConverter converter_;
    FrameCache cache_;
    int stream_ = -1;
    int width_ = 0, height_ = 0;
    AVRational timeBase_{1, 25};
    DecodeState state_;
    std::int64_t lastRequest_ = -1;
    std::int64_t requestsInARow_ = 0;  // requests each for the frame after the one before
    DecodeAhead ahead_;  // last: these stop before anything they decode with goes
    IntraAhead intraAhead_;
};

}  // namespace platform_impl
