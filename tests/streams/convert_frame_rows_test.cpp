// convertFrameRows: the plain loop against an independent per-pixel oracle, and every SIMD kernel
// the processor has against the plain loop, on odd widths, every row-tail length, unaligned
// starts, negative pitches and buffers that end exactly where their allocation ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "importer/streams/convert_frame_rows.h"
#include "importer/streams/streams.h"

namespace {

using halvorn::convertFrameRows;
namespace rows = halvorn::frame_rows;

// The kernels this machine can run, each with the mask that selects it.
std::vector<std::pair<std::string, unsigned>> availableKernels()
{
    // The plain loop needs no processor feature, so the list is never empty; mask 0 selects it.
    std::vector<std::pair<std::string, unsigned>> kernels{{"plain", 0u}};
    const unsigned flags = rows::detectedCpuFlags();
    if ((flags & rows::cpuSsse3) != 0) kernels.emplace_back("ssse3", rows::cpuSsse3);
    // Both bits are permitted here, so this entry relies on the AVX2 kernel being preferred over
    // the SSSE3 one.
    if ((flags & rows::cpuAvx2) != 0) kernels.emplace_back("avx2", rows::cpuSsse3 | rows::cpuAvx2);
    return kernels;
}

// A block of exactly `size` bytes, plus `offset` in front, so the last byte a conversion may touch
// is the last byte of the allocation and AddressSanitizer sees any access beyond it.
struct FlushBuffer {
    FlushBuffer(std::size_t size, std::size_t offset, std::uint8_t fill)
        : storage(new std::uint8_t[size + offset]), start(storage.get() + offset), bytes(size)
    {
        // The bytes in front of start are filled too, so a write before the first pixel can be
        // seen.
        std::memset(storage.get(), fill, size + offset);
    }
    // Must stay declared before start: members are initialised in declaration order, and start is
    // computed from storage.
    std::unique_ptr<std::uint8_t[]> storage;
    std::uint8_t* start;
    std::size_t bytes;
};

// One arrangement of buffers for a conversion. Width and height are in pixels, paddings and
// offsets in bytes. A flip changes the sign of the pitch and the row the pointer starts at, not
// the size of the block.
struct Layout {
    int width;
    int height;
    int sourcePadding;       // bytes after each source row
    int destinationPadding;  // bytes after each destination row
    std::size_t sourceOffset;
    std::size_t destinationOffset;
    bool flipSource;       // negative source pitch: the top row is the highest in memory
    bool flipDestination;  // negative destination row bytes
};

std::string describe(const Layout& l)
{
    return std::to_string(l.width) + "x" + std::to_string(l.height) + " pad " + std::to_string(l.sourcePadding) +
           "/" + std::to_string(l.destinationPadding) + " offset " + std::to_string(l.sourceOffset) + "/" +
           std::to_string(l.destinationOffset) + (l.flipSource ? " source-up" : "") +
           (l.flipDestination ? " destination-up" : "");
}

// Converts one layout and returns the whole destination allocation, padding included.
struct Conversion {
    // Both vectors begin at the allocation, not at the first pixel, so they compare directly and a
    // stray write in front of a row or between rows shows as a difference.
    std::vector<std::uint8_t> destination;
    std::vector<std::uint8_t> expected;
};

// Fills a source with random bytes, works out the expected result pixel by pixel, then runs
// convertFrameRows on the same input. The kernel is the one the last setCpuFlagsMask call chose,
// so set the mask first. Equal seeds give equal sources, which makes the results of two calls
// comparable.
Conversion convert(const Layout& l, std::uint8_t sentinel, std::uint32_t seed)
{
    const int sourceRow = 3 * l.width + l.sourcePadding;
    const int destinationRow = 4 * l.width + l.destinationPadding;
    // The last row gets no padding, so the block ends with its last pixel. Width 17, height 5 and
    // padding 3 give 4 * 54 + 51 = 267 bytes.
    const std::size_t sourceBytes = std::size_t(l.height - 1) * sourceRow + 3 * l.width;
    const std::size_t destinationBytes = std::size_t(l.height - 1) * destinationRow + 4 * l.width;
    FlushBuffer source(sourceBytes, l.sourceOffset, 0);
    FlushBuffer destination(destinationBytes, l.destinationOffset, sentinel);
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < sourceBytes; ++i) source.start[i] = static_cast<std::uint8_t>(random());

    const int sourcePitch = l.flipSource ? -sourceRow : sourceRow;
    const int destinationPitch = l.flipDestination ? -destinationRow : destinationRow;
    // With a negative pitch the first row is the one highest in memory, and adding the pitch walks
    // back down to start.
    const std::uint8_t* top = l.flipSource ? source.start + std::size_t(l.height - 1) * sourceRow : source.start;
    std::uint8_t* rowZero =
        l.flipDestination ? destination.start + std::size_t(l.height - 1) * destinationRow : destination.start;

    Conversion result;
    // Copied before the conversion, while the sentinel is everywhere, so each byte the loop below
    // does not set is expected to keep it.
    result.expected.assign(destination.storage.get(), destination.storage.get() + destinationBytes + l.destinationOffset);
    const std::ptrdiff_t base = rowZero - destination.storage.get();
    for (int i = 0; i < l.height; ++i) {
        const std::uint8_t* in = top + std::ptrdiff_t(i) * sourcePitch;
        // Source row i belongs in destination row height - 1 - i: with three rows, the top one
        // goes to row 2. For a flipped destination the pitch is negative and the index counts down
        // from base.
        const std::ptrdiff_t out = base + std::ptrdiff_t(l.height - 1 - i) * destinationPitch;
        for (int x = 0; x < l.width; ++x) {
            for (int k = 0; k < 3; ++k) result.expected[out + 4 * x + k] = in[3 * x + k];
            result.expected[out + 4 * x + 3] = 255;
        }
    }
    convertFrameRows(top, rowZero, sourcePitch, destinationPitch, l.width, l.height);
    result.destination.assign(destination.storage.get(),
                              destination.storage.get() + destinationBytes + l.destinationOffset);
    return result;
}

