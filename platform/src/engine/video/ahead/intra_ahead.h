// Decoding ahead of a play of an intra codec on several workers side by side, each with a decoder
// of its own (one thread, no delay), so that the next request is a copy, or a swap of storage.
//
// A worker with room in the queue reads the next packet of the stream (one worker at a time, so the
// packets stay in order and the queue holds them in that order), then decodes it with its own
// decoder and converts the picture into BGR24 rows, side by side with the others. take(n) passes
// the finished entries in order, and hands the caller the pictures it moved past, for the caller
// to record as its own decode would have: each picture is numbered as the source numbers them (its
// best_effort_timestamp, else the number before + 1; never below the number before + 1) and covers
// the frames up to the next picture's number, so dropped (empty) chunks, and the frames after the
// last picture, repeat the picture before them. A decode that fails answers the frame it was needed
// for with its status, and the play goes on with the packets after it; one that fails for a frame
// a take() skips over is passed over, as a seek to the frame asked for would pass it.
//
// Every decoder takes the stream's colour table in force at its packet where it has another, with
// its first packet and wherever the table changes (DecoderPalette): the workers' packets reach
// them out of order, and a table the demuxer hands over only one of them would otherwise see.
//
// Bounded: depth entries (read, decoding or decoded, each a picture and its rows), plus the picture
// on display. The workers and the queue take their room from the process's read-ahead budget
// (decodeAheadBudget()) when the workers come, at most half of it for one file (so that two files
// play side by side), and give it back when they go: as many workers as that room holds with an
// entry each and their decoders, and up to two entries more in the queue. Without room for one
// worker and its entry, start() answers false (the requests decode for themselves); when the
// budget has less left than the file's share, files at rest make room for the next start. stop()
// returns once the workers have finished the pictures they are on (a decode cannot be cut short);
// the queue is then empty (the queue's stop order, ahead_queue.h). Between stop() and the next
// start(), nothing reads the demuxer: read's state belongs to the caller again. A false take()
// stops nothing: the caller stop()s before it decodes for itself.
//
// Backward (startBehind(), a run of steps back): the same workers decode windows of frames, each
// from a seek of its own (SeekTo) to the keyframe at or before its first frame, its packets read in
// order up to its last frame, side by side; the first window ends at the frame asked for, each next
// one just below the one before. The first holds kFirstBackWindow frames at most, and its pictures
// are converted as they are delivered; the workers convert the later windows' too. take() hands out
// the frames in descending order: a window's pictures are numbered as a seek to its first frame
// would number them (so that each frame is the one a request in order gives), once every one of its
// entries is done. An entry the requests have passed below gives its room back at once, so the
// workers go on with the next window while the requests are served from this one. A frame a
// window cannot stand for (its numbers unknown, below its first picture, past where its packets
// ended early, or below where the run broke off) answers false: the caller stops and decodes it
// for itself. The room is the forward run's: depth entries, two windows of half of it.
//
// Threading: start, take and stop are called by one thread at a time (the source's owner); the
// workers and their decoders come with the first start() and go in release() or the destructor.
// Their closures catch everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/av/ffmpeg_util.h"
#include "engine/convert/frame_converter.h"
#include "engine/av/palette.h"
#include "engine/video/ahead/ahead_queue.h"

namespace platform_impl {

class IntraAhead {
public:
    // The next packet of the stream into packet (unreferenced first): S_OK, S_FALSE at the end, or
    // a failure. Called by one worker at a time.
    using ReadPacket = std::function<HRESULT(AVPacket* packet)>;
    // A decoder for one worker. Called by start(), on its caller's thread.
    using OpenDecoder = std::function<HRESULT(CodecContextPtr& out)>;
    // Puts the stream's packets at the keyframe at or before frame, for ReadPacket to read on from:
    // S_OK or a failure. Called by one worker at a time, in a backward run.
    using SeekTo = std::function<HRESULT(std::int64_t frame)>;
    // A picture take() moved past, with its number. picture is null where it could not be
    // referenced again (out of memory): the number still holds.
    struct Passed {
        FramePtr picture;
        std::int64_t index;
    };
    // Rows of pitch x height bytes and kConverterSlack, as a picture's.
    using Rows = AheadRows;
    using SwapRows = platform_impl::SwapRows;

