// The conversion kernels' shared body, included by convert_samples.cpp (plain) and by each
// per-ISA file, which compiles the same loops for its own instruction set. Not a public header.
//
// Each type is a small struct with its width and its one-sample rule; convertRun walks blocks of a
// fixed length (a trip count the vectoriser can take whole, even under -O2's cheap cost model) and
// then the tail, one sample at a time, through the same rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "importer/audio/sample_conversion.h"

namespace halvorn::kernels {

struct U8 {
    static constexpr std::size_t kWidth = 1;
    static float toFloat(const std::uint8_t* p) { return static_cast<float>(int{p[0]} - 128) * 0x1p-7f; }
};

struct S16 {
    static constexpr std::size_t kWidth = 2;
    static float toFloat(const std::uint8_t* p)
    {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v) * 0x1p-15f;
    }
};

struct S24 {
    static constexpr std::size_t kWidth = 3;
    static float toFloat(const std::uint8_t* p)
    {
        // b2 b1 b0 in the top three bytes: the sign comes from b2's top bit, and 24 significant
        // bits convert to float exactly.
        const std::uint32_t bits = std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 24;
        return static_cast<float>(static_cast<std::int32_t>(bits)) * 0x1p-31f;
    }
};

struct S32 {
    static constexpr std::size_t kWidth = 4;
    static float toFloat(const std::uint8_t* p)
    {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v) * 0x1p-31f;  // rounded to float first, then scaled
    }
};

struct F64 {
    static constexpr std::size_t kWidth = 8;
    static float toFloat(const std::uint8_t* p)
    {
        double v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v);
    }
};

template <class Sample>
[[gnu::always_inline]] inline void convertRun(const std::uint8_t* __restrict raw, float* __restrict out,
                                              std::size_t count)
{
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        for (std::size_t j = 0; j < kBlock; ++j) {
            out[i + j] = Sample::toFloat(raw + (i + j) * Sample::kWidth);
        }
    }
    for (; i < count; ++i) {
        out[i] = Sample::toFloat(raw + i * Sample::kWidth);
    }
}

// F32 is a copy of the bits: no float register round trip that could touch a NaN.
[[gnu::always_inline]] inline void copyF32(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count)
{
    if (count != 0) {  // an empty run may come with null pointers
        std::memcpy(out, raw, count * sizeof(float));
    }
}

// The AVX2 build of the same loops (convert_samples_avx2.cpp); nullptr for a non-SampleType.
ConvertSamplesFn avx2ConversionFor(std::uint32_t sampleType);

// True when this CPU runs AVX2 and the mask (setConversionCpuMask) allows it: the one switch for
// the conversions and the de-interleave kernels.
bool avx2Allowed();

}  // namespace halvorn::kernels
