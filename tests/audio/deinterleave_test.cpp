// De-interleaving into per-channel buffers: every kernel gives the window's bits unchanged, in
// place, and writes nothing else, for any layout, length and alignment.
#include "importer/audio/deinterleave.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "importer/audio/sample_conversion.h"

namespace halvorn {
namespace {

// Runs the kernel that deinterleaveFor picks for a stride and an output count, and checks that
// channel c of frame k lands unchanged in output c at offset + k. Random 32-bit patterns serve as
// samples and are compared as integers, so NaNs are checked like other values. The kernels obey
// the same CPU mask as the sample conversions, and the fixture sets it before each test and
// restores it afterwards.
struct Layout {
    std::size_t stride;  // source channels
    std::size_t outputs;
};

class DeinterleaveTest : public testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { setConversionCpuMask(GetParam()); }
    void TearDown() override { setConversionCpuMask(kCpuAll); }
};

TEST_P(DeinterleaveTest, CopiesEachChannelsBitsAndNothingElse)
{
    constexpr std::uint32_t kSentinel = 0x7FC0DEADu;  // a NaN: a kernel that computes would change it
    std::mt19937 random(1502);
    // Layouts with fewer outputs than channels must skip the rest of each frame: for {6, 2}, frame
    // 1 starts at source float 6, not 2.
    const Layout layouts[] = {{1, 1}, {2, 2}, {2, 1}, {3, 3}, {6, 2}, {6, 6}};
    std::vector<std::size_t> counts;
    // Lengths 0 to 33 leave every possible tail for blocks of 2 to 32 frames; the longer ones lie
    // around 64 and 4096.
    for (std::size_t n = 0; n <= 33; ++n) counts.push_back(n);
    for (std::size_t n : {63, 64, 65, 4095, 4096, 4097}) counts.push_back(n);
    for (const Layout& layout : layouts) {
        for (std::size_t count : counts) {
            for (std::size_t misalign : {0, 1}) {
                // The offset moves only the place in the outputs; the source is still read from
                // its first frame.
                for (std::size_t offset : {0, 3}) {
                    SCOPED_TRACE(testing::Message() << "stride " << layout.stride << " outputs " << layout.outputs
                                                    << " count " << count << " misalign " << misalign << " offset " << offset);
                    // Source flush with the end of its allocation, so an over-read shows under ASan;
                    // random bit patterns, NaNs and infinities among them.
                    std::vector<std::uint32_t> source(misalign + count * layout.stride);
                    for (auto& bits : source) bits = static_cast<std::uint32_t>(random());
                    const float* first = reinterpret_cast<const float*>(source.data()) + misalign;
                    // Each plane has one extra element after the run, so a write on either side of
                    // [offset, offset + count) destroys a sentinel.
                    std::vector<std::vector<std::uint32_t>> planes(layout.outputs,
                                                                   std::vector<std::uint32_t>(offset + count + 1, kSentinel));
                    std::vector<float*> outputs;
                    for (auto& plane : planes) outputs.push_back(reinterpret_cast<float*>(plane.data()));

                    deinterleaveFor(layout.stride, layout.outputs)(first, layout.stride, outputs.data(), layout.outputs,
                                                                   offset, count);

                    for (std::size_t c = 0; c < layout.outputs; ++c) {
                        for (std::size_t k = 0; k < offset; ++k) ASSERT_EQ(planes[c][k], kSentinel) << "before, channel " << c;
                        // With misalign 1 and stride 2, frame 3 of channel 1 is source element 1 +
                        // 3 * 2 + 1 = 8.
                        for (std::size_t k = 0; k < count; ++k)
                            ASSERT_EQ(planes[c][offset + k], source[misalign + k * layout.stride + c])
                                << "channel " << c << " frame " << k;
                        ASSERT_EQ(planes[c][offset + count], kSentinel) << "after, channel " << c;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cpu, DeinterleaveTest, testing::Values(kCpuAll, 0u),
                         [](const testing::TestParamInfo<unsigned>& info) { return info.param == 0 ? "Plain" : "Best"; });

TEST(Deinterleave, PlainMaskChoosesTheReferenceLoop)
{
    // This test has no fixture, so it must restore the mask itself. EXPECT does not leave the test
    // on failure as ASSERT would, so the last line still runs.
    setConversionCpuMask(0);
    EXPECT_EQ(deinterleaveFor(2, 2), &deinterleavePlain);
    setConversionCpuMask(kCpuAll);
}

}  // namespace
}  // namespace halvorn
