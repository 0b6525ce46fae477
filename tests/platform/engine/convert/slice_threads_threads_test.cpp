// Pictures of 1440p and more are converted on the decode-ahead worker and copied out of its queue
// in bands on libswscale's slice threads: plays broken by jumps, and a close in the middle of a
// play, give every frame the sequential decode gave.
#include "tests/platform/clip_decode.h"

namespace platform_testing {
namespace {

struct SliceCase {
    const char* name;
    avigen::Video video;
};
const SliceCase kSliceCases[] = {{"mjpeg", avigen::Video::Mjpeg}, {"h264", avigen::Video::H264}};

class SliceThreadsTest : public PlatformTest, public testing::WithParamInterface<SliceCase> {};

TEST_P(SliceThreadsTest, PlaysBrokenByJumpsAndACloseGiveTheSequentialPictures)
{
    avigen::ClipOptions options;
    options.video = GetParam().video;
    options.width = 2560;
    options.height = 1440;
    options.frames = 24;
    const std::string path = avigen::clipPath(options);
    std::vector<DecodedFrame> sequential;
    {
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        sequential = decodeToEnd(v);
    }
    ASSERT_EQ(static_cast<int>(sequential.size()), options.frames);

    const struct {
        int from, frames;
    } plays[] = {{0, 8}, {4, 6}, {18, 6}, {2, 1}, {10, 3}};
    VideoGraph v;
    ASSERT_EQ(v.open(path), S_OK);
    for (const auto& play : plays) {
        ASSERT_EQ(v.seekFrame(play.from, v.avgTimePerFrame()), S_OK);
        for (int i = play.from; i < play.from + play.frames && i < options.frames; ++i)
            EXPECT_EQ(nextFrame(v).hash, sequential[i].hash) << "frame " << i << " of the play from " << play.from;
    }
    // The close comes with the worker still converting ahead.
    ASSERT_EQ(v.seekFrame(0, v.avgTimePerFrame()), S_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(nextFrame(v).hash, sequential[i].hash) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Codecs, SliceThreadsTest, testing::ValuesIn(kSliceCases),
                         [](const testing::TestParamInfo<SliceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform_testing
