// The video source behind its contract (video_source.h): its state, and its methods by job, each
// job in a file of its own:
//   video_source.cpp           the contract, the set-up at open and the stream's times;
//   video_source_request.cpp   the request path: what is at hand, decoding ahead, rest, failure;
//   video_source_seek.cpp      the seek: where it lands and what it decides there;
//   video_source_decoders.cpp  the decoders: their kind and thread count, opening, switching, release;
//   video_source_pictures.cpp  the pictures a run gives out: their numbers, the frame cache;
//   video_source_step_back.cpp a walk backward: served from the frame cache, filled behind it.
//
// What the source knows about its stream comes from the file's facts (FileFacts), learned once
// for every graph of the file; the source takes a demuxer from them when it first seeks, so a
// source that is never asked for a frame (a probe) reads nothing, and gives it back when it goes.
// Packets reach the decoder through the DecodeLoop shared with the audio source, which drains it
// of its last pictures at the end of the packets; the decoders take their picture buffers from a
// PicturePool. Where the decoding stands is one DecodeState, read and changed by the request
// path, the seek and the decoder policy alike.
//
// Threading: the source's owner calls render(). The decode-ahead workers call pictureAhead(),
// fillOne(), converter_ and releaseDecoding() on its behalf, and the side-by-side workers read
// packets through loop_ (and seek the demuxer, seekPackets(), in a backward run); the owner stops
// them before it decodes or reads for itself (DecodeAhead, IntraAhead).
// pictureBytes_, neighbourhood_ and fillFailed_ are the only fields one side writes while the
// other runs; fillFrom_ is set before a fill starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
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
#include "engine/video/video_source.h"
#include "process/source_count.h"

namespace platform_impl {

// A frame whose data the file no longer holds: its packets ended before the last chunk with data
// (cut short while open). No other picture may stand in for it.
constexpr HRESULT kDataGone = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);

class VideoSource::Impl {
public:
    // video_source.cpp
    static HRESULT open(const std::string& utf8Path, std::unique_ptr<Impl>& out) noexcept;
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    std::int64_t frameCount() const noexcept { return table_->frameCount(); }
    REFERENCE_TIME avgTimePerFrame() const noexcept;
    REFERENCE_TIME duration() const noexcept;
    REFERENCE_TIME frameStart(std::int64_t n) const noexcept;
    std::int64_t frameAt(REFERENCE_TIME t) const noexcept;

    // video_source_request.cpp
    HRESULT render(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, const SwapRows& swap) noexcept;

    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

private:
    // video_source.cpp
    Impl();
    void shapeIntraAhead() noexcept;

