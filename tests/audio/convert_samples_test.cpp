// Sample conversions: exact bit patterns for each type, and every CPU form equal to the plain loop.
#include "importer/audio/sample_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "importer/audio/audio_handler.h"

namespace halvorn {
namespace {

// Checks the conversions from raw sample bytes to float that conversionFor picks by sample type.
// One test compares them with a table of exact results, the other with plainConversionFor on
// random bytes; both run once for each CPU mask. Results are compared as bit patterns through
// bitsOf, because a NaN never equals itself as a float and 0.0 equals -0.0. The bytesOf overloads
// build the raw input for the wider types.
std::vector<std::uint8_t> bytesOf(double v)
{
    std::vector<std::uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}

// Lowest byte first, whatever the host's byte order: 0x01000003 becomes 03 00 00 01.
std::vector<std::uint8_t> bytesOf(std::uint32_t bits)
{
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 24)};
}

struct ConversionCase {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> raw;  // one sample
    std::uint32_t expectedBits;     // the float, as its bit pattern
};

std::uint32_t bitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }

const std::vector<ConversionCase>& conversionCases()
{
    // Integer samples are scaled by half their range, so the minimum is exactly -1 and S16 0x7FFF
    // is 32767 / 32768. U8 is centred on 128 first: 255 gives 127 / 128 = 0.9921875. S32 can reach
    // 1.0, because 2^31 - 1 rounds up to 2^31 as a float. In the second tie, 2^24 + 3 lies halfway
    // between 2^24 + 2 and 2^24 + 4 and goes to the latter. F32 keeps its bits, even those of a
    // signalling NaN, and F64 values too large for a float become infinities.
    static const std::vector<ConversionCase> cases = {
        {"U8 0", sampleU8, {0x00}, bitsOf(-1.0f)},
        {"U8 128 silence", sampleU8, {0x80}, bitsOf(0.0f)},
        {"U8 255", sampleU8, {0xFF}, bitsOf(0.9921875f)},
        {"S16 min", sampleS16, {0x00, 0x80}, bitsOf(-1.0f)},
        {"S16 max", sampleS16, {0xFF, 0x7F}, bitsOf(0.999969482421875f)},
        {"S16 0x1234", sampleS16, {0x34, 0x12}, bitsOf(0.1422119140625f)},
        {"S16 0", sampleS16, {0x00, 0x00}, bitsOf(0.0f)},
        {"S24 min", sampleS24, {0x00, 0x00, 0x80}, bitsOf(-1.0f)},
        {"S24 max", sampleS24, {0xFF, 0xFF, 0x7F}, bitsOf(0.99999988079071044921875f)},
        {"S24 1", sampleS24, {0x01, 0x00, 0x00}, bitsOf(0x1p-23f)},
        {"S24 -1", sampleS24, {0xFF, 0xFF, 0xFF}, bitsOf(-0x1p-23f)},
        {"S32 max rounds to 1.0", sampleS32, bytesOf(0x7FFFFFFFu), bitsOf(1.0f)},
        {"S32 min", sampleS32, bytesOf(0x80000000u), bitsOf(-1.0f)},
        {"S32 1", sampleS32, bytesOf(1u), bitsOf(0x1p-31f)},
        // 2^24 + 1 has 25 significant bits: rounded (tie to even) to 2^24 before scaling.
        {"S32 2^24+1 ties to even", sampleS32, bytesOf(0x01000001u), bitsOf(0x1p-7f)},
        {"S32 2^24+3 ties to even, up", sampleS32, bytesOf(0x01000003u), bitsOf((16777216.0f + 4.0f) * 0x1p-31f)},
        {"F32 1.5", sampleF32, bytesOf(bitsOf(1.5f)), bitsOf(1.5f)},
        {"F32 +inf", sampleF32, bytesOf(0x7F800000u), 0x7F800000u},
        {"F32 -inf", sampleF32, bytesOf(0xFF800000u), 0xFF800000u},
        {"F32 quiet NaN with payload", sampleF32, bytesOf(0x7FC12345u), 0x7FC12345u},
        {"F32 signalling NaN", sampleF32, bytesOf(0x7F800001u), 0x7F800001u},
        {"F32 not clamped", sampleF32, bytesOf(bitsOf(3.0f)), bitsOf(3.0f)},
        {"F64 0.1", sampleF64, bytesOf(0.1), bitsOf(0.100000001490116119384765625f)},
        {"F64 1e300", sampleF64, bytesOf(1e300), 0x7F800000u},
        {"F64 -1e300", sampleF64, bytesOf(-1e300), 0xFF800000u},
        {"F64 -0.5", sampleF64, bytesOf(-0.5), bitsOf(-0.5f)},
    };
    return cases;
}

