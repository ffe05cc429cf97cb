/*
 * Turns the 64 DCT coefficients of a block into signed levels and a bit mask of the nonzero ones.
 * BlockDctMakeQuantiser works out the per-position reciprocals, addends and zero thresholds once
 * for a scale code, and both quantisers then only read them. The SSE2 form takes every quotient
 * and derives its mask from the finished levels, while the AVX2 form loads the rows and leaves the
 * work to the shared BlockDctQuantiseRowsAvx2. Both treat the DC like the others at first and then
 * overwrite its level and its mask bit.
 */
#include "imagecodecs/codecs/BlockDctQuantise.h"

#include "imagecodecs/codecs/BlockDctQuantiseAvx2.h"
#include "imagecodecs/codecs/BlockDctTables.h"

#include <algorithm>

#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <immintrin.h>  // AVX2, taken only where the processor has it

namespace {

constexpr int32_t kZeroBelowDivisor = 32, kZeroBelowRounding = kZeroBelowDivisor - 1;

}  // namespace

// scaleCode must be at least 1, since stepReciprocal divides by 2m.
void BlockDctMakeQuantiser(uint32_t scaleCode, sBlockDctQuantiser* quantiser) {
    const int32_t m = int32_t(2 * scaleCode);
    for (int i = 0; i < 64; ++i) {
        const int32_t w = kBlockDctIntraMatrix[i];
        quantiser->addend[i] = float(w / 2) + 0.5f;
        quantiser->reciprocal[i] = 1.0f / float(w);
    }
    // A level is nonzero when (32 |c| + w / 2) / w reaches 2m - (3m + 2) / 4 (at least 1):
    // from |c| = ((2m - (3m + 2) / 4) w - w / 2) / 32 rounded up.
    const int32_t needed = 2 * m - (3 * m + 2) / 4;
    // With scale code 4, m is 8 and needed is 16 - 26 / 4 = 10; for w = 16 the threshold is (160 -
    // 8 + 31) / 32 = 5. Indeed |c| = 5 gives (10 + 6) / 16 = 1, and |c| = 4 gives (8 + 6) / 16 =
    // 0.
    for (int i = 0; i < 64; ++i) {
        const int32_t w = kBlockDctIntraMatrix[i];
        quantiser->zeroBelow[i] = (needed * w - w / 2 + kZeroBelowRounding) / kZeroBelowDivisor;
    }
    constexpr int kQuad = 4;
    for (int pair = 0; pair < 4; ++pair)
        for (int i = 0; i < 16; ++i) {
            // For pair 1 and i = 13 this picks row 3, column 5.
            const int row = 2 * pair + (i / kQuad) % 2, column = (i / (2 * kQuad)) * kQuad + i % kQuad;
            quantiser->zeroBelowPairs[pair * 16 + i] = int16_t(quantiser->zeroBelow[row * 8 + column]);
        }
    quantiser->roundingAddend = float((3 * m + 2) / 4) + 0.5f;
    quantiser->stepReciprocal = 1.0f / float(2 * m);
}

// Both quotients are of whole numbers below 2^18: adding a half before the product keeps
// every quotient's fraction at least 1 / (2 divisor) away from the next whole number,
// far more than the products' rounding.
uint64_t BlockDctQuantise(const sBlockDctQuantiser& quantiser, const int32_t coefficients[64], int16_t levels[64]) {
    const __m128 signBit = _mm_set1_ps(-0.0f), thirtyTwo = _mm_set1_ps(32.0f);
    const __m128 rounding = _mm_set1_ps(quantiser.roundingAddend), step = _mm_set1_ps(quantiser.stepReciprocal);
    const __m128i maxLevel = _mm_set1_epi16(kBlockDctQuantiseMaxLevel);
    auto magnitudes = [&](int at) {
        const __m128 c = _mm_andnot_ps(signBit, _mm_cvtepi32_ps(_mm_loadu_si128(
                                                    reinterpret_cast<const __m128i*>(coefficients + at))));
        const __m128 n = _mm_add_ps(_mm_mul_ps(c, thirtyTwo), _mm_load_ps(quantiser.addend + at));
        const __m128i first = _mm_cvttps_epi32(_mm_mul_ps(n, _mm_load_ps(quantiser.reciprocal + at)));
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(first), rounding), step));
    };
    uint64_t nonzero = 0;
    for (int at = 0; at < 64; at += 8) {
        // The saturating pack keeps each sign, so the shift leaves 0 or -1 per lane; xor and
        // subtract then negate just the -1 lanes.
        const __m128i signs = _mm_srai_epi16(
            _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + at)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + at + 4))),
            15);
        const __m128i magnitude = _mm_min_epi16(_mm_packs_epi32(magnitudes(at), magnitudes(at + 4)), maxLevel);
        const __m128i level = _mm_sub_epi16(_mm_xor_si128(magnitude, signs), signs);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + at), level);
        const __m128i zeros = _mm_cmpeq_epi16(level, _mm_setzero_si128());
        const uint32_t zeroBits = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(zeros, zeros))) & 0xFF;
        nonzero |= uint64_t(~zeroBits & 0xFF) << at;
    }
    // The DC has its own rounding and no cap at 255: -12 gives (-12 + 4 - 1) >> 3 = -2.
    levels[0] = int16_t(BlockDctRoundedDcLevel(coefficients[0]));
    return (nonzero & ~uint64_t(1)) | (levels[0] != 0 ? 1u : 0u);
}

__attribute__((target("avx2"))) uint64_t BlockDctQuantiseAvx2(const sBlockDctQuantiser& quantiser,
                                                              const int32_t coefficients[64], int16_t levels[64]) {
    __m256i rows[8];
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row)
        rows[row] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + row * 8));
    return BlockDctQuantiseRowsAvx2(quantiser, rows, levels);
}
