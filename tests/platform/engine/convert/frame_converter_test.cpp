// FrameConverter and RowCopier: the bands on libswscale's slice threads give the same bytes as one
// pass, for every picture format the decoders hand out, at odd and tiny sizes, with the surface's
// pitch (its padding and the slack after the last row included).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/src/engine/convert/frame_converter.h"
#include "platform/src/engine/convert/row_copier.h"
#include "platform/src/com/surface.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

using platform_impl::FrameConverter;
using platform_impl::FramePtr;
using platform_impl::kConverterSlack;
using platform_impl::RowCopier;

// Feeds seeded noise through FrameConverter and RowCopier and compares the output bytes.
// noisePicture builds the source frame, or returns null when its buffers can't be allocated, and
// converted runs one conversion and returns the whole output buffer. The first converter test
// compares converters built with different arguments on the same frame, the second reuses one
// converter after a tag change and checks it against a fresh one. The RowCopier test makes its own
// noise and compares row by row.
FramePtr noisePicture(AVPixelFormat format, int width, int height, unsigned seed)
{
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    std::mt19937 random(seed);
    // Fills by buffer size rather than by picture width, so row padding holds noise too. The loop
    // ends at the first plane without a buffer, and the cast keeps the low byte of each random
    // number.
    for (int p = 0; p < 4 && frame->buf[p] != nullptr; ++p)
        for (std::size_t i = 0; i < frame->buf[p]->size; ++i)
            frame->buf[p]->data[i] = static_cast<std::uint8_t>(random());
    // A palette entry is a native-endian 32-bit ARGB value, so on a little-endian machine byte 3
    // is the alpha of entry 0.
    if (format == AV_PIX_FMT_PAL8) std::memset(frame->data[1] + 3, 0xFF, 1);  // an opaque entry among noise
    return frame;
}

std::vector<std::uint8_t> converted(FrameConverter& converter, const AVFrame& frame, int width, int height)
{
    const std::ptrdiff_t pitch = platform_impl::surfacePitch(static_cast<DWORD>(width));
    // Both sides of a comparison start from the same 0x5A fill, so bytes neither conversion writes
    // compare equal, while a stray write by just one of them shows unless it happens to be 0x5A.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height) + kConverterSlack,
                                  0x5A);
    // ASSERT_EQ can't be used in a function that returns a value. A failed conversion is recorded
    // and the buffer still goes back to the caller.
    EXPECT_EQ(converter.convert(frame, width, height, out.data(), pitch), S_OK);
    return out;
}

TEST(FrameConverter, SliceThreadsWriteTheBytesOfOnePass)
{
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ422P,
                                     AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUV411P,  AV_PIX_FMT_YUV410P, AV_PIX_FMT_NV12,
                                     AV_PIX_FMT_YUYV422,  AV_PIX_FMT_UYVY422,  AV_PIX_FMT_GRAY8,   AV_PIX_FMT_PAL8,
                                     AV_PIX_FMT_RGB24,    AV_PIX_FMT_BGR24,    AV_PIX_FMT_BGRA,    AV_PIX_FMT_RGB555LE,
                                     AV_PIX_FMT_YUV420P10LE};
    // The first six keep the picture size, the last two scale up and down. Odd sizes make
    // subsampled chroma round up: 321x241 in 4:2:0 has 161x121 chroma samples.
    const struct {
        int width, height, outWidth, outHeight;
    } sizes[] = {{1, 1, 1, 1},           {2, 2, 2, 2},           {3, 5, 3, 5},
                 {321, 241, 321, 241},   {1281, 723, 1281, 723}, {2561, 1441, 2561, 1441},
                 {640, 360, 2561, 1441}, {3841, 2161, 1920, 1080}};
    for (const AVPixelFormat format : formats)
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(format)) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height) + " to " + std::to_string(size.outWidth) + "x" +
                         std::to_string(size.outHeight));
            FramePtr frame = noisePicture(format, size.width, size.height, 15);
            ASSERT_TRUE(frame);
            // Width and height are odd together in this table, so 1281x723 is tagged BT.709 full
            // range and 640x360 unspecified limited range.
            frame->colorspace = size.width % 2 != 0 ? AVCOL_SPC_BT709 : AVCOL_SPC_UNSPECIFIED;
            frame->color_range = size.height % 2 != 0 ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
            // New converters for each case keep state from an earlier format or size out of the
            // comparison.
            FrameConverter onePass(1), inBands(4), byItsSize;
            const auto expected = converted(onePass, *frame, size.outWidth, size.outHeight);
            EXPECT_TRUE(converted(inBands, *frame, size.outWidth, size.outHeight) == expected);
            EXPECT_TRUE(converted(byItsSize, *frame, size.outWidth, size.outHeight) == expected);
        }
}

TEST(FrameConverter, ATagChangeOnTheSameContextTakesEffect)
{
    FramePtr frame = noisePicture(AV_PIX_FMT_YUV420P, 2560, 1440, 7);
    ASSERT_TRUE(frame);
    FrameConverter kept, fresh(4);
    const auto limited = converted(kept, *frame, 2560, 1440);
    // Only the tag changes. Pixels, format and size stay the same, so nothing else tells the kept
    // converter that its output must differ.
    frame->color_range = AVCOL_RANGE_JPEG;
    const auto full = converted(kept, *frame, 2560, 1440);
    // Without this check the test would also pass if both converters ignored the range tag.
    EXPECT_FALSE(full == limited);
    EXPECT_TRUE(full == converted(fresh, *frame, 2560, 1440));
}

TEST(RowCopier, CopiesTheRowsOfEverySize)
{
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {7, 3}, {2559, 1439}, {2561, 1441}, {3840, 2160}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const std::ptrdiff_t pitch = platform_impl::surfacePitch(static_cast<DWORD>(size.width));
        const std::size_t bytes =
            static_cast<std::size_t>(pitch) * static_cast<std::size_t>(size.height) + kConverterSlack;
        std::vector<std::uint8_t> src(bytes), dst(bytes, 0);
        std::mt19937 random(3);
        for (auto& b : src) b = static_cast<std::uint8_t>(random());
        RowCopier copier;
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(size.width);
        copier.copy(src.data(), dst.data(), pitch, rowBytes, size.height);
        // Compares only the picture bytes, 21 per row at width 7. What the copy does with the
        // padding up to the pitch is left open.
        for (int y = 0; y < size.height; ++y)
            ASSERT_EQ(std::memcmp(dst.data() + y * pitch, src.data() + y * pitch, rowBytes), 0) << "row " << y;
    }
}

}  // namespace
