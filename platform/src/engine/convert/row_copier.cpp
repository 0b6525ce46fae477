/*
 * Copies a BGR24 picture in bands when converterThreads() grants it more than one thread, and
 * otherwise, or when the bands fail, row by row with memcpy. The band path wraps src in a frame
 * and runs it through scaleInto() with the same size and format on both sides.
 */
#include "engine/convert/row_copier.h"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace platform_impl {

void RowCopier::copy(const std::uint8_t* src, std::uint8_t* dst, std::ptrdiff_t pitch, std::size_t rowBytes,
                     int height) noexcept
{
    const int width = static_cast<int>(rowBytes / 3);
    // Only whole pixels can go through libswscale: 5760 bytes make 1920 pixels, while 5761 would
    // lose one byte. After a failed band copy the loop below writes every row again.
    if (rowBytes % 3 == 0 && converterThreads(width, height) > 1 && copyInBands(src, dst, pitch, width, height))
        return;
    for (int y = 0; y < height; ++y) std::memcpy(dst + y * pitch, src + y * pitch, rowBytes);
}

bool RowCopier::copyInBands(const std::uint8_t* src, std::uint8_t* dst, std::ptrdiff_t pitch, int width,
                            int height) noexcept
{
    bool fresh = false;
    SwsContext* context = context_.get(width, height, AV_PIX_FMT_BGR24, width, height, 0, fresh);
    if (context == nullptr) return false;
    FramePtr source(av_frame_alloc());
    if (!source) return false;
    source->format = AV_PIX_FMT_BGR24;
    source->width = width;
    source->height = height;
    // libswscale only reads the source; the reference frees nothing.
    source->data[0] = const_cast<std::uint8_t*>(src);
    source->linesize[0] = static_cast<int>(pitch);
    const std::size_t bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height) + kConverterSlack;
    source->buf[0] = av_buffer_create(source->data[0], bytes, [](void*, std::uint8_t*) {}, nullptr, 0);
    if (source->buf[0] == nullptr) return false;
    return scaleInto(context, context_.threads(), *source, width, height, dst, pitch);
}

}  // namespace platform_impl
