// Intra clips decoded ahead of a play on several decoders side by side: a whole play (into a whole
// surface, whose storage the pictures take, and into part of a larger one, where they are copied),
// plays broken by jumps and closes in the middle of a play give, frame for frame, what a decode of
// each frame on its own gives (its picture, or its failure), with dropped chunks, a picture that
// fails to decode and palettized pictures; and a play seeks only to start.
#include <algorithm>

#include "tests/platform/engine/video/ahead/intra_clips.h"

namespace platform_testing {
namespace {

// Each frame after a seek of its own, every other one from the last down, then the others: no two
// requests in order or in reverse, so nothing is decoded ahead or behind.
std::vector<Picture> framesOnTheirOwn(const std::string& path)
{
    VideoGraph v;
    EXPECT_EQ(v.open(path), S_OK);
    const int frames = frameCount(v);
    std::vector<Picture> pictures(static_cast<std::size_t>(frames));
    for (const int first : {frames - 1, frames - 2})
        for (int i = first; i >= 0; i -= 2) {
            EXPECT_EQ(v.seekFrame(i, v.avgTimePerFrame()), S_OK);
            pictures[static_cast<std::size_t>(i)] = update(v);
        }
    return pictures;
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
        SampleInPart inPart(v);
        for (int i = 0; i < n; ++i) {
            Picture got{false, 0};
            got.failed = inPart.update(got.hash) != S_OK;
            expectFrame(got, expected[static_cast<std::size_t>(i)], i, "in a play into part of a surface");
        }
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
