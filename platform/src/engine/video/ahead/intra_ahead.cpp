#include "engine/video/ahead/intra_ahead.h"

#include "engine/av/decode_loop.h"
#include "engine/av/picture_number.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "process/budget_setting.h"
#include "engine/video/ahead/decode_ahead.h"

namespace platform_impl {

IntraAhead::~IntraAhead()
{
    endWorkers();
    decodeAheadBudget().give(reserved_);
}

void IntraAhead::endWorkers() noexcept
{
    {
        const std::lock_guard<std::mutex> lock(queue_.mutex());
        queue_.quit();
    }
    for (const auto& worker : workers_)
        if (worker->thread.joinable()) worker->thread.join();
}

void IntraAhead::release() noexcept
{
    stop();
    endWorkers();
    workers_.clear();
    decodeAheadBudget().give(std::exchange(reserved_, 0));
    const std::lock_guard<std::mutex> lock(queue_.mutex());
    queue_.reset();
}

void IntraAhead::setShape(std::size_t maxWorkers, std::size_t entryBytes, std::size_t workerBytes) noexcept
{
    maxWorkers_ = std::max<std::size_t>(maxWorkers, 1);
    entryBytes_ = entryBytes;
    workerBytes_ = workerBytes;
}

bool IntraAhead::reserve() noexcept
{
    SharedBudget& budget = decodeAheadBudget();
    const std::size_t perWorker = entryBytes_ + workerBytes_;
    const std::size_t wanted = std::min(maxWorkers_ * perWorker + 2 * entryBytes_, budget.limit() / 2);
    if (budget.left() < wanted) DecodeAhead::relieve(0);  // for the next start: their room comes back soon
    reserved_ = budget.take(wanted);
    if (reserved_ < perWorker || perWorker == 0) {
        budget.give(std::exchange(reserved_, 0));
        return false;
    }
    workerCount_ = std::clamp<std::size_t>(reserved_ / perWorker, 1, maxWorkers_);
    depth_ = std::clamp<std::size_t>((reserved_ - workerCount_ * workerBytes_) / entryBytes_, 1, workerCount_ + 2);
    const std::lock_guard<std::mutex> lock(queue_.mutex());
    queue_.setSpareLimit(depth_);
    return true;
}

bool IntraAhead::launch() noexcept
{
    if (!workers_.empty()) return true;
    if (reserved_ == 0 && !reserve()) return false;  // no room: every request decodes for itself
    try {
        passed_.reserve(depth_ + 1);  // a take() passes one picture, or a few after a jump
        std::vector<std::unique_ptr<Worker>> workers;
        for (std::size_t i = 0; i < workerCount_; ++i) {
            auto worker = std::make_unique<Worker>();
            worker->packet.reset(av_packet_alloc());
            worker->palette.follow(palettes_);
            if (!worker->packet || FAILED(open_(worker->decoder)) || !worker->decoder) break;
            workers.push_back(std::move(worker));
        }
        workers_.reserve(workers.size());  // a worker whose thread runs must not be left behind
        for (auto& worker : workers) {
            Worker* w = worker.get();
            w->thread = std::thread([this, w] { run(*w); });
            workers_.push_back(std::move(worker));
        }
    } catch (...) {  // fewer workers, or none: then every request decodes for itself
    }
    if (workers_.empty()) decodeAheadBudget().give(std::exchange(reserved_, 0));
    return !workers_.empty();
}

bool IntraAhead::start(std::int64_t from, const AVFrame& shown, std::int64_t shownFrom, std::int64_t shownNumber,
                       std::int64_t readChunk, int width, int height, std::ptrdiff_t pitch) noexcept
{
    if (running_ || !launch()) return false;
    current_.reset(av_frame_clone(&shown));
    if (!current_) return false;
    currentFrom_ = shownFrom;
    lastNumber_ = shownNumber;
    last_ = from - 1;
    currentRows_ = Rows();
    {
        const std::lock_guard<std::mutex> lock(queue_.mutex());
        width_ = width;
        height_ = height;
        pitch_ = pitch;
        readChunk_ = readChunk;
        backward_ = false;
        ended_ = broken_ = readAny_ = false;
        queue_.open(depth_);
    }
    running_ = true;
    return true;
}

bool IntraAhead::stop() noexcept
{
    if (!running_) return false;
    std::unique_lock<std::mutex> lock(queue_.mutex());
    queue_.stop(lock);
    windows_.clear();
    const bool moved = readAny_;
    lock.unlock();
    current_.reset();
    currentRows_ = Rows();
    running_ = false;
    return moved;
}

std::int64_t IntraAhead::numberOf(const Entry& entry) const noexcept
{
    return pictureNumber(entry.stamp, lastNumber_);
}

bool IntraAhead::take(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, std::size_t rowBytes, int height,
                      HRESULT& status, std::span<Passed>& passed, const SwapRows& swap) noexcept
{
    passed_.clear();
    passed = {};
    if (backward_) return takeBehind(n, dst, pitch, rowBytes, height, status, swap);
    if (!running_ || pitch != pitch_ || height != height_ || n < currentFrom_ ||
        n > last_ + static_cast<std::int64_t>(depth_))
        return false;
    std::unique_lock<std::mutex> lock(queue_.mutex());
    bool missing = false;  // past where the run broke off
    for (;;) {
        bool covered = n <= last_ || n == lastNumber_;
        if (!covered && queue_.empty()) {
            if (broken_) {
                missing = true;  // the caller decodes for itself
                break;
            }
            covered = ended_;  // the frames after the last picture show it
            if (!covered) {
                queue_.waitForWorkers(lock);
                continue;
            }
        }
        if (covered) break;
        Entry& entry = queue_.front();
        if (!entry.done) {
            queue_.waitForWorkers(lock);
            continue;
        }
        if (FAILED(entry.status) && entry.chunk != AV_NOPTS_VALUE && entry.chunk < n) {
            queue_.popFront();  // for a frame not asked for
            continue;
        }
        if (FAILED(entry.status)) {
            // The frame the failed picture was needed for answers the failure; the play goes on.
            status = entry.status;
            queue_.popFront();
            last_ = n;
            currentFrom_ = n + 1;  // the picture before it no longer stands for n or a repeat of it
            passed = passed_;
            return true;
        }
        if (!entry.picture) {
            queue_.popFront();
            continue;
        }
        if (entry.index < 0) entry.index = numberOf(entry);
        if (entry.index > n) break;  // n is a dropped slot: the picture before it stays
        queue_.recycle(std::move(currentRows_));
        current_ = std::move(entry.picture);
        currentRows_ = std::move(entry.rows);
        currentFrom_ = lastNumber_ = entry.index;
        queue_.popFront();
        notePassed();
    }
    passed = passed_;
    if (missing) return false;
    lock.unlock();
    status = deliver(dst, pitch, rowBytes, height, swap);
    last_ = std::max(last_, n);
    return true;
}

HRESULT IntraAhead::deliver(std::uint8_t* dst, std::ptrdiff_t pitch, std::size_t rowBytes, int height,
                            const SwapRows& swap) noexcept
{
    if (currentRows_.empty()) return converter_.convert(*current_, width_, height, dst, pitch);
    if (swap && swap(currentRows_)) {
        // The destination's old storage is a spare now; a repeat converts the picture again.
        const std::lock_guard<std::mutex> lock(queue_.mutex());
        queue_.recycle(std::move(currentRows_));
        currentRows_ = Rows();
        return S_OK;
    }
    const std::uint8_t* src = currentRows_.data();
    if (rowBytes == static_cast<std::size_t>(pitch)) {
        std::memcpy(dst, src, rowBytes * static_cast<std::size_t>(height));
    } else {
        for (int y = 0; y < height; ++y) std::memcpy(dst + y * pitch, src + y * pitch, rowBytes);
    }
    return S_OK;
}

void IntraAhead::notePassed() noexcept
{
    // A reference of the caller's own: current_ stays for the repeats and the conversion.
    Passed picture{FramePtr(av_frame_clone(current_.get())), lastNumber_};
    try {
        passed_.push_back(std::move(picture));
    } catch (...) {
        // Beyond the room kept (launch() keeps some): the number is what must hold, and without
        // the picture before it the caller must not let the older one stand for its frames.
        if (!passed_.empty()) passed_.back() = {nullptr, lastNumber_};
    }
}

void IntraAhead::run(Worker& worker) noexcept
{
    std::unique_lock<std::mutex> lock(queue_.mutex());
    for (;;) {
        queue_.waitForWork(lock, [this] { return queue_.quitting() || (hasRoom() && !ended_ && !reading_); });
        if (queue_.quitting()) return;
        if (!(backward_ ? readBehind(worker, lock) : readOne(worker, lock))) {
            // No room to be had: the requests decode for themselves once the queue is empty.
            broken_ = ended_ = true;
            queue_.wakeCaller();
        }
    }
}

bool IntraAhead::readOne(Worker& worker, std::unique_lock<std::mutex>& lock) noexcept
{
    Entry* made = queue_.emplaceBack();
    if (made == nullptr) return false;
    // Entries are made in the order of the packets: one worker reads at a time.
    Entry& entry = *made;
    reading_ = readAny_ = true;
    queue_.beginJob();
    Rows rows = queue_.spare();
    const Geometry geometry{width_, height_, pitch_, true};
    lock.unlock();
    AVPacket* packet = worker.packet.get();
    HRESULT hr = E_FAIL;
    try {
        hr = read_(packet);
    } catch (...) {
        hr = E_FAIL;
    }
    if (hr == S_OK) entry.chunk = packet->dts;
    if (hr == S_OK && packet->dts != AV_NOPTS_VALUE) readChunk_ = packet->dts;
    if (hr == S_FALSE && readChunk_ < lastDataChunk_) hr = cutShort_;
    lock.lock();
    reading_ = false;
    queue_.wakeOneWorker();  // the next packet's turn
    if (hr == S_FALSE) {
        ended_ = true;
        queue_.dropBack();  // still the last one: nothing was read meanwhile
        queue_.endJob();
        queue_.recycle(std::move(rows));
        queue_.wakeCaller();
        return true;
    }
    if (FAILED(hr)) {
        av_packet_unref(packet);
        entry.status = hr;
        entry.done = true;
        queue_.endJob();
        queue_.recycle(std::move(rows));
        queue_.wakeCaller();
        return true;
    }
    decodeEntry(worker, entry, std::move(rows), geometry, lock);
    return true;
}

void IntraAhead::decodeEntry(Worker& worker, Entry& entry, Rows rows, const Geometry& geometry,
                             std::unique_lock<std::mutex>& lock) noexcept
{
    lock.unlock();
    entry.rows = std::move(rows);
    decode(worker, entry, geometry);
    lock.lock();
    entry.done = true;
    // The caller waits for the front entry (backward: for a whole window), or for the last worker
    // to finish (stop).
    const bool wanted = backward_ || &entry == &queue_.front();
    queue_.endJob();
    if (wanted) queue_.wakeCaller();
}

bool IntraAhead::hasRoom() const noexcept
{
    if (!backward_) return queue_.hasRoom();
    const std::size_t given = windows_.empty() ? 0 : windows_.front().entries - windows_.front().kept;
    return queue_.running() && queue_.size() - given < depth_;
}

void IntraAhead::decode(Worker& worker, Entry& entry, const Geometry& geometry) noexcept
{
    AVPacket* packet = worker.packet.get();
    AVCodecContext* decoder = worker.decoder.get();
    if (packet->size <= 0) {
        av_packet_unref(packet);
        return;  // an empty chunk: no picture
    }
    if (!wholePacket(*packet, minimumPacket_)) {
        av_packet_unref(packet);
        entry.status = E_FAIL;
        return;
    }
    FramePtr picture(av_frame_alloc());
    const HRESULT decoded = picture ? decodeOne(*decoder, packet, *picture, &worker.palette) : E_OUTOFMEMORY;
    av_packet_unref(packet);
    if (decoded == S_FALSE) return;  // the packet gave no picture
    if (FAILED(decoded)) {
        entry.status = decoded;
        return;
    }
    dropHeldFrames(*decoder);  // these decoders give one picture a packet
    entry.stamp = pictureStamp(*picture, *decoder);
    if (!geometry.rows) {
        entry.picture = std::move(picture);
        return;
    }
    const std::size_t bytes =
        static_cast<std::size_t>(geometry.pitch) * static_cast<std::size_t>(geometry.height) + kConverterSlack;
    try {
        if (entry.rows.size() != bytes) entry.rows = Rows(bytes);
    } catch (...) {
        entry.status = E_OUTOFMEMORY;
        return;
    }
    entry.status = worker.converter.convert(*picture, geometry.width, geometry.height, entry.rows.data(),
                                            geometry.pitch);
    if (entry.status == S_OK) entry.picture = std::move(picture);
}

}  // namespace platform_impl
