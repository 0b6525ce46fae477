// The conversion loops compiled for AVX2 (eight floats a step, and the 3-byte S24 gather that
// plain SSE2 cannot vectorise). Same source as the plain loops, so the same results bit for bit.
#include "importer/audio/audio_handler.h"
#include "importer/audio/sample_kernels.h"

namespace halvorn::kernels {

namespace {

#define HALVORN_AVX2 __attribute__((target("avx2")))

HALVORN_AVX2 void convertU8Avx2(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { convertRun<U8>(raw, out, count); }
HALVORN_AVX2 void convertS16Avx2(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { convertRun<S16>(raw, out, count); }
HALVORN_AVX2 void convertS24Avx2(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { convertRun<S24>(raw, out, count); }
HALVORN_AVX2 void convertS32Avx2(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { convertRun<S32>(raw, out, count); }
HALVORN_AVX2 void convertF64Avx2(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { convertRun<F64>(raw, out, count); }

#undef HALVORN_AVX2

}  // namespace

ConvertSamplesFn avx2ConversionFor(std::uint32_t sampleType)
{
    switch (sampleType) {
    case sampleU8: return convertU8Avx2;
    case sampleS16: return convertS16Avx2;
    case sampleS24: return convertS24Avx2;
    case sampleS32: return convertS32Avx2;
    case sampleF32: return plainConversionFor(sampleF32);  // a copy: nothing to gain
    case sampleF64: return convertF64Avx2;
    default: return nullptr;
    }
}

}  // namespace halvorn::kernels
