// De-interleave kernels for AVX2: whole blocks of eight frames by shuffles (moves only, so the
// bits pass unchanged), the last frames through the plain loop.
#include <immintrin.h>

#include <cstring>

#include "importer/audio/deinterleave.h"

namespace halvorn::kernels {

namespace {

#define HALVORN_AVX2 __attribute__((target("avx2")))

// Every kernel's tail: the frames after the last whole block, by the reference loop.
template <std::size_t kBlock, class Blocks>
[[gnu::always_inline]] inline void blocksThenTail(Blocks blocks, const float* first, std::size_t stride,
                                                  float* const* outputs, std::size_t outputCount, std::size_t offset,
                                                  std::size_t count)
{
    const std::size_t whole = count / kBlock * kBlock;
    blocks(first, outputs, offset, whole);
    deinterleavePlain(first + whole * stride, stride, outputs, outputCount, offset + whole, count - whole);
}

// One channel that is the whole frame: a copy.
void copyMono(const float* first, std::size_t /*stride*/, float* const* outputs, std::size_t /*outputCount*/,
              std::size_t offset, std::size_t count)
{
    if (count != 0) std::memcpy(outputs[0] + offset, first, count * sizeof(float));
}

// Stereo: 16 floats L0 R0 ... L7 R7 become L0..L7 and R0..R7.
HALVORN_AVX2 void stereoBlocks(const float* first, float* const* outputs, std::size_t offset, std::size_t frames)
{
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    for (std::size_t k = 0; k < frames; k += 8) {
        const __m256 a = _mm256_loadu_ps(first + 2 * k);      // L0 R0 L1 R1 | L2 R2 L3 R3
        const __m256 b = _mm256_loadu_ps(first + 2 * k + 8);  // L4 R4 L5 R5 | L6 R6 L7 R7
        // Per 128-bit lane: L0 L1 L4 L5 | L2 L3 L6 L7, then the 64-bit pairs put in order.
        const __m256 l = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 r = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm256_storeu_ps(left + k, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(l), _MM_SHUFFLE(3, 1, 2, 0))));
        _mm256_storeu_ps(right + k, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(r), _MM_SHUFFLE(3, 1, 2, 0))));
    }
}

HALVORN_AVX2 void deinterleaveStereoAvx2(const float* first, std::size_t stride, float* const* outputs,
                                         std::size_t outputCount, std::size_t offset, std::size_t count)
{
    blocksThenTail<8>(stereoBlocks, first, stride, outputs, outputCount, offset, count);
}

#undef HALVORN_AVX2

}  // namespace

DeinterleaveFn avx2DeinterleaveFor(std::size_t stride, std::size_t outputCount)
{
    if (stride == 1 && outputCount == 1) return copyMono;
    if (stride == 2 && outputCount == 2) return deinterleaveStereoAvx2;
    return nullptr;
}

}  // namespace halvorn::kernels
