// Decoding ahead of the requests on a worker of the platform's own: while frames are asked for in
// order, the frames after the last one delivered are decoded and converted into a small queue, so
// that the next request is a swap of storage (or a copy where the destination cannot swap).
//
// The worker calls decode(n, picture) for n = from, from + 1, ... below end while the queue has
// room (depth pictures), and convert(picture, rows, pitch) into pictures of pitch x rows bytes and
// the converter's slack. With more than two cores to run on, the conversion runs on a second
// worker of its own, so that the decoder goes on with the next picture while one converts (both
// in the order decoded); on two, the worker converts each picture itself before it decodes the
// next (a second worker costs there what it saves). take(n) copies a queued frame n out, waiting
// when a worker is on it; when n is not queued and not coming, it answers false and stops nothing:
// the caller stop()s before it decodes for itself. stop() is the queue's stop order
// (ahead_queue.h): it returns once both workers have finished the picture they are on; the queue is
// then empty and the run holds no buffer (a run holds depth + 2 at most; the pictures waiting for
// their conversion hold references to the decoder's pictures, no rows; a swap hands the run the
// destination's old storage, of the same size, in the place of the rows it gave). Between stop()
// and the next start() or fill(), nothing runs on the workers: decode's, convert's and fill's
// state belongs to the caller again.
// A decode or a conversion that does not answer S_OK ends the run, and take() of that frame
// answers its status, as the caller's own decode would.
//
// Filling: fill(from, end) has the worker call the constructor's fill(n) for n = from, from + 1, ...
// below end, one frame at a time, to decode frames into the frame cache while the requests are
// served from it (a walk backward): nothing is queued and no conversion runs, and the decoding
// state is the worker's until the fill ends or stop() returns. A fill(n) that does not answer S_OK
// ends the fill there. waitForFill(n) waits until the fill has passed n or ended.
//
// Resting: rest() marks the end of a request. When restAfter passes without another take(), the
// worker ends the run, frees the queue and calls release() (to free what the decoding holds), with
// the same exclusion as produce: a take() that comes meanwhile waits for it. Sooner when others
// need the room: when a file that holds nothing begins to be read, every file at rest for
// kPressureGrace but the kHeldAtRest that rested last releases at once (so that an editor going
// back and forth between two files keeps both warm); when the read-ahead budget runs short, every
// file at rest for kPressureGrace does.
//
// Budget: a run's queue takes its pictures from the process's read-ahead budget (SharedBudget,
// decodeAheadBudget()) when it starts, and gives them back when it stops; a run that cannot have
// two pictures (one queued, one to reuse) does not start, and the requests decode for themselves
// until one can.
//
// Threading: take, start, fill, filling, waitForFill, rest and stop are called by one thread at a
// time (the source's owner); the worker threads start with the first start(), fill() or rest() and
// end in the destructor. Their
// closures catch everything.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/windows.h"
#include "engine/av/ffmpeg_util.h"
#include "engine/convert/row_copier.h"
#include "engine/video/ahead/ahead_queue.h"
#include "engine/tuning.h"

namespace platform_impl {

class SharedBudget;

class DecodeAhead {
public:
    // The picture for frame n (a reference of the caller's own), or why there is none.
    using Decode = std::function<HRESULT(std::int64_t n, FramePtr& picture)>;
    using Convert = std::function<HRESULT(const AVFrame& picture, std::uint8_t* rows, std::ptrdiff_t pitch)>;
    // Decodes frame n into the frame cache.
    using Fill = std::function<HRESULT(std::int64_t n)>;
    using Release = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    DecodeAhead(Decode decode, Convert convert, Release release, std::size_t depth, Clock::duration restAfter,
                Fill fill = {});
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Delivers frame n (rows of rowBytes, height rows, pitch bytes apart) into dst: by swap, when
    // given and the whole destination is dst, or by a copy; answers true with status S_OK, or with
    // the status of the decode that failed on n; false when n is not queued and not being decoded
    // (the worker may still run: stop() it).
    bool take(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, std::size_t rowBytes, int height,
              HRESULT& status, const SwapRows& swap = {}) noexcept;
    // Has the worker decode from on (below end) into pictures of height rows, pitch bytes apart.
    // Call it stopped, or while it runs on from exactly from.
    void start(std::int64_t from, std::int64_t end, std::ptrdiff_t pitch, int height) noexcept;
    void stop() noexcept;
    // Has the worker fill frames from on, below end. Call it stopped.
    void fill(std::int64_t from, std::int64_t end) noexcept;
    bool filling() noexcept;
    // Waits while the fill is on its way to n: true when it has filled n, false when n is not
    // before it or it ended short of n.
    bool waitForFill(std::int64_t n) noexcept;
    // A request has been answered: release() follows when no take() comes for restAfter.
    void rest() noexcept;