    IntraAhead(ReadPacket read, OpenDecoder open, SeekTo seek)
        : read_(std::move(read)), open_(std::move(open)), seek_(std::move(seek))
    {
    }
    ~IntraAhead();
    IntraAhead(const IntraAhead&) = delete;
    IntraAhead& operator=(const IntraAhead&) = delete;

    // At most maxWorkers workers, each holding a picture of workerBytes in its decoder, and entries
    // of entryBytes (a picture and its rows); before the first start().
    void setShape(std::size_t maxWorkers, std::size_t entryBytes, std::size_t workerBytes) noexcept;
    // The stream's colour tables, kept by the caller while this object lives.
    void setPalettes(const PaletteTimeline* palettes) noexcept { palettes_ = palettes; }
    // A packet that is not whole (wholePacket) fails its frame instead of being decoded.
    void setMinimumPacket(int bytes) noexcept { minimumPacket_ = bytes; }
    // The frames after the last picture repeat it only where the stream really ends there: packets
    // that end before lastDataChunk (the file cut short while open) fail the frames with cutShort.
    void setEnd(std::int64_t lastDataChunk, HRESULT cutShort) noexcept
    {
        lastDataChunk_ = lastDataChunk;
        cutShort_ = cutShort;
    }

    // Has the workers decode the packets after the one of shown, the picture numbered shownNumber
    // and on display from frame shownFrom up to from - 1, into width x height pictures, pitch bytes
    // apart; readChunk: the chunk of the last packet read. Call it stopped. false when no worker or
    // decoder can be had (nothing runs then).
    bool start(std::int64_t from, const AVFrame& shown, std::int64_t shownFrom, std::int64_t shownNumber,
               std::int64_t readChunk, int width, int height, std::ptrdiff_t pitch) noexcept;
    // Has the workers decode the frames from from down to 0, window by window (see above), into
    // width x height pictures, pitch bytes apart. Call it stopped; false as start().
    bool startBehind(std::int64_t from, int width, int height, std::ptrdiff_t pitch) noexcept;
    // Delivers frame n into dst (rows of rowBytes, height rows, pitch bytes apart): by swap, when
    // given and the whole destination is dst, or by a copy; answers true with status S_OK, or with
    // the status of the decode that failed on n; false when n is not the frame last delivered or
    // one of the next depth frames, another geometry, or past where a run that ran out of memory
    // broke off (nothing stops). passed: the pictures it moved past, in order (valid until the next
    // take(); the caller may move them out), also after a false answer. In a backward run: true for
    // n from the frame delivered last down to depth frames below it, where the run stands for n;
    // passed stays empty (the pictures are not the caller's decoding state).
    bool take(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, std::size_t rowBytes, int height,
              HRESULT& status, std::span<Passed>& passed, const SwapRows& swap = {}) noexcept;
    // Answers whether packets were read since start(): the demuxer is then past the frames delivered.
    bool stop() noexcept;
    // Stops, and lets the workers and their decoders go; the next start() makes them again.
    void release() noexcept;
    bool running() const noexcept { return running_; }
    bool backward() const noexcept { return running_ && backward_; }

private:
    struct Entry {
        bool done = false;
        HRESULT status = S_OK;  // the failure of the read or the decode
        std::int64_t chunk = AV_NOPTS_VALUE;  // the packet's dts: the frame it was read for
        FramePtr picture;       // null: the packet gave none
        std::int64_t stamp = AV_NOPTS_VALUE;  // best_effort_timestamp - has_b_frames
        std::int64_t index = -1;  // its number, once take() has reached it
        Rows rows;
    };
    // A backward run's window: frames [from, to], its entries the first `entries` of the queue
    // behind the windows before it; once the requests pass below them, the last entries - kept
    // give their room back.
    struct Window {
        std::int64_t from = 0, to = 0;
        std::size_t entries = 0, kept = 0;
        bool read = false;                 // its last packet has been read (or its reading ended)
        std::int64_t readTo = -1;          // the frames past it have no data (the packets ended early)
        bool numbered = false, usable = true;
        bool rows = true;  // its pictures converted by the workers too
    };
    struct Worker {
        CodecContextPtr decoder;
        FrameConverter converter;
        PacketPtr packet;
        DecoderPalette palette;  // the table its decoder has
        std::thread thread;
    };
    struct Geometry {
        int width, height;
        std::ptrdiff_t pitch;
        bool rows;  // the picture converted into rows too
    };
    void run(Worker& worker) noexcept;
    bool readOne(Worker& worker, std::unique_lock<std::mutex>& lock) noexcept;
    void decode(Worker& worker, Entry& entry, const Geometry& geometry) noexcept;
    // The worker's job once it holds a packet: decodes it with the mutex released and marks its
    // entry done.
    void decodeEntry(Worker& worker, Entry& entry, Rows rows, const Geometry& geometry,
                     std::unique_lock<std::mutex>& lock) noexcept;
    bool hasRoom() const noexcept;
    // intra_behind.cpp: the backward run.
    bool readBehind(Worker& worker, std::unique_lock<std::mutex>& lock) noexcept;
    bool takeBehind(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, std::size_t rowBytes, int height,
                    HRESULT& status, const SwapRows& swap) noexcept;
    // With the mutex: whether the front window's entries are all done; numbers them then.
    bool frontWindowReady() noexcept;
    // With the mutex: the entries of the front window from i on give their room back.
    void releaseFrom(std::size_t i) noexcept;
    std::int64_t numberOf(const Entry& entry) const noexcept;
    HRESULT deliver(std::uint8_t* dst, std::ptrdiff_t pitch, std::size_t rowBytes, int height,
                    const SwapRows& swap) noexcept;
    void notePassed() noexcept;
    bool launch() noexcept;
    // Takes the room for the workers and the queue from the budget, and sets their number; false
    // when there is not room for one worker and its entry.
    bool reserve() noexcept;
    void endWorkers() noexcept;

