#include "bench/support/bench_clips.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace bench {
namespace {

// Bump when a clip's content or encoding changes, so that stale cached files are not reused.
constexpr const char* kClipVersion = "c1";

// x264 keeps its GOP exactly (no scene-cut keyframes), so "GOP 250" is 250 frames between IDRs.
#define X264(gop, bf) "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g " #gop " -keyint_min " #gop \
    " -sc_threshold 0 -bf " #bf

const std::vector<BenchClip> kClips = {
    {"h264_gop25", "1080p H.264, GOP 25, 3 B-frames", 1920, 1080, 300, 25, 1, false, X264(25, 3)},
    {"h264_gop250", "1080p H.264, GOP 250, 3 B-frames", 1920, 1080, 300, 25, 1, false, X264(250, 3)},
    {"mpeg4_gop250", "1080p MPEG-4 ASP, GOP 250, 2 B-frames", 1920, 1080, 300, 25, 1, false,
     "-c:v mpeg4 -q:v 3 -g 250 -bf 2 -pix_fmt yuv420p"},
    {"mjpeg422", "1080p MJPEG 4:2:2", 1920, 1080, 300, 25, 1, true, "-c:v mjpeg -q:v 3 -pix_fmt yuvj422p"},
    {"dv", "DV NTSC 720x480 4:1:1", 720, 480, 300, 30000, 1001, true, "-c:v dvvideo -pix_fmt yuv411p"},
    {"huffyuv", "1080p HuffYUV 4:2:2", 1920, 1080, 100, 25, 1, true, "-c:v huffyuv -pix_fmt yuv422p"},
    {"h264_4k", "2160p H.264, GOP 50, 3 B-frames", 3840, 2160, 100, 25, 1, false, X264(50, 3)},
    {"mjpeg_4k", "2160p MJPEG 4:2:0", 3840, 2160, 100, 25, 1, true, "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p"},
};

// The play table's clips. Camera bitrates: 40 Mb/s at 1080p and 100 Mb/s at 2160p for the long-GOP
// codecs, as consumer cameras record; MJPEG at quality 3 and DV at its fixed 25 Mb/s; HuffYUV and
// FFV1 are lossless (FFV1 as archives write it: version 3, 16 slices, every frame a keyframe).
#define CAMERA_1080P " -b:v 40M -maxrate 50M -bufsize 50M"
#define CAMERA_2160P " -b:v 100M -maxrate 120M -bufsize 120M"
#define MPEG4(gop) "-c:v mpeg4 -g " #gop " -bf 2 -pix_fmt yuv420p"
#define HUFFYUV "-c:v huffyuv -pix_fmt yuv422p"
#define FFV1 "-c:v ffv1 -level 3 -slices 16 -g 1 -pix_fmt yuv422p"
#define MJPEG "-c:v mjpeg -q:v 3 -pix_fmt yuvj422p"
#define DV "-c:v dvvideo -pix_fmt yuv411p"
#define PLAY_CLIPS(content, tag, h1080, h2160, m1080, m2160)                                                                   \
    {#tag "_h264_1080p", "1080p H.264, GOP 250, 3 B", 1920, 1080, 300, 25, 1, false, X264(250, 3) h1080, content}, \
    {#tag "_mpeg4_1080p", "1080p MPEG-4 ASP, GOP 250, 2 B", 1920, 1080, 300, 25, 1, false,                         \
     MPEG4(250) m1080, content},                                                                                   \
    {#tag "_huffyuv_1080p", "1080p HuffYUV 4:2:2", 1920, 1080, 300, 25, 1, true, HUFFYUV, content},                \
    {#tag "_ffv1_1080p", "1080p FFV1 4:2:2", 1920, 1080, 300, 25, 1, true, FFV1, content},                         \
    {#tag "_mjpeg_1080p", "1080p MJPEG 4:2:2", 1920, 1080, 300, 25, 1, true, MJPEG, content, true},                \
    {#tag "_dv", "DV NTSC 720x480 4:1:1", 720, 480, 300, 30000, 1001, true, DV, content},                           \
    {#tag "_h264_2160p", "2160p H.264, GOP 50, 3 B", 3840, 2160, 300, 25, 1, false, X264(50, 3) h2160, content},   \
    {#tag "_mpeg4_2160p", "2160p MPEG-4 ASP, GOP 50, 2 B", 3840, 2160, 300, 25, 1, false,                          \
     MPEG4(50) m2160, content},                                                                                    \
    {#tag "_huffyuv_2160p", "2160p HuffYUV 4:2:2", 3840, 2160, 300, 25, 1, true, HUFFYUV, content},                \
    {#tag "_ffv1_2160p", "2160p FFV1 4:2:2", 3840, 2160, 300, 25, 1, true, FFV1, content},                         \
    {#tag "_mjpeg_2160p", "2160p MJPEG 4:2:2", 3840, 2160, 300, 25, 1, true, MJPEG, content, true}

// testsrc2 has x264 at its default quality and MPEG-4 at quality 3, as the access clips.
const std::vector<BenchClip> kPlayClips = {
    PLAY_CLIPS(Content::camera, camera, CAMERA_1080P, CAMERA_2160P, CAMERA_1080P, CAMERA_2160P),
    PLAY_CLIPS(Content::testsrc2, testsrc2, "", "", " -q:v 3", " -q:v 3"),
};

#undef X264
#undef CAMERA_1080P
#undef CAMERA_2160P
#undef MPEG4
#undef HUFFYUV
#undef FFV1
#undef MJPEG
#undef DV
#undef PLAY_CLIPS

std::string rate(const BenchClip& clip) { return std::to_string(clip.rateNum) + "/" + std::to_string(clip.rateDen); }

// The ffmpeg command's input options for the clip's pictures.
std::string source(const BenchClip& clip)
{
    const std::string size = std::to_string(clip.width) + "x" + std::to_string(clip.height);
    if (clip.content == Content::testsrc2) return "-f lavfi -i testsrc2=size=" + size + ":rate=" + rate(clip);
    // The still is a quarter larger than the picture each way, so the crop has room to pan (one
    // sweep in 12 s across, 17 s down); the patch is half the picture's height, turning 0.6 rad/s.
    const int stillWidth = clip.width * 5 / 4, stillHeight = clip.height * 5 / 4, patch = clip.height / 2;
    const std::string still = std::to_string(stillWidth) + "x" + std::to_string(stillHeight);
    return "-filter_complex 'mandelbrot=s=" + still +
           ":maxiter=400:start_x=-0.743643887:start_y=0.1318259042:start_scale=0.012:end_scale=0.012:end_pts=1"
           ":inner=mincol:outer=normalized_iteration_count,trim=end_frame=1,format=yuv444p,loop=loop=-1:size=1,"
           "setpts=N/(" + rate(clip) + ")/TB,split[still][patch];"
           "[patch]crop=" + std::to_string(patch) + ":" + std::to_string(patch) + ":" +
           std::to_string(stillWidth / 3) + ":" + std::to_string(stillHeight / 3) + ",rotate=a=0.6*t:c=none[spin];"
           "[still]crop=w=" + std::to_string(clip.width) + ":h=" + std::to_string(clip.height) +
           ":x=(iw-ow)/2*(1+sin(2*PI*t/12)):y=(ih-oh)/2*(1+sin(2*PI*t/17))[pan];"
           "[pan][spin]overlay=x=W/2+W/4*cos(2*PI*t/5)-w/2:y=H/2+H/4*sin(2*PI*t/5)-h/2,"
           "noise=c0s=10:c1s=5:c2s=5:allf=t+u'";
}

std::filesystem::path cacheFolder()
{
    // A variable that is set but empty counts as unset. The fallback carries the user id, so users
    // sharing a temporary folder get separate caches.
    if (const char* dir = std::getenv("HALVORN_TEST_DATA"); dir != nullptr && *dir != '\0') return dir;
    return std::filesystem::temp_directory_path() / ("halvorn-testdata-" + std::to_string(getuid()));
}

}  // namespace

const std::vector<BenchClip>& benchClips() { return kClips; }

const std::vector<BenchClip>& playClips() { return kPlayClips; }

const BenchClip& benchClip(const std::string& key)
{
    for (const auto* clips : {&kClips, &kPlayClips})
        for (const BenchClip& clip : *clips)
            if (key == clip.key) return clip;
    throw std::runtime_error("no bench clip " + key);
}

std::string benchClipPath(const BenchClip& clip)
{
    const std::filesystem::path folder = cacheFolder();
    const std::filesystem::path path = folder / (std::string("bench-") + clip.key + "-" + kClipVersion + ".avi");
    if (std::filesystem::exists(path)) return path.string();
    std::filesystem::create_directories(folder);
    // Written under a name of its own, then renamed: a parallel run never sees half a file.
    const std::filesystem::path partial = path.string() + ".part" + std::to_string(getpid()) + ".avi";
    const std::string command = "ffmpeg -nostdin -v error " + source(clip) + " -frames:v " +
                                std::to_string(clip.frames) + " " + clip.encoding + " -an -y '" + partial.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove(partial);
        throw std::runtime_error("could not write " + path.string() + ": " + command);
    }
    std::filesystem::rename(partial, path);
    return path.string();
}

double timedCommand(const std::string& command)
{
    // A steady clock cannot jump when the system time is adjusted; the measured span includes
    // starting the shell.
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
