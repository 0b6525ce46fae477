/*
 * Turns decoded frames into BGR24 rows through a cached libswscale context.
 * FrameConverter::convert() asks prepare() for a context that fits the frame and the output, and
 * prepare() puts the YUV matrix and range on it before scaleInto() runs it. ScaleContext owns the
 * context and reports through fresh when it was rebuilt, which tells FrameConverter that the
 * colour details it remembers no longer apply. The thread count is kept beside the context because
 * scaleInto() picks its libswscale call by it.
 */
#include "engine/convert/frame_converter.h"

#include <algorithm>

#include "engine/tuning.h"
#include "process/core_count.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace platform_impl {
namespace {

// The J formats mean full range by themselves; for other formats prepare() goes by the frame's
// color_range.
bool isFullRangeFormat(AVPixelFormat format) noexcept
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return false;
    }
}

int swsColorspace(AVColorSpace space) noexcept
{
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    // Untagged frames and the BT.601 tags end here: libswscale's default matrix is the BT.601 one.
    default: return SWS_CS_DEFAULT;
    }
}

SwsContext* makeContext(int srcWidth, int srcHeight, AVPixelFormat source, int width, int height,
                        int threads) noexcept
{
    SwsContext* context = sws_alloc_context();
    if (context == nullptr) return nullptr;
    // The options must be set before sws_init_context, which chooses the conversion routine and
    // sets up the slice threads from them. The first one refused ends the chain.
    const bool set = av_opt_set_int(context, "srcw", srcWidth, 0) >= 0 &&
                     av_opt_set_int(context, "srch", srcHeight, 0) >= 0 &&
                     av_opt_set_int(context, "src_format", source, 0) >= 0 &&
                     av_opt_set_int(context, "dstw", width, 0) >= 0 &&
                     av_opt_set_int(context, "dsth", height, 0) >= 0 &&
                     av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGR24, 0) >= 0 &&
                     av_opt_set_int(context, "sws_flags", SWS_BICUBIC, 0) >= 0 &&
                     av_opt_set_int(context, "threads", threads, 0) >= 0;
    if (!set || sws_init_context(context, nullptr, nullptr) < 0) {
        sws_freeContext(context);
        return nullptr;
    }
    return context;
}

}  // namespace

int converterThreads(int width, int height) noexcept
{
    // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit int holds.
    return static_cast<long>(width) * height >= kThreadedPixels ? std::min(kSliceThreads, usableCores()) : 1;
}

ScaleContext::~ScaleContext() { sws_freeContext(context_); }

// The context stays owned here: the pointer is good until a call with other arguments, or the
// destructor, frees it.
SwsContext* ScaleContext::get(int srcWidth, int srcHeight, AVPixelFormat source, int width, int height, int threads,
                              bool& fresh) noexcept
{
    // Resolved before the comparison, since threads_ holds the resolved count: a raw 0 would never
    // match it and would rebuild the context on every call.
    if (threads <= 0) threads = converterThreads(width, height);
    fresh = context_ == nullptr || srcWidth != srcWidth_ || srcHeight != srcHeight_ || source != source_ ||
            width != width_ || height != height_ || threads != threads_;
    if (!fresh) return context_;
    sws_freeContext(context_);  // joins its slice threads
    // A failed build leaves context_ null, so the next call counts as fresh and tries again even
    // with the same arguments.
    context_ = makeContext(srcWidth, srcHeight, source, width, height, threads);
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    source_ = source;
    width_ = width;
    height_ = height;
    threads_ = context_ != nullptr ? threads : 0;
    return context_;
}

bool scaleInto(SwsContext* context, int threads, const AVFrame& source, int width, int height, std::uint8_t* dst,
               std::ptrdiff_t pitch) noexcept
{
    if (threads <= 1) {
        std::uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(pitch), 0, 0, 0};
        // sws_scale answers the number of rows it wrote, so a smaller count is a failure.
        return sws_scale(context, source.data, source.linesize, 0, source.height, planes, strides) == height;
    }
    // sws_scale runs on one thread only; sws_scale_frame spreads the rows over the slice threads.
    // The frame API wants a referenced destination: a reference to dst that frees nothing.
    FramePtr out(av_frame_alloc());
    if (!out) return false;
    out->format = AV_PIX_FMT_BGR24;
    out->width = width;
    out->height = height;
    out->data[0] = dst;
    out->linesize[0] = static_cast<int>(pitch);
    // For 3840x2160 at a pitch of 11520 this is 24,883,200 bytes plus the slack, all of which dst
    // has to provide.
    const std::size_t bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height) + kConverterSlack;
    out->buf[0] = av_buffer_create(dst, bytes, [](void*, std::uint8_t*) {}, nullptr, 0);
    if (out->buf[0] == nullptr) return false;
    // Unlike sws_scale, a failure shows here as a negative AVERROR, not as a short row count.
    return sws_scale_frame(context, out.get(), &source) >= 0;
}

SwsContext* FrameConverter::prepare(const AVFrame& frame, int width, int height) noexcept
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    bool fresh = false;
    SwsContext* context = context_.get(frame.width, frame.height, format, width, height, threads_, fresh);
    if (context == nullptr) return nullptr;
    // A new context has libswscale's own details. The -1 equals neither range value, so the
    // comparison below cannot match and the details are set again.
    if (fresh) {
        matrix_ = nullptr;
        range_ = -1;
    }
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // RGB and palette formats need no YUV matrix; gray, with one component or two with alpha,
    // falls short of the three.
    const bool yuv = desc != nullptr && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) == 0 &&
                     desc->nb_components >= 3;
    if (!yuv) return context;
    // The coefficients sit in libswscale's static table, so comparing addresses is enough to tell
    // whether the matrix changed.
    const int* matrix = sws_getCoefficients(swsColorspace(frame.colorspace));
    const int range = isFullRangeFormat(format) || frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    // The details stay with the context (and its slices) until it is made anew: set them only when
    // they differ from what was last set on it.
    if (matrix == matrix_ && range == range_) return context;
    // The output is full range (1), brightness is unchanged (0), and contrast and saturation are
    // 1.0 in 16.16 fixed point (65536).
    sws_setColorspaceDetails(context, matrix, range, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    matrix_ = matrix;
    range_ = range;
    return context;
}

HRESULT FrameConverter::convert(const AVFrame& frame, int width, int height, std::uint8_t* dst,
                                std::ptrdiff_t pitch) noexcept
{
    if (frame.width <= 0 || frame.height <= 0) return E_FAIL;
    SwsContext* context = prepare(frame, width, height);
    if (context == nullptr) return E_FAIL;
    // The resolved count, not threads_, which may be 0 and would send a threaded context down the
    // one-thread path.
    return scaleInto(context, context_.threads(), frame, width, height, dst, pitch) ? S_OK : E_FAIL;
}

}  // namespace platform_impl
