// 16 pixels a step: three 16-byte loads hold 48 source bytes, which realign into four groups of
// four pixels; one byte shuffle spreads each group to 16 bytes and an OR sets the alpha bytes.
#include <immintrin.h>

#include <cassert>

#include "importer/streams/convert_frame_rows.h"

namespace halvorn::frame_rows {

__attribute__((target("ssse3"))) void convertBlocksSsse3(const std::uint8_t* source, std::uint8_t* destination,
                                                         std::int32_t width)
{
    assert(width > 0 && width % 16 == 0);
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (std::int32_t x = 0; x < width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));       // bytes 0..15
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16));  // 16..31
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 32));  // 32..47
        const __m128i p0 = a;                                 // pixels 0..3 from byte 0
        const __m128i p1 = _mm_alignr_epi8(b, a, 12);         // pixels 4..7 from byte 12
        const __m128i p2 = _mm_alignr_epi8(c, b, 8);          // pixels 8..11 from byte 24
        const __m128i p3 = _mm_srli_si128(c, 4);              // pixels 12..15 from byte 36
        auto* out = reinterpret_cast<__m128i*>(destination);
        _mm_storeu_si128(out + 0, _mm_or_si128(_mm_shuffle_epi8(p0, spread), alpha));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_shuffle_epi8(p1, spread), alpha));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_shuffle_epi8(p2, spread), alpha));
        _mm_storeu_si128(out + 3, _mm_or_si128(_mm_shuffle_epi8(p3, spread), alpha));
        source += 48;
        destination += 64;
    }
}

}  // namespace halvorn::frame_rows
