// Frame-exact delivery: every seek gives the picture a sequential decode gives at that index.
#include <random>

#include "tests/platform/graph_fixture.h"

namespace platform_testing {
namespace {

class VideoSeekTest : public PlatformTest {};

TEST_F(VideoSeekTest, SmokeMjpeg)
{
    avigen::ClipOptions options;
    options.video = avigen::Video::Mjpeg;
    options.frames = 30;
    const std::string path = avigen::clipPath(options);
    {
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        for (int i = 0; i < 30; ++i) EXPECT_EQ(v.nextIndex(), i);
        HRESULT hr = S_OK;
        EXPECT_EQ(v.nextIndex(&hr), -1);
        EXPECT_EQ(hr, MS_S_ENDOFSTREAM);
        const REFERENCE_TIME t = v.avgTimePerFrame();
        EXPECT_EQ(v.seekFrame(7, t), S_OK);
        EXPECT_EQ(v.nextIndex(), 7);
        EXPECT_EQ(v.seekFrame(3, t), S_OK);
        EXPECT_EQ(v.nextIndex(), 3);
    }
}

}  // namespace
}  // namespace platform_testing
