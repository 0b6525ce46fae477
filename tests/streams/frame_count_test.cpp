// The frame count from the platform's rounded frame time and the duration, and the seek time of a
// frame request: the middle of the frame, so that the platform's rule (the frame whose interval
// holds the time) lands on the frame asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "importer/streams/streams.h"

namespace {

using namespace halvorn;

// A stream of `frames` frames at rate/scale as the stand-in reports it: the frame time rounded
// to 100 ns, the duration frames x the exact frame time rounded (or truncated, as other platforms
// may) to 100 ns.
struct Stream {
    std::int64_t frameTime, duration;
};
Stream streamOf(std::int64_t rate, std::int64_t scale, std::int64_t frames, bool truncated = false)
{
    const __int128 exact = __int128{frames} * 10'000'000 * scale;
    const auto duration = static_cast<std::int64_t>(truncated ? exact / rate : (2 * exact + rate) / (2 * rate));
    return {(20'000'000 * scale + rate) / (2 * rate), duration};
}

TEST(VideoFrameCount, TheStreamsOwnCountAtEveryRateAndLength)
{
    struct Case {
        std::int64_t rate, scale;
    };
    const Case rates[] = {{1, 1},  {5, 1},  {10, 1},          {15, 1},  {24000, 1001}, {24, 1},     {25, 1},  {30000, 1001},
                          {30, 1}, {50, 1}, {60000, 1001},    {60, 1},  {120000, 1001}, {120, 1},   {240, 1}, {1000, 1},
                          {7, 1},  {8, 1},  {12500, 1000}};
    for (const Case& r : rates)
        for (std::int64_t frames : {1, 2, 3, 299, 1'000, 60'000, 110'000, 130'000, 1'000'100, 2'718'281, 21'474'836})
            for (bool truncated : {false, true}) {
                const Stream s = streamOf(r.rate, r.scale, frames, truncated);
                EXPECT_EQ(videoFrameCount(s.frameTime, s.duration), frames)
                    << r.rate << "/" << r.scale << " x " << frames << (truncated ? " truncated" : "");
            }
}

TEST(VideoFrameCount, ExamplesAndAPartFrameAtTheEnd)
{
    struct Case {
        std::int64_t frameTime, duration, count;
    };
    const Case cases[] = {
        {333'667, 100'000'000, 299},  // 299.7 frames
        {400'000, 100'000'000, 250},
        {9'999, 100'000'000, 10'001},
        {0, 100'000'000, 0},
        {400'000, 0, 0},
        {-400'000, 100'000'000, 0},
        {400'000, -100'000'000, 0},
        // 29.97 as 2997/100: one whole count fits.
        {333'667, 36'703'370'037, 110'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoFrameCount(c.frameTime, c.duration), c.count) << c.frameTime << ", " << c.duration;
}

TEST(VideoFrameCount, TwoExactReadingsGiveTheSimplerFrameTime)
{
    // 1 000 002 frames of 166 666.67 units last exactly as long as 1 000 000 frames of 166 667:
    // nothing tells them apart, and the whole frame time wins.
    const Stream s = streamOf(60, 1, 1'000'002);
    EXPECT_EQ(s.duration, 1'000'000 * s.frameTime);
    EXPECT_EQ(videoFrameCount(s.frameTime, s.duration), 1'000'000);
}

TEST(FrameSeekTime, TheMiddleOfTheFrame)
{
    struct Case {
        const char* name;
        std::int64_t frameTime, duration;
        bool type2;
        DWORD rate, scale;
        std::int32_t index;
        STREAM_TIME seek;
    };
    const Case cases[] = {
        {"29.97 from count and duration", 333'667, 3'336'666'667, false, 0, 0, 5, 1'835'166},  // 10 000 frames
        {"23.976, far in", 417'083, 417'083'333'333, false, 0, 0, 999'999, 417'083'124'791},  // 10^6 frames
        {"no count: from the frame time", 400'000, 0, false, 0, 0, 3, 1'400'000},
        {"type-2 from the header", 333'667, 0, true, 30000, 1001, 5, 1'835'166},
        {"type-2 without a rate: from the frame time", 400'000, 0, true, 0, 1, 3, 1'400'000},
        {"index -1", 400'000, 40'000'000, false, 0, 0, -1, -200'000},
        {"the largest index", 417'083, 417'083'333'333, false, 0, 0, INT32_MAX, 895'679'637'977'409},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalRec rec{};
        rec.avgTimePerFrame = c.frameTime;
        rec.duration = c.duration;
        rec.isType2Avi = c.type2 ? 1 : 0;
        rec.aviHeader.dwRate = c.rate;
        rec.aviHeader.dwScale = c.scale;
        EXPECT_EQ(frameSeekTime(rec, c.index), c.seek);
    }
}

}  // namespace
