// The conversion loops compiled for AVX2: eight floats a step. The same source as the plain loops
// (S24 excepted, written out below), so the same results bit for bit.
#include <immintrin.h>

#include "importer/audio/audio_handler.h"
#include "importer/audio/sample_kernels.h"

namespace halvorn::kernels {

namespace {

#define HALVORN_AVX2 __attribute__((target("avx2")))

HALVORN_AVX2 void convertU8Avx2(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { convertRun<U8>(raw, out, count); }
HALVORN_AVX2 void convertS16Avx2(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count) { convertRun<S16>(raw, out, count); }
// The compiler's own vectorisation of the 3-byte gather is slow, so this one is written out: each
// 128-bit lane takes four packed samples (12 bytes) into the top three bytes of four 32-bit
// integers, low byte zero, as S24::toFloat does; the last samples go through the plain rule.
HALVORN_AVX2 void convertS24Avx2(const std::uint8_t* __restrict raw, float* __restrict out, std::size_t count)
{
    const __m256i toTop = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,  //
                                           -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m256 scale = _mm256_set1_ps(0x1p-31f);
    std::size_t i = 0;
    // Each step loads 28 bytes for 24 used: stop while 4 more bytes (2 samples) remain.
    for (; i + 10 <= count; i += 8) {
        const std::uint8_t* p = raw + i * 3;
        const __m256i bytes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
        const __m256i samples = _mm256_shuffle_epi8(bytes, toTop);
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_cvtepi32_ps(samples), scale));
    }
    for (; i < count; ++i) {
        out[i] = S24::toFloat(raw + i * 3);
    }
}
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
