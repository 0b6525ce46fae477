// Converts decoded pictures straight into 24-bit BGR rows with one sws_scale pass.
//
// SWS_BICUBIC without SWS_ACCURATE_RND keeps same-size 4:2:0 on swscale's unscaled converter, the
// one the ffmpeg command uses, so the values equal its own BGR24 conversion. The YUV matrix
// follows the frame's tag (BT.601 when untagged) and the range is full for the J formats and for
// frames tagged full range.
//
// Large pictures are converted in horizontal bands on libswscale's own slice threads (its
// "threads" option): every output row is computed as in one pass, so the bytes are the same.
// The threads start with the first large picture and end with the converter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/av/ffmpeg_util.h"
#include "engine/picture_layout.h"

struct SwsContext;

namespace platform_impl {

// The slice threads for an output of width x height: one below 1440p, where waking threads
// costs about what it saves.
int converterThreads(int width, int height) noexcept;

// A libswscale context, made anew only when what it converts changes.
class ScaleContext {
public:
    ScaleContext() = default;
    ~ScaleContext();
    ScaleContext(const ScaleContext&) = delete;
    ScaleContext& operator=(const ScaleContext&) = delete;

    // The context from srcWidth x srcHeight in source to width x height in BGR24, with threads
    // slice threads (0: converterThreads); nullptr when libswscale refuses it. fresh tells
    // whether it was just made.
    SwsContext* get(int srcWidth, int srcHeight, AVPixelFormat source, int width, int height, int threads,
                    bool& fresh) noexcept;
    int threads() const noexcept { return threads_; }

private:
    SwsContext* context_ = nullptr;
    int srcWidth_ = 0, srcHeight_ = 0, width_ = 0, height_ = 0, threads_ = 0;
    AVPixelFormat source_ = AV_PIX_FMT_NONE;
};

// Runs context over source into dst (BGR24 rows pitch bytes apart, height rows and the slack),
// on its slice threads when it has them. Answers whether every row was written.
bool scaleInto(SwsContext* context, int threads, const AVFrame& source, int width, int height, std::uint8_t* dst,
               std::ptrdiff_t pitch) noexcept;

class FrameConverter {
public:
    // threads: libswscale's slice threads; 0 picks them by the output's size.
    explicit FrameConverter(int threads = 0) noexcept : threads_(threads) {}
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Writes frame, scaled to width x height, into dst (rows pitch bytes apart).
    HRESULT convert(const AVFrame& frame, int width, int height, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept;

private:
    SwsContext* prepare(const AVFrame& frame, int width, int height) noexcept;

    int threads_;
    ScaleContext context_;
    const int* matrix_ = nullptr;  // the details last set on context_
    int range_ = -1;
};

}  // namespace platform_impl
