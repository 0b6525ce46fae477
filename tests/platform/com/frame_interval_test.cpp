// Seek(t) gives the frame on display at t, the one whose exact interval [n x T, (n + 1) x T) holds
// t (T = 10^7 x scale / rate), and the sample's times are that interval truncated to 100 ns: the
// platform's rule as measured under Wine, on both sides of frame boundaries far into long clips.
#include <cstdint>

#include "tests/platform/graph_fixture.h"
#include "tests/support/long_clip.h"

namespace platform_testing {
namespace {

struct Rate {
    int num, den;
    REFERENCE_TIME avgTimePerFrame;
};

// Frames probed on both sides of their start, in clips of kFrames frames.
constexpr std::int64_t kFrames = 200001;
constexpr std::int64_t kProbes[] = {1, 2, 3, 1000, 123457, kFrames - 1};

// The reported start, truncated, and the first 100-ns tick inside frame n (its exact start, rounded up).
STREAM_TIME frameStart(const Rate& rate, std::int64_t n) { return n * 10'000'000 * rate.den / rate.num; }
STREAM_TIME firstTick(const Rate& rate, std::int64_t n)
{
    return (n * 10'000'000 * rate.den + rate.num - 1) / rate.num;
}

longclip::LongClipOptions sparseClip(const Rate& rate)
{
    longclip::LongClipOptions o;
    o.rateNum = rate.num;
    o.rateDen = rate.den;
    o.frames = kFrames;
    o.pictures = {0};
    for (std::int64_t n : kProbes)
        for (std::int64_t k : {n - 1, n, n + 1})
            if (k > o.pictures.back() && k < kFrames) o.pictures.push_back(k);
    return o;
}

struct Shown {
    std::int64_t index = -1;
    STREAM_TIME start = -1, end = -1, current = -1;
};

Shown showAt(VideoGraph& v, STREAM_TIME t, HRESULT* status = nullptr)
{
    Shown shown;
    EXPECT_EQ(v.graph->Seek(t), S_OK);
    std::vector<std::uint8_t> pixels;
    const HRESULT hr = v.update(pixels);
    if (status != nullptr) *status = hr;
    if (hr != S_OK) return shown;
    shown.index = longclip::readTinyIndex(pixels.data(), v.width * 3, 3);
    EXPECT_EQ(v.sample->GetSampleTimes(&shown.start, &shown.end, &shown.current), S_OK);
    return shown;
}

class FrameIntervalTest : public PlatformTest, public testing::WithParamInterface<Rate> {};

TEST_P(FrameIntervalTest, SeekLandsOnTheFrameWhoseIntervalHoldsTheTime)
{
    const Rate rate = GetParam();
    VideoGraph v;
    ASSERT_EQ(v.open(longclip::longClipPath(sparseClip(rate))), S_OK);
    ASSERT_EQ(v.width, longclip::kSide);
    EXPECT_EQ(v.avgTimePerFrame(), rate.avgTimePerFrame);
    for (std::int64_t n : kProbes) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const STREAM_TIME start = frameStart(rate, n), next = frameStart(rate, n + 1);
        const STREAM_TIME first = firstTick(rate, n), following = firstTick(rate, n + 1);
        const Shown before = showAt(v, first - 1);
        EXPECT_EQ(before.index, n - 1);
        EXPECT_EQ(before.start, frameStart(rate, n - 1));
        EXPECT_EQ(before.end, start);
        // The reported start lies in frame n only when the exact start is whole.
        EXPECT_EQ(showAt(v, start).index, start == first ? n : n - 1);
        for (STREAM_TIME t : {first, (first + following) / 2, following - 1}) {
            const Shown at = showAt(v, t);
            EXPECT_EQ(at.index, n) << "at " << t;
            EXPECT_EQ(at.start, start);
            EXPECT_EQ(at.end, next);
            EXPECT_EQ(at.current, next);  // the stream moved on to the following frame
        }
        if (n + 1 < kFrames) {
            EXPECT_EQ(showAt(v, following).index, n + 1);
        }
        // n x the rounded frame time: inside frame n where the rounding went up (until it has
        // piled up past a frame), before it where it went down.
        const STREAM_TIME product = n * rate.avgTimePerFrame;
        EXPECT_EQ(showAt(v, product).index, product >= first ? n : n - 1);
    }
    // At and beyond the end nothing is delivered.
    for (STREAM_TIME t : {firstTick(rate, kFrames), firstTick(rate, kFrames) + 12345, STREAM_TIME{INT64_MAX}}) {
        HRESULT hr = S_OK;
        showAt(v, t, &hr);
        EXPECT_EQ(hr, MS_S_ENDOFSTREAM) << "at " << t;
    }
}

// The rounded-down frame times (23.976, 30, 59.94) put n x AvgTimePerFrame before frame n.
INSTANTIATE_TEST_SUITE_P(Rates, FrameIntervalTest,
                         testing::Values(Rate{24000, 1001, 417083}, Rate{30000, 1001, 333667}, Rate{30, 1, 333333},
                                         Rate{60000, 1001, 166833}, Rate{60, 1, 166667}),
                         [](const testing::TestParamInfo<Rate>& info) {
                             return std::to_string(info.param.num) + "_" + std::to_string(info.param.den);
                         });

}  // namespace
}  // namespace platform_testing
