// The frames a host can address through the 32-bit frame time, for every scale a file reports.
#include <gtest/gtest.h>

#include "hostapp/cli/plugin/frame_request.h"

namespace {

TEST(AddressableFrames, EveryReportedFrameWhoseTimeFits32Bits)
{
    struct Case {
        halvorn::cli::VideoFacts video;
        std::int64_t addressable;
    };
    const Case cases[] = {
        {{720, 576, 25, 1, 250}, 250},             // PAL DV reports scale 1
        {{320, 240, 2500, 100, 7500}, 75},
        {{720, 576, 25, 1, 2147483647}, 2147483647},  // the longest a 32-bit duration holds
        {{320, 240, 25, 0, 100}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(halvorn::cli::addressableFrames(c.video), c.addressable) << c.video.scale;
}

}  // namespace