class ConversionTest : public testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { setConversionCpuMask(GetParam()); }
    // The mask outlives the test, so it is put back for tests that do not set it themselves.
    void TearDown() override { setConversionCpuMask(kCpuAll); }
};

TEST_P(ConversionTest, GivesTheExactFloatOfEachExample)
{
    for (const ConversionCase& c : conversionCases()) {
        SCOPED_TRACE(c.name);
        // Guards the table itself: a row with too few bytes would make the conversion read into
        // the next copy of the sample.
        ASSERT_EQ(c.raw.size(), sampleWidth(c.type));
        // The sample at every place of a run, so both the block loop and the tail see it.
        constexpr std::size_t kRun = 37;
        // 37 is no multiple of 4, 8 or 16, so block loops of those sizes leave a tail: 37 = 2 * 16
        // + 5.
        std::vector<std::uint8_t> raw;
        for (std::size_t i = 0; i < kRun; ++i) {
            raw.insert(raw.end(), c.raw.begin(), c.raw.end());
        }
        // The extra float is a guard for writes past the run; -7 is not the result of any row.
        std::vector<float> out(kRun + 1, -7.0f);
        conversionFor(c.type)(raw.data(), out.data(), kRun);
        for (std::size_t i = 0; i < kRun; ++i) {
            ASSERT_EQ(bitsOf(out[i]), c.expectedBits) << "at " << i << ": " << out[i];
        }
        EXPECT_EQ(out[kRun], -7.0f) << "wrote past the run";
    }
}

TEST_P(ConversionTest, EqualsThePlainLoopOnAnyLengthAndAlignment)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(20240607);
    for (std::uint32_t type : {sampleU8, sampleS16, sampleS24, sampleS32, sampleF32, sampleF64}) {
        const std::size_t width = sampleWidth(type);
        // The lengths sit just below, on and above 10, 16 and 64, where a block loop hands over to
        // its tail. With count 0 the output vectors are empty and may have null data, so a
        // conversion must not touch them.
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{10}, std::size_t{11},
                                  std::size_t{15}, std::size_t{16}, std::size_t{17},
                                  std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{16383}}) {
            // An offset of one byte puts the wider samples at odd addresses, so a form that needs
            // aligned input would fail.
            for (std::size_t misalign : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " count " << count << " misalign " << misalign);
                // Input flush with the end of its allocation, so an over-read shows under ASan.
                std::vector<std::uint8_t> storage(count * width + misalign);
                for (auto& b : storage) {
                    b = static_cast<std::uint8_t>(random());
                }
                const std::uint8_t* raw = storage.data() + misalign;
                std::vector<float> expected(count), actual(count);
                // The plain loop is the reference. Random bytes read as F32 or F64 can be NaNs,
                // which only the comparison by bits handles.
                plainConversionFor(type)(raw, expected.data(), count);
                conversionFor(type)(raw, actual.data(), count);
                for (std::size_t i = 0; i < count; ++i) {
                    ASSERT_EQ(bitsOf(actual[i]), bitsOf(expected[i])) << "at " << i;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cpu, ConversionTest, testing::Values(kCpuAll, 0u),
                         [](const testing::TestParamInfo<unsigned>& info) { return info.param == 0 ? "Plain" : "Best"; });

TEST(Conversion, OnlySampleTypesHaveAConversion)
{
    // For an unknown type both lookups answer without failing: a null function and a width of 0. A
    // caller must test for that before calling the result.
    for (std::uint32_t type : {0u, 1u, 8u, 0xFFFFFFFFu}) {
        EXPECT_EQ(conversionFor(type), nullptr);
        EXPECT_EQ(sampleWidth(type), 0u);
    }
}

}  // namespace
}  // namespace halvorn
