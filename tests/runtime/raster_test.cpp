// Host memory handles and rasters through the wired HostParams tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "hostapp/runtime/runtime.h"

namespace {

using halvorn::HostMemoryFuncs;
using halvorn::HostRasterFuncs;
using halvorn::RasterHandle;
using halvorn::RasterRecord;
using halvorn::host::HostCall;
using halvorn::host::ScopedHostFailure;

// Calls the host's handle and raster functions through the tables that hostParams() gives out, and
// checks the handles, pixels and live counts that result. The Raster class owns the rasters the
// copy tests work on and turns a column and a memory row into a byte address, so a test can write
// a source, call rasterCopy and read the destination back. ScopedHostFailure makes a chosen
// allocation fail on demand. Copy rectangles count rows from the top of the picture while at()
// counts them from the bottom, so expected rows have to be flipped between the two.
const HostMemoryFuncs& memory() { return *halvorn::host::hostParams()->funcs->memoryFuncs; }
const HostRasterFuncs& rasters() { return *halvorn::host::hostParams()->funcs->rasterFuncs; }

// Owns a raster for the length of a test.
class Raster {
public:
    // A refused size leaves handle_ null, and at(), set() and fill() dereference it unchecked, so
    // pass sizes that rasterNew accepts.
    Raster(std::int32_t width, std::int32_t height)
    {
        const RECT bounds{0, 0, width, height};
        handle_ = rasters().rasterNew(&bounds);
    }
    // Tests that compare live counts rely on this running at the end of the raster's scope.
    ~Raster() { rasters().rasterDispose(handle_); }
    // A copy would dispose the same handle a second time.
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;

    RasterHandle handle() const { return handle_; }
    // The pixel at column x of memory row `row` (row 0 the bottom of the picture).
    std::uint8_t* at(int x, int row) const
    {
        const RasterRecord& rec = **handle_;
        const std::int32_t rowBytes = rec.rowBytes;
        // Four bytes per pixel. With width 3 a row takes 12 bytes, so at(2, 1) lies 12 + 8 = 20
        // bytes in.
        return rec.pixels + static_cast<std::ptrdiff_t>(row) * rowBytes + x * 4;
    }
    void set(int x, int row, std::array<std::uint8_t, 4> bgra) { std::memcpy(at(x, row), bgra.data(), 4); }
    void fill(std::array<std::uint8_t, 4> bgra)
    {
        const RasterRecord& rec = **handle_;
        // Rasters made here start at 0, 0, so right and bottom serve as width and height.
        const RECT bounds = rec.bounds;
        for (int row = 0; row < bounds.bottom; ++row)
            for (int x = 0; x < bounds.right; ++x) set(x, row, bgra);
    }

private:
    RasterHandle handle_ = nullptr;
};

TEST(HostMemory, HandlesAreZeroFilledCountedAndInjectable)
{
    // Later counts are compared with this value, not with zero, so handles held elsewhere do not
    // disturb the test.
    const long before = halvorn::host::liveHandleCount();
    char** handle = memory().newHandle(1000);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(*handle, nullptr);
    // The alignment is that of the data block, not of the handle pointing to it.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(*handle) % 16, 0u);
    EXPECT_EQ(std::vector<char>(*handle, *handle + 1000), std::vector<char>(1000, 0));
    EXPECT_EQ(halvorn::host::liveHandleCount(), before + 1);
    memory().disposeHandle(handle);
    // Null is accepted and must not lower the count.
    memory().disposeHandle(nullptr);
    EXPECT_EQ(halvorn::host::liveHandleCount(), before);

    {
        // The second argument is the number of calls let through first: 1 spares the first
        // newHandle and fails the second. The raster test below passes 0 to fail the very next
        // call.
        ScopedHostFailure failure(HostCall::newHandle, 1);
        char** first = memory().newHandle(8);
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(memory().newHandle(8), nullptr);  // the armed one
        char** third = memory().newHandle(8);       // one-shot: working again
        EXPECT_NE(third, nullptr);
        memory().disposeHandle(first);
        memory().disposeHandle(third);
    }
    // The refused call must not have been counted either.
    EXPECT_EQ(halvorn::host::liveHandleCount(), before);
}

TEST(HostRaster, NewRasterLayoutAndRefusals)
{
    const long before = halvorn::host::liveRasterCount();
    {
        Raster raster(3, 2);
        ASSERT_NE(raster.handle(), nullptr);
        const RasterRecord& rec = **raster.handle();
        const RECT bounds = rec.bounds;
        EXPECT_EQ(bounds.right, 3);
        EXPECT_EQ(bounds.bottom, 2);
        EXPECT_EQ(rec.rowBytes, 12);
        // The last pixel of the upper row, 20 bytes into a 24-byte picture: a new raster is
        // expected to be zeroed that far.
        EXPECT_EQ(*raster.at(2, 1), 0);
        EXPECT_EQ(halvorn::host::liveRasterCount(), before + 1);
    }
    EXPECT_EQ(halvorn::host::liveRasterCount(), before);

    // No width, no height, a right edge left of the left one, and a width of 0x40000000, whose
    // four bytes per pixel come to 2^32 and no longer fit in 32 bits.
    for (const RECT& bad : {RECT{0, 0, 0, 10}, RECT{0, 0, 10, 0}, RECT{5, 0, 1, 1}, RECT{0, 0, 0x40000000, 1}})
        EXPECT_EQ(rasters().rasterNew(&bad), nullptr);
    EXPECT_EQ(rasters().rasterNew(nullptr), nullptr);
    ScopedHostFailure failure(HostCall::rasterNew, 0);
    // An ordinary size, so the null below comes from the armed failure and not from the bounds.
    const RECT small{0, 0, 4, 4};
    EXPECT_EQ(rasters().rasterNew(&small), nullptr);
    EXPECT_EQ(halvorn::host::liveRasterCount(), before);
}

TEST(HostRaster, SameSizeCopyKeepsRowsAndPlacesRectangles)
{
    Raster src(4, 3);
    // Each pixel stores its own column and row in its first two bytes, so a copied pixel tells
    // where it came from.
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 4; ++x) src.set(x, row, {std::uint8_t(x), std::uint8_t(row), 7, 255});
    Raster dst(6, 5);
    // Source columns run from 0 to 3, so a first byte of 9 marks a pixel the copy left alone.
    dst.fill({9, 9, 9, 9});

