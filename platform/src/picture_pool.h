// Picture buffers for the video decoders of one source, laid out as libavcodec's own, from pools
// whose fresh buffers are fresh anonymous mappings (zero pages the decoder's first write faults in)
// instead of libavcodec's zero-filled allocations.
//
// libavcodec fills every fresh picture buffer with zeros in get_buffer, which frame threads run in
// the part of a frame's decoding that goes one frame at a time. Buffers the frame cache holds are
// out of the pool, so while the cache fills for the first time every picture was a fresh
// allocation zero-filled there: 1080p H.264 spent about 1 ms a picture in that memset, on the path
// every later frame waits for. The mapping is just as zero, and the decoding threads fault its
// pages in side by side.
//
// attach() makes a decoder take its buffers here (before avcodec_open2); the pool must outlive
// every decoder attached to it (the buffers themselves live on with their last reference).
// trim() gives the pages of the buffers no picture uses back to the system (they stay mapped and
// are faulted in again, zero, when used); for a source at rest, whose decoders are gone.
// Formats libavcodec treats specially (palettes, hardware frames) and codecs without direct
// rendering keep libavcodec's default. Thread-safe: frame threads ask from their own threads.
#pragma once

#include <array>
#include <mutex>

#include "ffmpeg_util.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace platform_impl {

class PicturePool {
public:
    PicturePool() = default;
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    void attach(AVCodecContext* decoder) noexcept;
    void trim() noexcept;

private:
    static int getBuffer(AVCodecContext* decoder, AVFrame* frame, int flags) noexcept;
    static AVBufferRef* allocate(void* opaque, std::size_t size) noexcept;
    int fill(AVCodecContext* decoder, AVFrame* frame) noexcept;
    void release() noexcept;

    struct Layout {
        int format = -1, width = 0, height = 0;
        std::array<int, 4> linesize{};
        std::array<std::size_t, 4> size{};  // of each plane's buffer, 0 where there is none
    };
    std::mutex mutex_;
    Layout layout_;
    std::array<AVBufferPool*, 4> pools_{};
    bool draining_ = false;  // trim() takes the free buffers out: allocate() makes none
};

}  // namespace platform_impl
