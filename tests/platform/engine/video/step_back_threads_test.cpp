// Walks backward frame by frame over long-GOP clips, the GOP before the frames the frame cache
// holds decoded into it on the worker while they are served: every frame is the sequential
// decode's across GOP boundaries, with B-frames, open GOPs and dropped chunks, at full speed and
// with pauses, the cache holding every GOP or little more than one, and in walks broken by jumps
// and plays that stop the worker in the middle of a fill; the GOP before is decoded with no
// request under way; and a picture that fails to decode in the GOP being filled gives, at every
// frame, what a request of its own in a graph of its own gives.
#include <chrono>
#include <optional>
#include <thread>

#include "tests/platform/clip_decode.h"
#include "tests/platform/zeroed_chunk.h"

namespace platform_testing {
namespace {

constexpr int kFrames = 60;

avigen::ClipOptions gopClip(avigen::Video video, bool openGop = false, std::vector<int> dropped = {})
{
    avigen::ClipOptions options;
    options.video = video;
    options.frames = kFrames;
    options.gop = 12;
    options.openGop = openGop;
    options.droppedFrames = std::move(dropped);
    return options;
}

struct WalkCase {
    const char* name;
    avigen::ClipOptions options;
};
const WalkCase kWalkCases[] = {
    {"h264", gopClip(avigen::Video::H264)},
    {"h264_open_gop", gopClip(avigen::Video::H264, true)},
    {"h264_dropped", gopClip(avigen::Video::H264, false, {11, 12, 13, 35, 47, 56})},
    {"mpeg4", gopClip(avigen::Video::Mpeg4)},
    {"mpeg4_packed", gopClip(avigen::Video::Mpeg4Packed)},
    {"mpeg4_dropped", gopClip(avigen::Video::Mpeg4, false, {11, 12, 13, 35, 47, 56})},
};

struct Picture {
    HRESULT status = S_OK;
    std::uint64_t hash = 0;
    bool operator==(const Picture&) const = default;
};

Picture pictureAt(VideoGraph& v, int n)
{
    EXPECT_EQ(v.seekFrame(n, v.avgTimePerFrame()), S_OK);
    std::vector<std::uint8_t> pixels;
    const HRESULT hr = v.update(pixels);
    return {hr, hr == S_OK ? hashPixels(pixels) : 0};
}

// From the last frame to the first, one step back at a time, pausing after each step.
std::vector<Picture> walkBack(const std::string& path, std::chrono::milliseconds pause)
{
    VideoGraph v;
    EXPECT_EQ(v.open(path), S_OK);
    std::vector<Picture> walked(kFrames);
    for (int n = kFrames - 1; n >= 0; --n) {
        walked[n] = pictureAt(v, n);
        std::this_thread::sleep_for(pause);
    }
    return walked;
}

class StepBackThreadsTest : public PlatformTest, public testing::WithParamInterface<WalkCase> {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        path_ = avigen::clipPath(GetParam().options);
        VideoGraph v;
        ASSERT_EQ(v.open(path_), S_OK);
        for (const DecodedFrame& frame : decodeToEnd(v)) sequential_.push_back({S_OK, frame.hash});
        ASSERT_EQ(static_cast<int>(sequential_.size()), kFrames);
    }

    std::string path_;
    std::vector<Picture> sequential_;
};

TEST_P(StepBackThreadsTest, AWalkBackGivesTheSequentialPictures)
{
    const std::string& path = path_;
    const std::vector<Picture>& sequential = sequential_;
    // The default cache holds every GOP of these clips; 800 KB holds 16 of their pictures: a GOP
    // of 12 only beside the last two frames still to come.
    const struct {
        const char* name;
        long long bytes;  // -1: the default
    } budgets[] = {{"the default frame cache", -1}, {"a frame cache of 16 pictures", 20 * 40 * 1024}};
    for (const auto& budget : budgets) {
        std::optional<platform_test::ScopedFrameCacheBudget> cache;
        if (budget.bytes >= 0) cache.emplace(static_cast<std::size_t>(budget.bytes));
        for (const auto pause : {std::chrono::milliseconds(0), std::chrono::milliseconds(3)}) {
            SCOPED_TRACE(std::string(budget.name) + ", pausing " + std::to_string(pause.count()) + " ms");
            const std::vector<Picture> walked = walkBack(path, pause);
            for (int n = 0; n < kFrames; ++n) EXPECT_EQ(walked[n], sequential[n]) << "frame " << n;
        }
    }
}

// Walks broken by jumps and plays, each coming while the worker fills behind the walk before it.
TEST_P(StepBackThreadsTest, WalksBrokenByJumpsAndPlaysGiveTheSequentialPictures)
{
    // Each row: where a run starts, how many frames it takes and which way.
    const struct {
        int from, frames, step;
    } runs[] = {{59, 8, -1}, {20, 6, 1}, {25, 12, -1}, {45, 3, -1}, {46, 5, 1}, {50, 30, -1}, {5, 4, 1}};
    VideoGraph v;
    ASSERT_EQ(v.open(path_), S_OK);
    for (const auto& run : runs) {
        for (int i = 0, n = run.from; i < run.frames && n >= 0 && n < kFrames; ++i, n += run.step)
            EXPECT_EQ(pictureAt(v, n), sequential_[n]) << "frame " << n << " of the run from " << run.from;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, StepBackThreadsTest, testing::ValuesIn(kWalkCases),
                         [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// Whether the decoders give out at least `pictures` more than `from` within two seconds.
bool decodesWithinTwoSeconds(long from, long pictures)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (platform_test::decodedPictureCount() - from < pictures && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return platform_test::decodedPictureCount() - from >= pictures;
}

TEST_F(PlatformTest, ThePreviousGopIsDecodedWhileTheCurrentOneIsServed)
{
    const std::string path = avigen::clipPath(gopClip(avigen::Video::H264));
    VideoGraph v;
    ASSERT_EQ(v.open(path), S_OK);
    // The jump to the last frame decodes the last GOP (56 to 59 in this clip) into the cache; two
    // steps back make a walk, whose frames come from there.
    for (const int n : {59, 58, 57}) ASSERT_EQ(pictureAt(v, n).status, S_OK) << "frame " << n;
    EXPECT_TRUE(decodesWithinTwoSeconds(platform_test::decodedPictureCount(), 12))
        << "the GOP before (44 to 55) decoded with no request under way";
}

TEST_F(PlatformTest, AFailureInTheGopBeingFilledIsAnsweredAtItsFrame)
{
    // Chunk 40 lies in the GOP from 32, which the walk fills while it is served from the next one.
    const std::string path =
        clipWithZeroedChunk(avigen::clipPath(gopClip(avigen::Video::H264)), "step-back-h264-60-zeroed-40", 40);
    std::vector<Picture> onTheirOwn(kFrames);
    for (int n = 0; n < kFrames; ++n) {
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        onTheirOwn[n] = pictureAt(v, n);
    }
    ASSERT_NE(onTheirOwn[40].status, S_OK) << "the zeroed chunk decodes";
    for (const auto pause : {std::chrono::milliseconds(0), std::chrono::milliseconds(3)}) {
        SCOPED_TRACE("pausing " + std::to_string(pause.count()) + " ms");
        const std::vector<Picture> walked = walkBack(path, pause);
        for (int n = 0; n < kFrames; ++n) EXPECT_EQ(walked[n], onTheirOwn[n]) << "frame " << n;
    }
}

}  // namespace
}  // namespace platform_testing