    // Picture coordinates: the source's top two rows (memory rows 2 and 1), columns 1..2, into
    // the destination at x 3, y 0 (its top: memory rows 4 and 3).
    const RECT from{1, 0, 3, 2};
    const RECT to{3, 0, 5, 2};
    ASSERT_EQ(rasters().rasterCopy(src.handle(), dst.handle(), &from, &to, 0), 0);
    // Eight bytes are two pixels, the full width of the rectangle. Picture row 0 is memory row 4
    // in the five-row destination and memory row 2 in the three-row source.
    EXPECT_EQ(std::memcmp(dst.at(3, 4), src.at(1, 2), 8), 0);
    EXPECT_EQ(std::memcmp(dst.at(3, 3), src.at(1, 1), 8), 0);
    EXPECT_EQ(*dst.at(2, 4), 9);  // left of the rectangle
    EXPECT_EQ(*dst.at(5, 4), 9);  // right of it
    EXPECT_EQ(*dst.at(3, 2), 9);  // below it
}

TEST(HostRaster, ScaledCopyAveragesWhenShrinkingAndInterpolatesWhenEnlarging)
{
    // Columns alternating black and white average to grey at half width.
    Raster stripes(8, 4);
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t v = x % 2 ? 200 : 0;
            stripes.set(x, row, {v, v, v, 255});
        }
    Raster half(4, 2);
    const RECT stripesRect{0, 0, 8, 4};
    const RECT halfRect{0, 0, 4, 2};
    ASSERT_EQ(rasters().rasterCopy(stripes.handle(), half.handle(), &stripesRect, &halfRect, 0), 0);
    // Each output pixel covers one column of 0 and one of 200, hence 100. Picking a single column
    // instead of averaging would give 0 or 200, far outside the tolerance.
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 4; ++x) EXPECT_NEAR(*half.at(x, row), 100, 1) << x << "," << row;

    // Enlarging a flat picture keeps it flat; the top row of a two-colour picture stays on top.
    Raster twoRows(2, 2);
    twoRows.fill({50, 60, 70, 255});
    // Memory row 1 is the top of this two-row picture.
    twoRows.set(0, 1, {250, 250, 250, 255});
    twoRows.set(1, 1, {250, 250, 250, 255});
    Raster large(10, 10);
    const RECT twoRect{0, 0, 2, 2};
    const RECT largeRect{0, 0, 10, 10};
    ASSERT_EQ(rasters().rasterCopy(twoRows.handle(), large.handle(), &twoRect, &largeRect, 0), 0);
    // Checked at the outer rows, where the two colours must not have blended.
    EXPECT_EQ(*large.at(5, 9), 250);
    EXPECT_EQ(*large.at(5, 0), 50);
    EXPECT_EQ(large.at(0, 0)[2], 70);
    EXPECT_EQ(large.at(9, 0)[3], 255);
}

