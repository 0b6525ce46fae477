// 32 pixels a step, 8 per 256-bit register: the low lane is loaded from the group's byte 0, the
// high lane from its byte 8, so every load stays inside the group's 24 bytes (no read past the
// row), and a per-lane shuffle picks pixels 0..3 and 4..7 out of them.
#include <immintrin.h>

#include <cassert>

#include "importer/streams/convert_frame_rows.h"

namespace halvorn::frame_rows {
namespace {

__attribute__((target("avx2"))) inline __m256i loadEightPixels(const std::uint8_t* source)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 8));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

}  // namespace

__attribute__((target("avx2"))) void convertBlocksAvx2(const std::uint8_t* source, std::uint8_t* destination,
                                                       std::int32_t width)
{
    assert(width > 0 && width % 32 == 0);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,     //
                                            4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (std::int32_t x = 0; x < width; x += 32) {
        auto* out = reinterpret_cast<__m256i*>(destination);
        for (int group = 0; group < 4; ++group) {
            const __m256i pixels = loadEightPixels(source + 24 * group);
            _mm256_storeu_si256(out + group, _mm256_or_si256(_mm256_shuffle_epi8(pixels, spread), alpha));
        }
        source += 96;
        destination += 128;
    }
}

}  // namespace halvorn::frame_rows
