// Intra clips decoded ahead of a play on several decoders side by side: a whole play (into a whole
// surface, whose storage the pictures take, and into part of a larger one, where they are copied),
// plays broken by jumps and closes in the middle of a play give, frame for frame, what a decode of
// each frame on its own gives (its picture, or its failure), with dropped chunks, a picture that
// fails to decode and palettized pictures; and a play seeks only to start.
#include <algorithm>

#include "tests/platform/clip_decode.h"
#include "tests/platform/ffmpeg_command.h"
#include "tests/platform/zeroed_chunk.h"

namespace platform_testing {
namespace {

struct Picture {
    bool failed = false;
    std::uint64_t hash = 0;
};

avigen::ClipOptions mjpegClip(std::vector<int> dropped = {})
{
    avigen::ClipOptions options;
    options.video = avigen::Video::Mjpeg;
    options.frames = 30;
    options.droppedFrames = std::move(dropped);
    return options;
}

// The MJPEG clip with the data of frame `frame` zeroed: no JPEG data, so that picture fails.
std::string clipWithFailingFrame(int frame)
{
    const std::string key = "intra-ahead-mjpeg-30-zeroed-" + std::to_string(frame);
    return clipWithZeroedChunk(avigen::clipPath(mjpegClip()), key, frame);
}

struct IntraCase {
    const char* name;
    std::string (*path)();
};
const IntraCase kIntraCases[] = {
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

Picture update(VideoGraph& v)
{
    std::vector<std::uint8_t> pixels;
    const HRESULT hr = v.update(pixels);
    return {hr != S_OK, hr == S_OK ? hashPixels(pixels) : 0};
}

// Each frame after a seek of its own, from the last to the first: no two requests in order, so
// nothing is decoded ahead.
std::vector<Picture> framesOnTheirOwn(const std::string& path)
{
    VideoGraph v;
    EXPECT_EQ(v.open(path), S_OK);
    STREAM_TIME duration = 0;
    EXPECT_EQ(v.graph->GetDuration(&duration), S_OK);
    const REFERENCE_TIME frameTime = v.avgTimePerFrame();
    const int frames = static_cast<int>((duration + frameTime / 2) / frameTime);
    std::vector<Picture> pictures(static_cast<std::size_t>(frames));
    for (int i = frames - 1; i >= 0; --i) {
        EXPECT_EQ(v.seekFrame(i, v.avgTimePerFrame()), S_OK);
        pictures[static_cast<std::size_t>(i)] = update(v);
    }
    return pictures;
}

// Updates a sample that stands at (x, y) in a larger surface, and hashes its rows there.
Picture updateAt(IDirectDrawStreamSample* sample, IDirectDrawSurface* surface, int x, int y, int width, int height)
{
    const HRESULT hr = sample->Update(0, nullptr, nullptr, 0);
    if (hr != S_OK) return {true, 0};
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    std::vector<std::uint8_t> pixels;
    for (int row = y; row < y + height; ++row) {
        const auto* from = static_cast<const std::uint8_t*>(desc.lpSurface) + row * desc.lPitch + 3 * x;
        pixels.insert(pixels.end(), from, from + 3 * width);
    }
    EXPECT_EQ(surface->Unlock(desc.lpSurface), DD_OK);
    return {false, hashPixels(pixels)};
}

void expectFrame(const Picture& got, const Picture& expected, int i, const char* what)
{
    EXPECT_EQ(got.failed, expected.failed) << "frame " << i << " " << what;
    EXPECT_EQ(got.hash, expected.hash) << "frame " << i << " " << what;
}

class IntraAheadThreadsTest : public PlatformTest, public testing::WithParamInterface<IntraCase> {};

void expectPlaysGiveEachFrameAsDecodedOnItsOwn(const std::string& path, const std::vector<Picture>& expected)
{
    const int n = static_cast<int>(expected.size());

    {
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        const long seeksBefore = platform_test::demuxerSeekCount();
        for (int i = 0; i < n; ++i) expectFrame(update(v), expected[static_cast<std::size_t>(i)], i, "in a whole play");
        HRESULT end = S_OK;
        v.nextIndex(&end);
        EXPECT_EQ(end, MS_S_ENDOFSTREAM);
        // The first request's, and one after each picture that fails (nothing around it is kept).
        const auto failed = std::count_if(expected.begin(), expected.end(), [](const Picture& p) { return p.failed; });
        EXPECT_LE(platform_test::demuxerSeekCount() - seeksBefore, 1 + failed);
    }
    {
        // A sample in a part of a larger surface: the pictures decoded ahead are copied into it.
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        ASSERT_EQ(v.stream->GetFormat(&desc, nullptr, nullptr, nullptr), S_OK);
        desc.dwWidth += 16;
        desc.dwHeight += 8;
        Ref<IDirectDrawSurface> larger;
        ASSERT_EQ(v.directDraw->CreateSurface(&desc, larger.out(), nullptr), DD_OK);
        const RECT part{8, 4, 8 + v.width, 4 + v.height};
        Ref<IDirectDrawStreamSample> sample;
        ASSERT_EQ(v.stream->CreateSample(larger.get(), &part, DDSFF_PROGRESSIVERENDER, sample.out()), S_OK);
        for (int i = 0; i < n; ++i)
            expectFrame(updateAt(sample.get(), larger.get(), 8, 4, v.width, v.height),
                        expected[static_cast<std::size_t>(i)], i, "in a play into part of a surface");
    }

    // Each row: where a play starts and how many frames it takes (a short jump ahead, as from 12 to
    // 16, lands among the frames decoded ahead).
    const struct {
        int from, frames;
    } plays[] = {{0, 10}, {5, 10}, {12, 6}, {2, 1}, {3, 6}, {n - 8, 8}, {9, 2}, {0, 4}, {13, 5}, {10, 3}, {16, 3}};
    for (int round = 0; round < 3; ++round) {
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        for (const auto& play : plays) {
            ASSERT_EQ(v.seekFrame(play.from, v.avgTimePerFrame()), S_OK);
            for (int i = play.from; i < play.from + play.frames && i < n; ++i)
                expectFrame(update(v), expected[static_cast<std::size_t>(i)], i, "in a play broken by jumps");
        }
        // The last play stops with the workers still decoding ahead: the close cancels them.
        ASSERT_EQ(v.seekFrame(round * 5, v.avgTimePerFrame()), S_OK);
        for (int i = round * 5; i < round * 5 + 4; ++i)
            expectFrame(update(v), expected[static_cast<std::size_t>(i)], i, "before a close");
    }
}

// Without the frame cache every jump decodes (and the plays after it decode ahead); with the default
// one, the frames played before come from it.
TEST_P(IntraAheadThreadsTest, PlaysJumpsAndClosesGiveEachFrameAsDecodedOnItsOwn)
{
    const std::string path = GetParam().path();
    const std::vector<Picture> expected = framesOnTheirOwn(path);
    ASSERT_GE(expected.size(), 20u);
    {
        SCOPED_TRACE("no frame cache");
        const platform_test::ScopedFrameCacheBudget noCache(0);
        expectPlaysGiveEachFrameAsDecodedOnItsOwn(path, expected);
    }
    SCOPED_TRACE("the default frame cache");
    expectPlaysGiveEachFrameAsDecodedOnItsOwn(path, expected);
}

INSTANTIATE_TEST_SUITE_P(Clips, IntraAheadThreadsTest, testing::ValuesIn(kIntraCases),
                         [](const testing::TestParamInfo<IntraCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform_testing
