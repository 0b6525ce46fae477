// Frame-exact requests through xImportEntry on long clips of tiny frames: at every rate the
// information accepts, each index of a table, far into a file of 10^6 frames, delivers its own
// picture under the platform's seek rule (the frame whose interval holds the seek time); long
// files report their full frame counts and deliver their last frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "importer/host/results.h"
#include "importer/host/selectors.h"
#include "tests/support/long_clip.h"
#include "tests/support/plugin_session.h"
#include "tests/support/test_seed.h"

namespace {

using namespace halvorn;
using halvorn_test::PluginSession;

class LongFiles : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(PluginSession::startup(), resStarted); }
    static void TearDownTestSuite() { PluginSession::shutdown(); }
};

// The index a request shows, or -1 when it failed or showed no readable picture.
std::int64_t shownIndex(const PluginSession& file, std::int64_t index, std::int32_t scale, std::int32_t* result = nullptr)
{
    std::vector<std::uint8_t> topDown;
    const std::int32_t code =
        file.frame(static_cast<std::int32_t>(index * scale), longclip::kSide, longclip::kSide, &topDown);
    if (result != nullptr) *result = code;
    if (code != resNoError) return -1;
    return longclip::readTinyIndex(topDown.data(), longclip::kSide * 4, 4);
}

struct Rate {
    const char* name;
    int num, den;
};

const Rate kRates[] = {
    {"1", 1, 1},          {"5", 5, 1},           {"10", 10, 1},         {"15", 15, 1},
    {"23.976", 24000, 1001}, {"24", 24, 1},      {"25", 25, 1},         {"29.97", 30000, 1001},
    {"30", 30, 1},        {"50", 50, 1},         {"59.94", 60000, 1001}, {"60", 60, 1},
    {"119.88", 120000, 1001}, {"120", 120, 1},   {"240", 240, 1},
};

constexpr std::int64_t kTableFrames = 1'000'100;
// Asked for last first, so that no request follows the one before it and each one seeks.
constexpr std::int64_t kTableIndices[] = {kTableFrames - 1, 1'000'000, 100'000, 1'000, 3, 2, 1, 0};

TEST_F(LongFiles, EveryIndexOfTheTableDeliversItsOwnPictureAtEveryRate)
{
    for (const Rate& rate : kRates) {
        SCOPED_TRACE(std::string(rate.name) + " fps");
        longclip::LongClipOptions options;
        options.rateNum = rate.num;
        options.rateDen = rate.den;
        options.frames = kTableFrames;
        // Pictures at each index and the one after it: landing one frame late would show the
        // next picture, landing early an earlier one (empty chunks repeat the picture before).
        for (std::int64_t n : kTableIndices)
            for (std::int64_t k : {n, n + 1})
                if (k < kTableFrames) options.pictures.push_back(k);
        std::sort(options.pictures.begin(), options.pictures.end());
        options.pictures.erase(std::unique(options.pictures.begin(), options.pictures.end()), options.pictures.end());

        PluginSession file(longclip::longClipPath(options));
        ASSERT_EQ(file.openResult, resNoError);
        FileInfoRecord info{};
        ASSERT_EQ(file.info(info), resNoError);
        const std::int32_t duration = info.duration, scale = info.scale;  // packed: copied, not bound
        EXPECT_EQ(duration, kTableFrames * scale) << "frame count";
        for (std::int64_t n : kTableIndices) EXPECT_EQ(shownIndex(file, n, scale), n) << "index " << n;
    }
}

// Dense clips whose rounded frame time made the count drift below the real one.
struct LongCase {
    int num, den;
    std::int64_t frames;
};

TEST_F(LongFiles, FullCountsAndTheLastFramesDeliveredRight)
{
    const unsigned seed = halvorn_test::testSeed();
    std::mt19937 random(seed);
    for (const LongCase& c : {LongCase{30000, 1001, 110'000}, LongCase{60, 1, 60'000}, LongCase{24, 1, 130'000}}) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den) + " x " + std::to_string(c.frames));
        longclip::LongClipOptions options;
        options.rateNum = c.num;
        options.rateDen = c.den;
        options.frames = c.frames;
        PluginSession file(longclip::longClipPath(options));
        ASSERT_EQ(file.openResult, resNoError);
        FileInfoRecord info{};
        ASSERT_EQ(file.info(info), resNoError);
        const std::int32_t duration = info.duration, scale = info.scale;  // packed: copied, not bound
        EXPECT_EQ(duration, c.frames * scale);

        std::vector<std::int64_t> targets = {c.frames - 1, c.frames - 2, c.frames - 1, c.frames - 3};
        for (int k = 0; k < 20; ++k) targets.push_back(c.frames - 1 - static_cast<std::int64_t>(random() % 5000));
        for (std::int64_t n : targets) EXPECT_EQ(shownIndex(file, n, scale), n) << "index " << n;
        // Played on from near the end, straight into the last frame.
        for (std::int64_t n = c.frames - 4; n < c.frames; ++n) EXPECT_EQ(shownIndex(file, n, scale), n);
        std::int32_t result = resNoError;
        EXPECT_EQ(shownIndex(file, c.frames, scale, &result), -1);
        EXPECT_EQ(result, resReadFailed) << "beyond the last frame";
    }
}

TEST_F(LongFiles, DestinationTheHostRefusesIsAFailure)
{
    longclip::LongClipOptions options;
    options.frames = 10;
    PluginSession file(longclip::longClipPath(options));
    ASSERT_EQ(file.openResult, resNoError);
    const HostRasterFuncs& rasters = *host::hostParams()->funcs->rasterFuncs;
    const RECT bounds{0, 0, longclip::kSide, longclip::kSide};
    struct Size {
        std::int32_t width, height;
        std::int32_t result;
    };
    // The host runtime's rasterCopy refuses an empty rectangle and one beyond the raster.
    for (const Size size : {Size{0, 0, resReadFailed}, Size{32, 16, resReadFailed}, Size{16, 17, resReadFailed},
                            Size{16, 16, resNoError}, Size{8, 8, resNoError}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const RasterHandle destination = rasters.rasterNew(&bounds);
        ASSERT_NE(destination, nullptr);
        RasterRecord& pixels = **destination;
        std::fill_n(pixels.pixels, std::size_t(pixels.rowBytes) * longclip::kSide, std::uint8_t{0x5A});
        FrameRequest request{};
        request.destWidth = size.width;
        request.destHeight = size.height;
        request.frameTime = 300;
        request.destRaster = destination;
        EXPECT_EQ(xImportEntry(selGetFrame, host::hostParams(), reinterpret_cast<std::intptr_t>(file.handle()),
                               reinterpret_cast<std::intptr_t>(&request)),
                  size.result);
        const bool untouched = std::all_of(pixels.pixels, pixels.pixels + std::size_t(pixels.rowBytes) * longclip::kSide,
                                           [](std::uint8_t b) { return b == 0x5A; });
        EXPECT_EQ(untouched, size.result != resNoError);
        rasters.rasterDispose(destination);
    }
}

}  // namespace