    // Set before the first start(), read by the workers.
    ReadPacket read_;
    OpenDecoder open_;
    SeekTo seek_;
    const PaletteTimeline* palettes_ = nullptr;
    int minimumPacket_ = 0;
    std::int64_t lastDataChunk_ = -1;
    HRESULT cutShort_ = E_FAIL;

    // The owner's thread only (the workers come and go in launch(), release() and the destructor).
    std::size_t maxWorkers_ = 1, entryBytes_ = 0, workerBytes_ = 0;
    std::size_t workerCount_ = 1, depth_ = 1;
    std::size_t reserved_ = 0;  // taken from the budget while the workers are there
    std::vector<std::unique_ptr<Worker>> workers_;

    // Under queue_.mutex(), the owner and the workers. An entry that is not done is its worker's:
    // filled with the mutex released, then marked done under it, and the owner's from then on.
    AheadQueue<Entry> queue_;  // in the order of the packets; entries are never moved
    bool reading_ = false, ended_ = false, readAny_ = false;
    bool broken_ = false;  // an entry could not be made: the run reads no more, and is not at the end
    std::ptrdiff_t pitch_ = 0;
    int width_ = 0, height_ = 0;
    // The reading worker's (reading_), with the mutex released; start() sets it.
    std::int64_t readChunk_ = -1;  // the chunk of the last packet read
    // Backward, under the mutex: the windows made and not yet passed, the top of the next one, and
    // how many frames a window holds (set by startBehind()).
    bool backward_ = false;
    std::deque<Window> windows_;
    std::int64_t nextTop_ = -1;
    std::int64_t windowFrames_ = 1;
    std::size_t windowsMade_ = 0;

    // The owner's thread only: the picture on display covers [currentFrom_, the next one's number).
    bool running_ = false;
    std::int64_t last_ = -1;  // the frame delivered last (backward: the highest one still at hand)
    FramePtr current_;
    std::int64_t currentFrom_ = -1, lastNumber_ = -1;
    Rows currentRows_;  // empty: current_ is converted when it is delivered
    FrameConverter converter_;
    std::vector<Passed> passed_;  // take()'s, handed to its caller; room for depth_ + 1 kept
};

}  // namespace platform_impl
