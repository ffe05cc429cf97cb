#pragma once
// Per-pixel arithmetic that several span filler classes share: the modulation of a texel by
// the colour word, and the 0-to-32 weights of the 5-bit destinations.
#include <cstdint>
#include <emmintrin.h>

// (e x c + 128) >> 8 for each byte of the 8-8-8-8 value e and of the colour word c. Four
// 16-bit lanes: 255 x 255 + 128 still fits one unsigned lane.
inline uint32_t TovModulate(uint32_t e, uint32_t c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i el = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(e)), zero);
    const __m128i cl = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(c)), zero);
    const __m128i m = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(el, cl), _mm_set1_epi16(128)), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(m, m)));
}

// The weight of a texel's or colour word's 8-bit alpha in the textured routines:
// a5 + (a5 >> 4), a5 = alpha >> 3. 0 to 7 give 0, 128 gives 17, 248 and up give 32.
inline uint32_t TovSpanWeight32(uint32_t alpha) {
    const uint32_t a5 = alpha >> 3;
    return a5 + (a5 >> 4);
}

// The weight of the solid blend: (alpha x 8487296) >> 26, unsigned. 0 to 7 give 0, 128
// gives 16, 254 and 255 give 32.
inline uint32_t TovSolidWeight32(uint32_t alpha) { return (alpha * 8487296u) >> 26; }

// The gradient blend carries alpha times this scale; the weight is the accumulator >> 26.
constexpr uint32_t kTovGradientWeight32Scale = 132;
