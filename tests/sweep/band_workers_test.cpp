// Rows in bands with each allocation and thread start of the band workers failing in turn: the
// picture is the one pass gives, whatever started, and the next picture starts what could not.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "importer/bands/band_pool.h"
#include "importer/streams/streams.h"
#include "tests/sweep/alloc_fail.h"

namespace {

namespace bands = halvorn::bands;

TEST(BandWorkersSweep, AFailedWorkerStartLeavesItsBandsToTheCaller)
{
    if (!alloc_fail::available()) GTEST_SKIP() << "the interposer is not in this build";
    constexpr int kWidth = 97;
    constexpr int kHeight = 61;
    std::vector<std::uint8_t> source(3 * kWidth * kHeight);
    std::mt19937 random(11);
    for (std::uint8_t& byte : source) byte = static_cast<std::uint8_t>(random());
    const auto convert = [&](std::vector<std::uint8_t>& destination) {
        destination.assign(4 * kWidth * kHeight, 0x33);
        halvorn::convertFrameRows(source.data(), destination.data(), 3 * kWidth, 4 * kWidth, kWidth, kHeight);
    };
    bands::setBandPolicy({0, 0, 1});
    std::vector<std::uint8_t> onePass;
    convert(onePass);

    constexpr int kWorkers = 3;
    bands::setBandPolicy({kWorkers, 0, 1});
    bool failedOnce = true;
    for (long long n = 1; failedOnce; ++n) {
        SCOPED_TRACE(n);
        bands::stopBandWorkers();
        std::vector<std::uint8_t> banded(onePass.size());  // allocated before the count starts
        alloc_fail::arm(n);
        convert(banded);
        failedOnce = alloc_fail::disarm();
        EXPECT_EQ(banded, onePass);
        if (failedOnce) {
            EXPECT_LT(bands::startedBandWorkers(), kWorkers);
        }
        // The next picture starts the workers that could not start.
        convert(banded);
        EXPECT_EQ(banded, onePass);
        EXPECT_EQ(bands::startedBandWorkers(), kWorkers);
    }
    bands::stopBandWorkers();
    EXPECT_EQ(bands::startedBandWorkers(), 0);
    bands::setBandPolicy(bands::defaultBandPolicy());
}

}  // namespace
