/*
 * Scales decoded pictures into BGR24 rows through one swscale context that the converter owns
 * until it is destroyed. For each picture, the context is first matched to the frame's size and
 * format, then given the frame's YUV matrix and range, and only then used to scale. The context
 * carries over from call to call, so two threads must not convert with one object at once.
 */
#include "frame_converter.h"

#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace platform_impl {
namespace {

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
    default: return SWS_CS_DEFAULT;
    }
}

}  // namespace

FrameConverter::~FrameConverter() { sws_freeContext(context_); }

HRESULT FrameConverter::prepare(const AVFrame& frame, int width, int height) noexcept
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    // Hands back the same context while sizes and format are unchanged, otherwise frees it and
    // makes another, so no copy of the old pointer may be kept.
    context_ = sws_getCachedContext(context_, frame.width, frame.height, format, width, height, AV_PIX_FMT_BGR24,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (context_ == nullptr) return E_FAIL;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Grey formats have fewer than three components and, like RGB and palette formats, skip the
    // matrix setup.
    const bool yuv = desc != nullptr && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) == 0 &&
                     desc->nb_components >= 3;
    if (!yuv) return S_OK;
    const int* matrix = sws_getCoefficients(swsColorspace(frame.colorspace));
    const int range = isFullRangeFormat(format) || frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    // The details stay with the context until it is made anew: set them only when they differ.
    int *srcMatrix = nullptr, *dstMatrix = nullptr;
    int srcRange = -1, dstRange = -1, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(context_, &srcMatrix, &srcRange, &dstMatrix, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0 &&
        std::memcmp(srcMatrix, matrix, 4 * sizeof(int)) == 0 && srcRange == range && dstRange == 1)
        return S_OK;
    // Destination range 1 means full range; brightness 0 with contrast and saturation at 1 << 16,
    // which is 1.0 in 16.16 fixed point, leaves the picture unadjusted.
    sws_setColorspaceDetails(context_, matrix, range, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    return S_OK;
}

HRESULT FrameConverter::convert(const AVFrame& frame, int width, int height, std::uint8_t* dst,
                                std::ptrdiff_t pitch) noexcept
{
    if (frame.width <= 0 || frame.height <= 0) return E_FAIL;
    if (const HRESULT hr = prepare(frame, width, height); FAILED(hr)) return hr;
    std::uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(pitch), 0, 0, 0};
    // The result is the number of rows written, so a short count fails even though dst may already
    // be partly filled.
    const int rows = sws_scale(context_, frame.data, frame.linesize, 0, frame.height, planes, strides);
    return rows == height ? S_OK : E_FAIL;
}

}  // namespace platform_impl
