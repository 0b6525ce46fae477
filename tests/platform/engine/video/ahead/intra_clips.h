// The intra clips the side-by-side workers' tests play, forward and backward: MJPEG with dropped
// chunks and with a picture that fails to decode, DV, HuffYUV and palettized pictures; and what a
// frame's request gives (its picture's hash, or its failure).
#pragma once

#include <string>
#include <vector>

#include "tests/platform/clip_decode.h"
#include "tests/platform/ffmpeg_command.h"
#include "tests/platform/zeroed_chunk.h"

namespace platform_testing {

struct Picture {
    bool failed = false;
    std::uint64_t hash = 0;
};

inline avigen::ClipOptions mjpegClip(std::vector<int> dropped = {})
{
    avigen::ClipOptions options;
    options.video = avigen::Video::Mjpeg;
    options.frames = 30;
    options.droppedFrames = std::move(dropped);
    return options;
}

// The MJPEG clip with the data of frame `frame` zeroed: no JPEG data, so that picture fails.
inline std::string clipWithFailingFrame(int frame)
{
    const std::string key = "intra-ahead-mjpeg-30-zeroed-" + std::to_string(frame);
    return clipWithZeroedChunk(avigen::clipPath(mjpegClip()), key, frame);
}

struct IntraCase {
    const char* name;
    std::string (*path)();
};
inline const IntraCase kIntraCases[] = {
    {"mjpeg_dropped_chunks", [] { return avigen::clipPath(mjpegClip({10, 11, 12, 20, 26, 29})); }},
    {"mjpeg_failing_picture", [] { return clipWithFailingFrame(14); }},
    {"dv_ntsc",
     [] {
         avigen::ClipOptions options;
         options.video = avigen::Video::DvNtsc;
         options.frames = 20;
         return avigen::clipPath(options);
     }},
    {"huffyuv", [] { return ffmpegClip("huffyuv_64x48_24", "-c:v huffyuv -pix_fmt yuv422p"); }},
    {"palette_8_bits", [] { return ffmpegClip("pal8_64x48_24", "-c:v rawvideo -pix_fmt pal8"); }},
    {"palette_1_bit", [] { return ffmpegClip("monob_64x48_24", "-c:v rawvideo -pix_fmt monob"); }},
    {"palette_changes", wholePaletteChangesClip},
    {"palette_partial_changes", partialPaletteChangesClip},
};

// The frames of the graph's clip, from its duration.
inline int frameCount(VideoGraph& v)
{
    STREAM_TIME duration = 0;
    EXPECT_EQ(v.graph->GetDuration(&duration), S_OK);
    const REFERENCE_TIME frameTime = v.avgTimePerFrame();
    return static_cast<int>((duration + frameTime / 2) / frameTime);
}

inline Picture update(VideoGraph& v)
{
    std::vector<std::uint8_t> pixels;
    const HRESULT hr = v.update(pixels);
    return {hr != S_OK, hr == S_OK ? hashPixels(pixels) : 0};
}

}  // namespace platform_testing