TEST(HostRaster, ScalingKeepsFlatColoursExact)
{
    // A scaler with a rounding bias turns white into grey; none is allowed at odd ratios either way.
    Raster white(7, 5);
    white.fill({255, 255, 255, 255});
    const RECT whiteRect{0, 0, 7, 5};
    // Smaller both ways, larger both ways, then narrower but taller, so that one axis shrinks
    // while the other grows.
    for (const auto& [width, height] : {std::pair{3, 2}, std::pair{20, 13}, std::pair{5, 9}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Raster out(width, height);
        const RECT outRect{0, 0, width, height};
        ASSERT_EQ(rasters().rasterCopy(white.handle(), out.handle(), &whiteRect, &outRect, 0), 0);
        // One minimum over all channels of all pixels stands in for a check per byte. White is the
        // top of the range, so an error in any of them shows as a lower value.
        int darkest = 255;
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 4; ++k) darkest = std::min<int>(darkest, out.at(x, row)[k]);
        EXPECT_EQ(darkest, 255);
    }
}

TEST(HostRaster, BadArgumentsTouchNothing)
{
    Raster src(4, 4);
    src.fill({1, 2, 3, 4});
    // Left at its initial zeros, while every source byte is non-zero, so a copied pixel would
    // show.
    Raster dst(4, 4);
    const RECT whole{0, 0, 4, 4};
    struct Case {
        const char* name;
        RasterHandle src;
        RasterHandle dst;
        RECT srcRect;
        RECT dstRect;
        std::int32_t mode;
    };
    // Each case spoils one argument and keeps the others valid, so the refusal can be put down to
    // that one.
    const Case cases[] = {
        {"null source", nullptr, dst.handle(), whole, whole, 0},
        {"null destination", src.handle(), nullptr, whole, whole, 0},
        {"source rectangle too wide", src.handle(), dst.handle(), {0, 0, 5, 4}, whole, 0},
        {"destination rectangle too tall", src.handle(), dst.handle(), whole, {0, 0, 4, 5}, 0},
        {"negative origin", src.handle(), dst.handle(), {-1, 0, 3, 4}, whole, 0},
        {"empty rectangle", src.handle(), dst.handle(), {2, 0, 2, 4}, whole, 0},
        {"inverted rectangle", src.handle(), dst.handle(), whole, {3, 3, 1, 1}, 0},
        {"unknown mode", src.handle(), dst.handle(), whole, whole, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Any non-zero answer counts as a refusal; the exact code is left open.
        EXPECT_NE(rasters().rasterCopy(c.src, c.dst, &c.srcRect, &c.dstRect, c.mode), 0);
        EXPECT_EQ(*dst.at(0, 0), 0);
        EXPECT_EQ(dst.at(3, 3)[3], 0);
    }
    // A null rectangle is refused as well, not taken to mean the whole raster.
    EXPECT_NE(rasters().rasterCopy(src.handle(), dst.handle(), nullptr, &whole, 0), 0);
}

TEST(HostRaster, OverlappingCopyWithinOneRaster)
{
    Raster raster(4, 1);
    // The pixels start as 1 2 3 4 and columns 0..2 move one to the right. Copying left to right in
    // place would reread its own output and end as 1 1 1 1, so the source has to be read as it was
    // before the copy.
    for (int x = 0; x < 4; ++x) raster.set(x, 0, {std::uint8_t(x + 1), 0, 0, 0});
    const RECT from{0, 0, 3, 1};
    const RECT to{1, 0, 4, 1};
    ASSERT_EQ(rasters().rasterCopy(raster.handle(), raster.handle(), &from, &to, 0), 0);
    EXPECT_EQ((std::vector<int>{*raster.at(0, 0), *raster.at(1, 0), *raster.at(2, 0), *raster.at(3, 0)}),
              (std::vector<int>{1, 1, 2, 3}));
}

}  // namespace