std::vector<Layout> layouts()
{
    std::vector<Layout> all;
    // Steps of one pixel from 1 to 65 leave every possible remainder after blocks of 16, 32 or 64
    // pixels.
    for (int width = 1; width <= 65; ++width) all.push_back({width, 3, 0, 0, 0, 0, false, false});
    // Just below, at and just above multiples of 32, and one long row of odd width.
    for (int width : {95, 96, 97, 127, 128, 129, 1921}) all.push_back({width, 2, 0, 0, 0, 0, false, false});
    for (int width : {1, 15, 16, 17, 31, 33, 63})
        for (std::size_t offset : {1, 3, 7})
            all.push_back({width, 4, 5, 12, offset, offset + 2, false, false});
    for (int width : {1, 17, 33, 50})
        for (bool up : {false, true}) {
            // Together these two lines cover the source flipped, both sides flipped, and the
            // destination flipped alone.
            all.push_back({width, 5, 3, 4, 1, 0, true, up});
            all.push_back({width, 5, 0, 8, 0, 3, false, true});
        }
    all.push_back({1920, 1080, 0, 0, 0, 0, false, false});
    return all;
}

class ConvertFrameRows : public ::testing::Test {
protected:
    // The mask outlives a test; without this reset the next one would run with the kernel left
    // over here.
    void TearDown() override { rows::setCpuFlagsMask(~0u); }
};

TEST_F(ConvertFrameRows, TwoByTwoSurfaceLandsBottomUpWithOpaqueAlpha)
{
    for (const auto& [name, mask] : availableKernels()) {
        SCOPED_TRACE(name);
        // Makes sure the named kernel is really the one in use before its output is judged.
        ASSERT_EQ(rows::setCpuFlagsMask(mask), name);
        // Each row is six bytes of pixels and two of padding, matching the pitch of 8; the zeros
        // must not reach the raster.
        const std::uint8_t surface[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0,
                                          0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0};
        std::uint8_t raster[16];
        // 0xCC does not occur in the expected bytes, so one left unwritten would show.
        std::memset(raster, 0xCC, sizeof raster);
        convertFrameRows(surface, raster, 8, 8, 2, 2);
        const std::uint8_t expected[16] = {0x11, 0x12, 0x13, 0xFF, 0x14, 0x15, 0x16, 0xFF,
                                           0x01, 0x02, 0x03, 0xFF, 0x04, 0x05, 0x06, 0xFF};
        EXPECT_EQ(0, std::memcmp(raster, expected, sizeof raster));
    }
}

TEST_F(ConvertFrameRows, EmptyOrNegativeSizesWriteNothing)
{
    const std::uint8_t surface[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Size {
        int width, height;
    };
    // Sizes are signed. A negative one treated as an unsigned count would run far past both
    // buffers.
    for (const Size size : {Size{0, 2}, Size{2, 0}, Size{-1, 2}, Size{2, -1}, Size{0, 0}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::uint8_t raster[32];
        std::memset(raster, 0xCC, sizeof raster);
        convertFrameRows(surface, raster, 6, 16, size.width, size.height);
        // The 32 bytes are two rows at the 16-byte pitch, so the gap after each row is checked
        // too.
        for (std::uint8_t byte : raster) ASSERT_EQ(byte, 0xCC);
    }
}

TEST_F(ConvertFrameRows, EveryKernelMatchesThePlainLoopAndTheOracle)
{
    const auto kernels = availableKernels();
    std::uint32_t seed = 1;
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(describe(layout));
        // The seed changes with the layout but is shared by the kernels and sentinels, so they all
        // convert the same source bytes.
        ++seed;
        // A stray write that happens to equal one sentinel cannot equal the other: 0x11 written
        // into padding goes unnoticed in the first pass and shows in the second.
        for (std::uint8_t sentinel : {std::uint8_t{0x11}, std::uint8_t{0xEE}}) {
            rows::setCpuFlagsMask(0);
            const Conversion plain = convert(layout, sentinel, seed);
            // The plain loop has to match the oracle first, because it is the reference for the
            // kernels below.
            ASSERT_EQ(plain.destination, plain.expected) << "plain loop";
            for (const auto& [name, mask] : kernels) {
                rows::setCpuFlagsMask(mask);
                const Conversion simd = convert(layout, sentinel, seed);
                ASSERT_EQ(simd.destination, plain.destination) << name;
            }
        }
    }
}

TEST_F(ConvertFrameRows, MaskHookChoosesTheBestPermittedKernel)
{
    EXPECT_STREQ(rows::setCpuFlagsMask(0), "plain");
    EXPECT_STREQ(rows::activeKernelName(), "plain");
    const unsigned flags = rows::detectedCpuFlags();
    // The expected order of preference among what the processor offers.
    const char* best = (flags & rows::cpuAvx2) ? "avx2" : (flags & rows::cpuSsse3) ? "ssse3" : "plain";
    EXPECT_STREQ(rows::setCpuFlagsMask(~0u), best);
    if ((flags & rows::cpuSsse3) != 0) {
        // On a processor that also has AVX2, this shows that the mask really holds the better
        // kernel back.
        EXPECT_STREQ(rows::setCpuFlagsMask(rows::cpuSsse3), "ssse3");
    }
}

}  // namespace