    // video_source_request.cpp
    void noteRequest(std::int64_t n) noexcept;
    HRESULT deliver(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, const SwapRows& swap) noexcept;
    // After a failed request.
    void forgetAfterFailure() noexcept;
    // Decodes frame n (playing: it follows a run of requests in order) and converts it into dst.
    HRESULT decodeInto(std::int64_t n, bool playing, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept;
    // The decode-ahead's part of it: a reference to the picture of frame n in a play, to convert.
    HRESULT pictureAhead(std::int64_t n, FramePtr& picture) noexcept;
    // Seeks decode the neighbourhood frames before n whole.
    HRESULT pictureFor(std::int64_t n, bool playing, std::int64_t neighbourhood) noexcept;
    bool covers(std::int64_t n) const noexcept;
    bool needsSeek(std::int64_t n) const noexcept;
    void startAhead(std::int64_t from, std::ptrdiff_t pitch) noexcept;
    bool intraAheadCanStart(std::int64_t from) const noexcept;
    // The side-by-side workers' part of a request: true when they delivered n (status: how).
    bool takeIntra(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, const IntraAhead::SwapRows& swap,
                   HRESULT& status) noexcept;
    // Has the side-by-side workers decode the frames from `from` down (a run of steps back).
    bool startBehind(std::int64_t from, std::ptrdiff_t pitch) noexcept;
    std::int64_t requestNeighbourhood() const noexcept { return neighbourhood_.load(std::memory_order_relaxed); }
    // A picture the side-by-side workers delivered, as decodeNext would have given it.
    void passedAhead(IntraAhead::Passed& passed) noexcept;

    // video_source_step_back.cpp
    // Frame n of a walk backward from the frame cache (once the fill on its way to n has passed it),
    // without the decoding state; S_FALSE when the cache does not hold it.
    HRESULT stepBackFromCache(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept;
    // Has the worker decode the GOP before the stretch the cache holds below n, when the cache has
    // room for it beside the stretch. With the worker stopped or filling.
    void fillBehind(std::int64_t n) noexcept;
    // The first frame of that GOP's fill, when it fits beside the frames from stretch to n.
    std::optional<std::int64_t> fillFitsBefore(std::int64_t stretch, std::int64_t n, std::int64_t fits) const noexcept;
    // The first frame of the stretch up to n the cache holds, at most limit frames back; each
    // found counts as a use, so that the frames still to come are kept before those served.
    std::int64_t cachedStretchFrom(std::int64_t n, std::int64_t limit) noexcept;
    // On the worker: frame n of the fill into the cache. A failure keeps nothing of it.
    HRESULT fillOne(std::int64_t n) noexcept;

    // video_source_seek.cpp
    // Seeks for n, first to the keyframe at or before chunk target, decoding with kind.
    // The seek decodes the neighbourhood frames before n whole.
    HRESULT seekTo(std::int64_t n, std::int64_t target, DecoderKind kind, std::int64_t neighbourhood) noexcept;
    // The frames before a seek's target to decode whole (the frame cache's share), when the
    // request for n follows the one for previous.
    std::int64_t neighbourhoodFor(std::int64_t n, std::int64_t previous) const noexcept;
    // The pictures this file's share of the frame cache holds.
    std::int64_t picturesTheCacheHolds() const noexcept;
    // Has the run just started at keyframe skip the non-reference pictures that lie before n's
    // neighbourhood.
    void planSkipping(std::int64_t n, std::int64_t keyframe, std::int64_t neighbourhood) noexcept;
    bool picturesLost() const noexcept;
    bool endedShortAfterLoss(std::int64_t n) const noexcept;
    // The packets ended before the stream's last chunk with data: the file has lost its tail.
    bool endedEarly() const noexcept;
    HRESULT seekDemuxer(std::int64_t chunk, DecoderKind kind) noexcept;
    // The demuxer alone to the keyframe at or before chunk, the loop restarted, for the side-by-side
    // workers' packets (on a worker, while they run).
    HRESULT seekPackets(std::int64_t chunk) noexcept;
    // After the demuxer's seek to chunk: the loop from where the index says it lands.
    void restartAt(std::int64_t chunk) noexcept;
    // Takes the demuxer from the file's facts the first time.
    HRESULT ensureDemuxer() noexcept;

    // video_source_decoders.cpp
    DecoderKind seekDecoderKind() const noexcept;
    bool playsOnWithFrameThreads(bool playing) const noexcept;
    // Puts a decoder of kind into the loop: the one kept aside, or a new one.
    HRESULT useDecoder(DecoderKind kind) noexcept;
    // A decoder of kind, or with one thread (a worker's) when threads is 1; with fewer threads
    // where not all of them can start.
    HRESULT openDecoder(DecoderKind kind, CodecContextPtr& out, int threads = 0) noexcept;
    // At rest (on the worker): frees the decoders and what they hold.
    void releaseDecoding() noexcept;

    // video_source_pictures.cpp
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
    std::int64_t stepsBackInARow_ = 0;  // requests each for the frame before the one before
    // A walk backward: the frames from walkCachedFrom_ up are in the cache, as far as known (-1:
    // not known); the fill's first frame, before which its seek keeps nothing; a fill failed, so
    // that the walk's requests decode for themselves (and meet the failure at its frame).
    std::int64_t walkCachedFrom_ = -1;
    std::int64_t fillFrom_ = 0;
    // How far past its keyframe a seek's first picture has landed at most (B-frames shown before
    // their I-frame, which a run from that keyframe does not give): with the decoding state.
    std::int64_t landingLead_ = 0;
    std::atomic<bool> fillFailed_{false};
    DecodeAhead ahead_;  // last: these stop before anything they decode with goes
    IntraAhead intraAhead_;
};

}  // namespace platform_impl
