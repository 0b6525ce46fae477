// Intra clips stepped through backward, the frames below each request decoded window by window on
// the side-by-side workers: every frame from the last down, and steps broken by repeats, skips, a
// step forward and jumps, give frame for frame what a play from the start gives (its picture, or
// its failure), in windows of the default read-ahead budget and of one that holds a few pictures;
// and a run of steps back seeks once a window, not once a frame.
#include <initializer_list>
#include <iterator>
#include <optional>

#include "tests/platform/engine/video/ahead/intra_clips.h"

namespace platform_testing {
namespace {

// Dropped chunks where a window of any size up to 8 frames begins (below the 30th frame), so that
// windows land on the picture before their first frame; and the last frame dropped.
const IntraCase kDroppedAtWindows{
    "mjpeg_dropped_at_windows", [] { return avigen::clipPath(mjpegClip({6, 14, 16, 20, 21, 22, 26, 28, 29})); }};

std::vector<Picture> played(const std::string& path)
{
    VideoGraph v;
    EXPECT_EQ(v.open(path), S_OK);
    std::vector<Picture> pictures(static_cast<std::size_t>(frameCount(v)));
    for (Picture& picture : pictures) picture = update(v);
    return pictures;
}

// From the last frame down; each step: how far it moves (0: the same frame again, +1: forward).
std::vector<int> stepsFromTheTop(int frames, std::initializer_list<int> pattern)
{
    std::vector<int> order{frames - 1};
    for (std::size_t i = 0;; ++i) {
        const int next = order.back() + *(pattern.begin() + i % pattern.size());
        if (next < 0) return order;
        order.push_back(next);
    }
}

class IntraBehindThreadsTest : public PlatformTest, public testing::WithParamInterface<IntraCase> {};

TEST_P(IntraBehindThreadsTest, StepsBackGiveEachFrameAsAPlayDoes)
{
    const std::string path = GetParam().path();
    const std::vector<Picture> expected = played(path);
    const int frames = static_cast<int>(expected.size());
    ASSERT_GE(frames, 20);
    int width = 0, height = 0;
    {
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        width = v.width;
        height = v.height;
    }
    const struct {
        const char* name;
        std::vector<int> order;
        bool everyStepBack;
    } orders[] = {
        {"every frame from the last", stepsFromTheTop(frames, {-1}), true},
        {"repeats, skips, a step forward and jumps", stepsFromTheTop(frames, {-1, 0, -1, -1, -2, -1, 1, -1, -1, -5, -1}),
         false},
    };
    // A few 24-bit pictures' worth: windows of two or three frames.
    const std::size_t fewPictures = static_cast<std::size_t>(width) * height * 3 * 12;
    for (const std::size_t budget : {std::size_t{0}, fewPictures}) {
        SCOPED_TRACE(budget == 0 ? "the default read-ahead budget" : "a budget of a few pictures");
        std::optional<platform_test::ScopedDecodeAheadBudget> few;
        if (budget != 0) few.emplace(budget);
        for (const auto& order : orders) {
            SCOPED_TRACE(order.name);
            VideoGraph v;
            ASSERT_EQ(v.open(path), S_OK);
            const long seeksBefore = platform_test::demuxerSeekCount();
            for (const int n : order.order) {
                ASSERT_EQ(v.seekFrame(n, v.avgTimePerFrame()), S_OK);
                const Picture got = update(v);
                EXPECT_EQ(got.failed, expected[static_cast<std::size_t>(n)].failed) << "frame " << n;
                EXPECT_EQ(got.hash, expected[static_cast<std::size_t>(n)].hash) << "frame " << n;
            }
            // The first request's, and one a window of two frames or more (one more after a failure).
            if (order.everyStepBack) {
                EXPECT_LE(platform_test::demuxerSeekCount() - seeksBefore, frames / 2 + 2);
            }
        }
    }
}

std::vector<IntraCase> cases()
{
    std::vector<IntraCase> all(std::begin(kIntraCases), std::end(kIntraCases));
    all.push_back(kDroppedAtWindows);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Clips, IntraBehindThreadsTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<IntraCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform_testing
