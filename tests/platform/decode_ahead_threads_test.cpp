// Decoding ahead on the platform's worker: plays broken by jumps back and forth, and closes in the
// middle of a play, give every frame the sequential decode gave, and leave nothing running.
#include "tests/platform/clip_decode.h"

namespace platform_testing {
namespace {

struct AheadCase {
    const char* name;
    avigen::Video video;
};
const AheadCase kAheadCases[] = {
    {"mjpeg", avigen::Video::Mjpeg}, {"dv_pal", avigen::Video::DvPal}, {"mpeg4", avigen::Video::Mpeg4},
    {"h264", avigen::Video::H264}};

class DecodeAheadThreadsTest : public PlatformTest, public testing::WithParamInterface<AheadCase> {};

TEST_P(DecodeAheadThreadsTest, PlaysBrokenByJumpsAndClosesGiveTheSequentialPictures)
{
    avigen::ClipOptions options;
    options.video = GetParam().video;
    options.frames = 40;
    const std::string path = avigen::clipPath(options);
    std::vector<DecodedFrame> sequential;
    {
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        sequential = decodeToEnd(v);
    }
    const int n = static_cast<int>(sequential.size());
    ASSERT_EQ(n, options.frames);
    for (int i = 0; i < n; ++i) ASSERT_EQ(sequential[i].shown, i) << "frame " << i;

    // Each row: where a play starts and how many frames it takes.
    const struct {
        int from, frames;
    } plays[] = {{0, 10}, {5, 10}, {30, 10}, {2, 1}, {3, 6}, {20, 3}, {12, 2}, {0, 4}};
    for (int round = 0; round < 3; ++round) {
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        for (const auto& play : plays) {
            ASSERT_EQ(v.seekFrame(play.from, v.avgTimePerFrame()), S_OK);
            for (int i = play.from; i < play.from + play.frames && i < n; ++i) {
                const DecodedFrame got = nextFrame(v);
                EXPECT_EQ(got.hash, sequential[i].hash) << "frame " << i << " of the play from " << play.from;
            }
        }
        // The last play stops with the worker still decoding ahead: the close cancels it.
        ASSERT_EQ(v.seekFrame(round, v.avgTimePerFrame()), S_OK);
        for (int i = round; i < round + 3; ++i) EXPECT_EQ(nextFrame(v).hash, sequential[i].hash) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecodeAheadThreadsTest, testing::ValuesIn(kAheadCases),
                         [](const testing::TestParamInfo<AheadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform_testing
