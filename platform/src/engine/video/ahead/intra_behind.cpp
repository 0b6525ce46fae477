// IntraAhead's backward run (intra_ahead.h): windows of frames, each read from a seek of its own and
// decoded side by side, handed out from the top down.
#include <algorithm>
#include <utility>

#include "engine/av/picture_number.h"
#include "engine/tuning.h"
#include "engine/video/ahead/intra_ahead.h"

namespace platform_impl {

bool IntraAhead::startBehind(std::int64_t from, int width, int height, std::ptrdiff_t pitch) noexcept
{
    if (running_ || !launch()) return false;
    current_.reset();
    currentRows_ = Rows();
    currentFrom_ = from + 1;
    last_ = from;
    {
        const std::lock_guard<std::mutex> lock(queue_.mutex());
        width_ = width;
        height_ = height;
        pitch_ = pitch;
        backward_ = true;
        windows_.clear();
        windowsMade_ = 0;
        nextTop_ = from;
        // Two windows fit in the queue: the workers decode the next while the requests take this one.
        windowFrames_ = static_cast<std::int64_t>(std::max<std::size_t>((depth_ + 1) / 2, 1));
        ended_ = broken_ = readAny_ = false;
        queue_.open(depth_);
    }
    running_ = true;
    return true;
}

bool IntraAhead::readBehind(Worker& worker, std::unique_lock<std::mutex>& lock) noexcept
{
    const bool opening = windows_.empty() || windows_.back().read;
    if (opening) {
        Window next;
        next.to = next.readTo = nextTop_;
        // The first window's pictures are converted as they are delivered: they come soonest
        // without rows of their own, whose first use costs more than the conversion.
        const bool first = windowsMade_ == 0;
        const std::int64_t frames = first ? std::min(kFirstBackWindow, windowFrames_) : windowFrames_;
        next.from = std::max<std::int64_t>(nextTop_ - frames + 1, 0);
        next.rows = !first;
        try {
            windows_.push_back(next);
        } catch (...) {
            return false;
        }
        nextTop_ = next.from - 1;
        ++windowsMade_;
    }
    // Only this worker adds to the last window, and the caller passes it only once it is read and
    // every entry of it done: the reference holds with the mutex released.
    Window& window = windows_.back();
    const auto close = [&](std::int64_t readTo) {
        window.read = true;
        window.readTo = std::min(window.readTo, readTo);
        if (nextTop_ < 0) ended_ = true;
        queue_.wakeCaller();
    };
    Entry* made = queue_.emplaceBack();
    if (made == nullptr) {
        close(-1);
        return false;
    }
    Entry& entry = *made;
    ++window.entries;
    ++window.kept;
    reading_ = readAny_ = true;
    queue_.beginJob();
    Rows rows = window.rows ? queue_.spare() : Rows();
    const Geometry geometry{width_, height_, pitch_, window.rows};
    const std::int64_t from = window.from;
    lock.unlock();
    AVPacket* packet = worker.packet.get();
    HRESULT sought = S_OK, hr = E_FAIL;
    try {
        if (opening) {
            readChunk_ = -1;
            sought = seek_(from);
        }
        hr = SUCCEEDED(sought) ? read_(packet) : sought;
    } catch (...) {
        sought = hr = E_FAIL;
    }
    const std::int64_t chunk = hr == S_OK ? packet->dts : AV_NOPTS_VALUE;
    if (chunk != AV_NOPTS_VALUE) readChunk_ = chunk;
    lock.lock();
    reading_ = false;
    queue_.wakeOneWorker();  // the next packet's turn
    const auto drop = [&] {
        av_packet_unref(packet);
        queue_.dropBack();  // still the last one: nothing was read meanwhile
        --window.entries;
        --window.kept;
        queue_.endJob();
        queue_.recycle(std::move(rows));
    };
    if (FAILED(sought)) {
        // Nowhere to read from: the run ends, its frames are decoded by the requests.
        drop();
        broken_ = true;
        nextTop_ = -1;
        close(-1);
        return true;
    }
    if (hr == S_FALSE || (chunk != AV_NOPTS_VALUE && chunk > window.to)) {
        // The window's packets end here; where the file lost its tail, the frames past the last
        // packet read have no data, and the window does not stand for them.
        const bool dataGone = hr == S_FALSE && readChunk_ < lastDataChunk_;
        drop();
        close(dataGone ? readChunk_ : window.to);
        return true;
    }
    if (FAILED(hr)) {
        // The frames from the one this read was for fail with it.
        av_packet_unref(packet);
        entry.status = hr;
        entry.chunk = std::max(readChunk_ + 1, from);
        entry.done = true;
        queue_.endJob();
        queue_.recycle(std::move(rows));
        close(window.to);
        return true;
    }
    entry.chunk = chunk;
    // A window of depth entries (its keyframe far before its first frame) would wait for room that
    // only its own passing gives: it stands for the frames up to this packet.
    if (chunk != AV_NOPTS_VALUE && chunk >= window.to) {
        close(window.to);
    } else if (window.entries >= depth_) {
        close(chunk == AV_NOPTS_VALUE ? -1 : chunk);
    }
    decodeEntry(worker, entry, std::move(rows), geometry, lock);
    return true;
}

bool IntraAhead::frontWindowReady() noexcept
{
    Window& window = windows_.front();
    if (!window.read) return false;
    for (std::size_t i = 0; i < window.entries; ++i)
        if (!queue_.at(i).done) return false;
    if (window.numbered) return true;
    // As a seek to the window's keyframe numbers them; a failure stands for the frames from its
    // packet's on, as a seek to one of them would answer it.
    std::int64_t number = -1;
    for (std::size_t i = 0; i < window.entries && window.usable; ++i) {
        Entry& entry = queue_.at(i);
        if (FAILED(entry.status)) {
            entry.index = entry.chunk == AV_NOPTS_VALUE ? -1 : entry.chunk;
            window.usable = entry.index >= 0;
        } else if (entry.picture) {
            entry.index = pictureNumber(entry.stamp, number);
            window.usable = entry.index != kUnknownPictureNumber;
            number = entry.index;
        }
    }
    window.numbered = true;
    return true;
}

void IntraAhead::releaseFrom(std::size_t i) noexcept
{
    Window& window = windows_.front();
    if (i >= window.kept) return;
    for (std::size_t j = i; j < window.kept; ++j) {
        Entry& entry = queue_.at(j);
        queue_.recycle(std::move(entry.rows));
        entry.rows = Rows();
        entry.picture.reset();
    }
    window.kept = i;
    queue_.wakeWorkers();  // their room
}

bool IntraAhead::takeBehind(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, std::size_t rowBytes, int height,
                            HRESULT& status, const SwapRows& swap) noexcept
{
    if (!running_ || pitch != pitch_ || height != height_ || n > last_ ||
        n < last_ - static_cast<std::int64_t>(depth_))
        return false;
    if (!current_ || n < currentFrom_) {
        std::unique_lock<std::mutex> lock(queue_.mutex());
        for (;;) {
            if (windows_.empty()) {
                if (ended_) return false;  // below where the run broke off
                queue_.waitForWorkers(lock);
                continue;
            }
            if (!frontWindowReady()) {
                queue_.waitForWorkers(lock);
                continue;
            }
            if (n >= windows_.front().from) break;
            for (std::size_t i = windows_.front().entries; i > 0; --i) queue_.popFront();
            windows_.pop_front();
        }
        const Window& window = windows_.front();
        if (!window.usable || n > window.readTo) return false;
        std::size_t at = window.entries;  // the last entry at or below n
        for (std::size_t i = 0; i < window.entries; ++i)
            if (const std::int64_t index = queue_.at(i).index; index >= 0 && index <= n) at = i;
        // Below the window's first picture, or among those passed (numbers out of order).
        if (at == window.entries || at >= window.kept) return false;
        Entry& entry = queue_.at(at);
        if (FAILED(entry.status)) {
            status = entry.status;
            releaseFrom(at);
            current_.reset();
            last_ = n;
            return true;
        }
        queue_.recycle(std::move(currentRows_));
        current_ = std::move(entry.picture);
        currentRows_ = std::move(entry.rows);  // none: converted as it is delivered
        entry.rows = Rows();
        currentFrom_ = entry.index;
        releaseFrom(at);
    }
    status = deliver(dst, pitch, rowBytes, height, swap);
    last_ = n;
    return true;
}

}  // namespace platform_impl
