// Frame-exact delivery on generated clips of every codec: a sequential decode shows each frame's
// own index, and seeks in every order give the very picture the sequential decode gave.
#include <algorithm>
#include <optional>
#include <random>

#include "tests/platform/clip_decode.h"
#include "tests/support/test_seed.h"

namespace platform_testing {
namespace {

struct SeekCase {
    const char* name;
    avigen::ClipOptions options;
};

avigen::ClipOptions clip(avigen::Video video, int frames, int gop = 12, bool openGop = false,
                         std::vector<int> dropped = {})
{
    avigen::ClipOptions o;
    o.video = video;
    o.frames = frames;
    o.gop = gop;
    o.openGop = openGop;
    o.droppedFrames = std::move(dropped);
    return o;
}

// The index frame i shows: its own, or for a dropped frame the last one before it.
int shownAt(const avigen::ClipOptions& options, int i)
{
    const auto& dropped = options.droppedFrames;
    while (i > 0 && std::find(dropped.begin(), dropped.end(), i) != dropped.end()) --i;
    return i;
}

const SeekCase kSeekCases[] = {
    {"raw", clip(avigen::Video::RawBgr24, 40)},
    {"mjpeg", clip(avigen::Video::Mjpeg, 40)},
    {"dv_ntsc", clip(avigen::Video::DvNtsc, 20)},
    {"dv_pal", clip(avigen::Video::DvPal, 20)},
    {"ffv1", clip(avigen::Video::Ffv1, 40)},
    {"mpeg4", clip(avigen::Video::Mpeg4, 60)},
    {"mpeg4_packed", clip(avigen::Video::Mpeg4Packed, 60)},
    {"h264", clip(avigen::Video::H264, 60)},
    {"h264_open_gop", clip(avigen::Video::H264, 60, 12, true)},
    {"h264_long_gop", clip(avigen::Video::H264, 60, 250)},
    // Long runs before the target, where seeks skip the non-reference pictures on the way, and
    // dropped frames next to the B-frames skipped.
    {"h264_open_long_gop", clip(avigen::Video::H264, 60, 250, true)},
    {"h264_long_gop_dropped", clip(avigen::Video::H264, 60, 250, false, {21, 22, 23, 30, 41, 56})},
    {"mpeg4_long_gop", clip(avigen::Video::Mpeg4, 60, 250)},
    {"mpeg4_packed_long_gop", clip(avigen::Video::Mpeg4Packed, 60, 250)},
    {"mpeg4_long_gop_dropped", clip(avigen::Video::Mpeg4, 60, 250, false, {21, 22, 23, 30, 41, 56})},
};

class VideoSeekTest : public PlatformTest, public testing::WithParamInterface<SeekCase> {};

// A sequential decode shows every index; seeks to the edges, back and forth, and to random
// targets give the sequential picture, and the one after it.
void expectSeeksGiveTheSequentialPicture(const avigen::ClipOptions& options)
{
    const std::string path = avigen::clipPath(options);
    VideoGraph v;
    ASSERT_EQ(v.open(path), S_OK);
    const long seeksBefore = platform_test::demuxerSeekCount();
    const std::vector<DecodedFrame> sequential = decodeToEnd(v);
    // One seek at most, to start; consecutive updates never seek.
    EXPECT_LE(platform_test::demuxerSeekCount() - seeksBefore, 1);
    const int n = options.frames;
    ASSERT_EQ(static_cast<int>(sequential.size()), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(sequential[i].shown, shownAt(options, i)) << "frame " << i;

    std::vector<int> targets = {0, 1, 2, 11, 12, 13, n - 2, n - 1, n - 1, 5, 4, 3, 13, 12, 11, 0};
    // Every frame once, most of them jumps back (23 is prime to the clips' lengths), then every
    // frame stepping back from the end.
    for (int k = 0; k < n; ++k) targets.push_back(n - 1 - k * 23 % n);
    for (int k = n - 1; k >= 0; --k) targets.push_back(k);
    const unsigned seed = halvorn_test::testSeed();
    std::mt19937 random(seed);
    for (int k = 0; k < 40; ++k) targets.push_back(static_cast<int>(random() % n));
    const REFERENCE_TIME frameTime = v.avgTimePerFrame();
    for (int target : targets) {
        ASSERT_EQ(v.seekFrame(target, frameTime), S_OK);
        const DecodedFrame got = nextFrame(v);
        EXPECT_EQ(got.shown, shownAt(options, target)) << "seek to " << target;
        EXPECT_EQ(got.hash, sequential[target].hash) << "seek to " << target;
        if (target + 1 < n) {
            const DecodedFrame following = nextFrame(v);
            EXPECT_EQ(following.hash, sequential[target + 1].hash) << "after seek to " << target;
        }
    }
}

// The frame cache off (every seek decodes), holding three small pictures (some steps are served
// from it, most decode), and at its default (every picture of these small clips kept).
const struct {
    const char* name;
    long long bytes;  // -1: the default
} kCacheBudgets[] = {
    {"no frame cache", 0}, {"a frame cache of three pictures", 3 * 40 * 1024}, {"the default frame cache", -1}};

TEST_P(VideoSeekTest, SeeksGiveTheSequentialPicture)
{
    for (const auto& budget : kCacheBudgets) {
        SCOPED_TRACE(budget.name);
        std::optional<platform_test::ScopedFrameCacheBudget> cache;
        if (budget.bytes >= 0) cache.emplace(static_cast<std::size_t>(budget.bytes));
        expectSeeksGiveTheSequentialPicture(GetParam().options);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoSeekTest, testing::ValuesIn(kSeekCases),
                         [](const testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform_testing

namespace platform_testing {
namespace {

// A jump to the end of a long GOP decodes the reference pictures on its way and the frames of its
// neighbourhood, not every picture since the keyframe; the frame it delivers is the sequential
// one, and the steps back through its neighbourhood come from the frame cache.
TEST(VideoSeekSkipping, AJumpSkipsTheNonReferencePicturesOnItsWay)
{
    for (const avigen::Video video : {avigen::Video::H264, avigen::Video::Mpeg4, avigen::Video::Mpeg4Packed}) {
        const avigen::ClipOptions options = clip(video, 60, 250);
        SCOPED_TRACE(avigen::clipPath(options));
        VideoGraph v;
        ASSERT_EQ(v.open(avigen::clipPath(options)), S_OK);
        const long before = platform_test::decodedPictureCount();
        ASSERT_EQ(v.seekFrame(59, v.avgTimePerFrame()), S_OK);
        EXPECT_EQ(nextFrame(v).shown, 59);
        const long decoded = platform_test::decodedPictureCount() - before;
        EXPECT_LT(decoded, 50) << "pictures decoded";  // of 60 on the way
        const long stepsFrom = platform_test::decodedPictureCount();
        for (int n = 58; n >= 44; --n) {
            ASSERT_EQ(v.seekFrame(n, v.avgTimePerFrame()), S_OK);
            EXPECT_EQ(nextFrame(v).shown, n);
        }
        EXPECT_EQ(platform_test::decodedPictureCount() - stepsFrom, 0) << "pictures decoded by the steps back";
    }
}

}  // namespace
}  // namespace platform_testing
