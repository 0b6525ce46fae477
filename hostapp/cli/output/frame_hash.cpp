/*
 * Formats the text lines that identify delivered frames by a hash of their pixels. The MD5 form
 * has a header, to be printed once before the frame lines, while the FNV form has none. Both
 * hashes read the raster from the top row down, so the storage order of the rows does not affect
 * them.
 */
#include "hostapp/cli/output/frame_hash.h"

#include <fmt/format.h>

#ifndef _WIN32
extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}
#endif

#include <memory>

namespace halvorn::cli {
namespace {

#ifndef _WIN32
// The context comes from libavutil's allocator and has to go back through av_free, not delete.
struct Md5Free {
    void operator()(AVMD5* context) const { av_free(context); }
};

std::string md5OfPixels(const HostRaster& raster)
{
    const std::unique_ptr<AVMD5, Md5Free> context(av_md5_alloc());
    if (!context) return "out of memory";
    av_md5_init(context.get());
    // Only the visible pixels, four bytes each, are hashed; padding at the end of a row would
    // change the digest.
    const std::size_t rowBytes = static_cast<std::size_t>(raster.width()) * 4;
    for (std::int32_t y = 0; y < raster.height(); ++y) av_md5_update(context.get(), raster.topDownRow(y), rowBytes);
    std::uint8_t digest[16];
    av_md5_final(context.get(), digest);
    return fmt::format("{:02x}", fmt::join(digest, digest + 16, ""));
}
#endif

}  // namespace

bool frameHashAvailable([[maybe_unused]] FrameHash hash)
{
#ifdef _WIN32
    return hash != FrameHash::md5;
#else
    return true;
#endif
}

std::string framemd5Header(Fraction timeBase, std::int32_t width, std::int32_t height, Fraction sampleAspect)
{
    // As libavformat's framehash muxer writes it for one rawvideo stream, without the #software
    // line that -fflags +bitexact leaves out.
    const Fraction tb = timeBase.reduced();
    // 0/1 is how FFmpeg writes an unknown aspect.
    const Fraction sar = sampleAspect.valid() ? sampleAspect.reduced() : Fraction{0, 1};
    return fmt::format("#format: frame checksums\n#version: 2\n#hash: MD5\n#tb 0: {}/{}\n#media_type 0: video\n"
                       "#codec_id 0: rawvideo\n#dimensions 0: {}x{}\n#sar 0: {}/{}\n"
                       "#stream#, dts,        pts, duration,     size, hash\n",
                       tb.num, tb.den, width, height, sar.num, sar.den);
}

std::string frameHashLine([[maybe_unused]] FrameHash hash, const HostRaster& raster, std::int64_t index, std::int64_t hostTime)
{
#ifndef _WIN32
    // One time-base unit is one frame, so the index serves as both dts and pts and the duration is
    // 1. The size is computed in 64 bits: 640 x 480 gives 1228800.
    if (hash == FrameHash::md5)
        return fmt::format("0, {:10d}, {:10d}, {:8d}, {:8d}, {}\n", index, index, 1,
                           std::int64_t{raster.width()} * raster.height() * 4, md5OfPixels(raster));
#endif
    return fmt::format("frame {} time {} {}x{} fnv1a64 {:016x}\n", index, hostTime, raster.width(), raster.height(), hashPixels(raster));
}

}  // namespace halvorn::cli
