// rasterCopy's same-size copies in bands on the runtime's copy executors: the bytes of one pass,
// also with several threads copying at once, and no executor on 2 cores.
#ifdef __linux__
#include <sched.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hostapp/runtime/runtime.h"

namespace {

using halvorn::RasterHandle;
using halvorn::RasterRecord;

const halvorn::HostRasterFuncs& rasters() { return *halvorn::host::hostParams()->funcs->rasterFuncs; }

class RasterBands : public ::testing::Test {
protected:
    void TearDown() override { halvorn::host::setRasterCopyBands(-1, -1); }
};

// A raster of random pixels, or of one byte value, disposed with the object.
struct OwnedRaster {
    OwnedRaster(int width, int height, std::uint32_t seed, int fill = -1)
    {
        const RECT bounds{0, 0, width, height};
        handle = rasters().rasterNew(&bounds);
        const RasterRecord& record = **handle;
        std::mt19937 random(seed);
        for (std::size_t i = 0; i < std::size_t(record.rowBytes) * height; ++i)
            record.pixels[i] = static_cast<std::uint8_t>(fill < 0 ? random() : fill);
    }
    ~OwnedRaster() { rasters().rasterDispose(handle); }
    OwnedRaster(const OwnedRaster&) = delete;
    OwnedRaster& operator=(const OwnedRaster&) = delete;
    std::vector<std::uint8_t> bytes() const
    {
        const RasterRecord& record = **handle;
        const RECT bounds = record.bounds;
        return {record.pixels, record.pixels + std::size_t(record.rowBytes) * bounds.bottom};
    }
    RasterHandle handle;
};

struct CopyCase {
    RECT from;  // in a 64 x 80 source
    RECT to;    // in a 70 x 90 destination
};

// The destination after the copy, with `helpers` copy executors allowed for any size of copy.
std::vector<std::uint8_t> copied(const CopyCase& c, int helpers, std::uint32_t seed)
{
    halvorn::host::setRasterCopyBands(helpers, 0);
    const OwnedRaster source(64, 80, seed);
    const OwnedRaster destination(70, 90, 0, 0xA5);
    EXPECT_EQ(rasters().rasterCopy(source.handle, destination.handle, &c.from, &c.to, 0), 0);
    return destination.bytes();
}

TEST_F(RasterBands, BandedCopiesAreTheBytesOfOnePass)
{
    const CopyCase cases[] = {
        {{0, 0, 64, 80}, {0, 0, 64, 80}},    // whole
        {{3, 5, 64, 8}, {1, 7, 62, 10}},     // three rows, an offset on both sides
        {{0, 0, 7, 1}, {63, 89, 70, 90}},    // one row: no band to hand out
        {{10, 19, 47, 80}, {33, 0, 70, 61}}, // 61 rows, more than the bands
    };
    std::uint32_t seed = 3;
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.bottom - c.from.top) + " rows");
        ++seed;
        const std::vector<std::uint8_t> onePass = copied(c, 0, seed);
        for (int helpers : {1, 3}) EXPECT_EQ(copied(c, helpers, seed), onePass) << helpers << " helpers";
    }
    EXPECT_GE(halvorn::host::rasterCopyHelperCount(), 1);
}

TEST_F(RasterBands, SeveralThreadsCopyingAtOnceEachGetTheirOwnPicture)
{
    constexpr int kThreads = 4;
    halvorn::host::setRasterCopyBands(3, 0);
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const RECT whole{0, 0, 48, 37};
            const OwnedRaster source(48, 37, 100 + t);
            const OwnedRaster destination(48, 37, 0, 0);
            for (int round = 0; round < 100; ++round) {
                if (rasters().rasterCopy(source.handle, destination.handle, &whole, &whole, 0) != 0 ||
                    source.bytes() != destination.bytes())
                    ++wrong[t];
                std::memset((*destination.handle)->pixels, round, 48 * 4 * 37);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

#ifdef __linux__
TEST_F(RasterBands, TwoCoresCopyOnTheCallingThreadAlone)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two), ++taken;
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const int before = halvorn::host::rasterCopyHelperCount();
    {
        halvorn::host::setRasterCopyBands(-1, 0);  // the machine's count of helpers for any copy
        const RECT whole{0, 0, 64, 80};
        const OwnedRaster source(64, 80, 1);
        const OwnedRaster destination(64, 80, 0, 0);
        EXPECT_EQ(rasters().rasterCopy(source.handle, destination.handle, &whole, &whole, 0), 0);
        EXPECT_EQ(destination.bytes(), source.bytes());
    }
    EXPECT_EQ(halvorn::host::rasterCopyHelperCount(), before);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

}  // namespace
