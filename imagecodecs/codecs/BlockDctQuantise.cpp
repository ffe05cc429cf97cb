#include "imagecodecs/codecs/BlockDctQuantise.h"

#include "imagecodecs/codecs/BlockDctTables.h"

#include <algorithm>

#include <emmintrin.h>

namespace {

constexpr int32_t kQuantiseMaxLevel = 255;

int32_t BlockDctRoundedDc(int32_t dc) { return dc >= 0 ? (dc + 4) / 8 : -((-dc + 4) / 8); }

}  // namespace

void BlockDctMakeQuantiser(uint32_t scaleCode, sBlockDctQuantiser* quantiser) {
    const int32_t m = int32_t(2 * scaleCode);
    for (int i = 0; i < 64; ++i) {
        const int32_t w = kBlockDctIntraMatrix[i];
        quantiser->addend[i] = float(w / 2) + 0.5f;
        quantiser->reciprocal[i] = 1.0f / float(w);
    }
    quantiser->roundingAddend = float((3 * m + 2) / 4) + 0.5f;
    quantiser->stepReciprocal = 1.0f / float(2 * m);
}

// Both quotients are of whole numbers below 2^18: adding a half before the product keeps
// every quotient's fraction at least 1 / (2 divisor) away from the next whole number,
// far more than the products' rounding.
void BlockDctQuantise(const sBlockDctQuantiser& quantiser, const int32_t coefficients[64], int16_t levels[64]) {
    const __m128 signBit = _mm_set1_ps(-0.0f), thirtyTwo = _mm_set1_ps(32.0f);
    const __m128 rounding = _mm_set1_ps(quantiser.roundingAddend), step = _mm_set1_ps(quantiser.stepReciprocal);
    const __m128i maxLevel = _mm_set1_epi16(kQuantiseMaxLevel);
    auto magnitudes = [&](int at) {
        const __m128 c = _mm_andnot_ps(signBit, _mm_cvtepi32_ps(_mm_loadu_si128(
                                                    reinterpret_cast<const __m128i*>(coefficients + at))));
        const __m128 n = _mm_add_ps(_mm_mul_ps(c, thirtyTwo), _mm_load_ps(quantiser.addend + at));
        const __m128i first = _mm_cvttps_epi32(_mm_mul_ps(n, _mm_load_ps(quantiser.reciprocal + at)));
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(first), rounding), step));
    };
    for (int at = 0; at < 64; at += 8) {
        const __m128i signs = _mm_srai_epi16(
            _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + at)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + at + 4))),
            15);
        const __m128i magnitude = _mm_min_epi16(_mm_packs_epi32(magnitudes(at), magnitudes(at + 4)), maxLevel);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + at),
                         _mm_sub_epi16(_mm_xor_si128(magnitude, signs), signs));
    }
    levels[0] = int16_t(BlockDctRoundedDc(coefficients[0]));
}
