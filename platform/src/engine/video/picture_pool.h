// Picture buffers for the video decoders of one source, laid out as libavcodec's own, each fresh
// anonymous memory (zero pages the decoder's first write faults in) instead of libavcodec's
// zero-filled allocations, and reused while the source decodes. Fresh buffers are mapped a run at
// a time (kPictureBlocksMapped), the rest of the run kept for the next pictures, and unmapped one
// by one.
//
// libavcodec fills every fresh picture buffer with zeros in get_buffer, which frame threads run in
// the part of a frame's decoding that goes one frame at a time. Buffers the frame cache holds are
// out of the pool, so while the cache fills for the first time every picture was a fresh
// allocation zero-filled there: 1080p H.264 spent about 1 ms a picture in that memset, on the path
// every later frame waits for. The mapping is just as zero, and the decoding threads fault its
// pages in side by side.
//
// attach() makes a decoder take its buffers here (before avcodec_open2); the buffers live on with
// their last reference, the pool or not. A buffer that comes back while the pool keeps buffers is
// kept for the next picture; trim() gives every kept buffer back to the system and has the ones
// still out (the frame cache's) unmapped as they come back, until a decoder asks again: for a
// source at rest, whose decoders are gone. Formats libavcodec treats specially (palettes, hardware
// frames), codecs without direct rendering, and pictures no mapping can be had for keep
// libavcodec's default. A decoder that leaves damaged parts of a picture unwritten (FFV1, MJPEG)
// gets its reused buffers zeroed, as fresh ones are (a run's buffers not handed out yet are still
// zero). Thread-safe: frame threads ask from their own threads, and a buffer comes back on
// whichever thread lets its last reference go.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>

#include "engine/av/ffmpeg_util.h"

namespace platform_impl {

class PicturePool {
public:
    PicturePool();
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    void attach(AVCodecContext* decoder) noexcept;
    void trim() noexcept;

private:
    struct Kept;  // the kept buffers, shared with the buffers out
    static int getBuffer(AVCodecContext* decoder, AVFrame* frame, int flags) noexcept;
    int fill(AVCodecContext* decoder, AVFrame* frame) noexcept;

    struct Layout {
        int format = -1, width = 0, height = 0;
        std::array<int, 4> linesize{};
        std::array<std::size_t, 4> size{};  // of each plane's buffer, 0 where there is none
    };
    std::mutex mutex_;
    Layout layout_;
    Kept* kept_;  // null: out of memory, the decoders keep libavcodec's buffers
};

}  // namespace platform_impl