    // Has every source at rest for kPressureGrace release now, but the keep that rested last.
    static void relieve(std::size_t keep, const DecodeAhead* asking = nullptr) noexcept;
    // Sources that hold their decoders: read since they last released.
    static long holdingCount() noexcept;

private:
    struct Picture {
        std::int64_t index;
        AheadRows rows;
        HRESULT status;  // S_OK, or the failure of the decode of index (the run's last entry)
        FramePtr decoded;  // waiting for the conversion worker: not yet taken
        bool converting = false;  // the conversion worker is on it
        bool ready() const noexcept { return !decoded && !converting; }
    };
    void run() noexcept;
    void convertRun() noexcept;
    bool produceOne(std::unique_lock<std::mutex>& lock) noexcept;
    // Converts into rows (sized here) with the lock released, as a job.
    HRESULT convertJob(std::unique_lock<std::mutex>& lock, const AVFrame& picture, AheadRows& rows) noexcept;
    void convertOne(std::unique_lock<std::mutex>& lock, Picture& picture) noexcept;
    Picture* toConvert() noexcept;
    void stopQueue(std::unique_lock<std::mutex>& lock) noexcept;
    bool canProduce() const noexcept { return queue_.hasRoom() && cursor_ < end_; }
    bool canFill() const noexcept { return fillCursor_ < fillEnd_; }
    void fillStep(std::unique_lock<std::mutex>& lock) noexcept;
    bool restDue() const noexcept { return resting_ && (releaseNow_ || Clock::now() >= restSince_ + restAfter_); }
    // Takes the run's pictures from the budget: false when it cannot have two.
    bool reserve(std::size_t pictureBytes) noexcept;
    void giveBack() noexcept;
    void releaseOnce(std::unique_lock<std::mutex>& lock) noexcept;
    bool startWorker() noexcept;
    bool coming(std::int64_t n) const noexcept;
    void popFront() noexcept;

    // Set at construction, read by every thread.
    Decode decode_;
    Convert convert_;
    Fill fill_;
    Release release_;
    std::size_t depth_;
    Clock::duration restAfter_;
    bool convertBeside_;  // a worker of its own converts

    // The process's sources, for relieve(): under its list's mutex.
    DecodeAhead* prev_ = nullptr;
    DecodeAhead* next_ = nullptr;

    // Under queue_.mutex(), both threads (and relieve() from any source's owner).
    AheadQueue<Picture> queue_;  // consecutive frames, from the front's on; one spare buffer
    Clock::time_point restSince_{};
    bool resting_ = false;  // no take() since the last rest(), and not yet released
    bool releaseNow_ = false;  // others need the room: release without waiting for restAfter
    bool holding_ = false;  // read since the last release
    bool waitingForWork_ = false;  // the worker sleeps without a deadline
    bool stopping_ = false;  // in the stop order: no conversion begins
    std::int64_t cursor_ = 0, end_ = 0;  // the frame the worker decodes next; where it stops
    std::int64_t fillFrom_ = 0, fillCursor_ = 0, fillEnd_ = 0;  // likewise for a fill, and where it began
    std::ptrdiff_t pitch_ = 0;
    int height_ = 0;
    std::size_t runDepth_ = 0;  // what the run's share of the budget lets it queue
    std::size_t reserved_ = 0, reservedPicture_ = 0;  // taken from the budget, for pictures of

    // The owner's thread only.
    RowCopier copier_;  // take's
    std::thread worker_;  // made by start() or rest(), joined by the destructor
    std::thread converter_;  // likewise, when the conversion runs beside the decode
};

}  // namespace platform_impl
