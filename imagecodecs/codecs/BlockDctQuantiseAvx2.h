#pragma once
#include "imagecodecs/codecs/BlockDctQuantise.h"

#include <cstdint>

#include <immintrin.h>  // AVX2, taken only where the processor has it

// The eight-lane quantiser's steps on a block held in registers (row r of the raster
// order in rows[r]), shared by BlockDctQuantiseAvx2 and the encoder's transform-and-
// quantise step, which hands the rounded transform over without storing it.

constexpr int32_t kBlockDctQuantiseMaxLevel = 255;

// Half away from zero: a negative dc's -((4 - dc) / 8) is the floor of (dc + 3) / 8, so
// both signs take one arithmetic shift.
inline int32_t BlockDctRoundedDcLevel(int32_t dc) { return (dc + 4 - (dc < 0 ? 1 : 0)) >> 3; }

// The magnitudes of eight coefficients from position at on, as in BlockDctQuantise.
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctMagnitudesAvx2(const sBlockDctQuantiser& quantiser,
                                                                                   __m256i values, int at) {
    const __m256 c = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_cvtepi32_ps(values));
    const __m256 n = _mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(32.0f)), _mm256_loadu_ps(quantiser.addend + at));
    const __m256i first = _mm256_cvttps_epi32(_mm256_mul_ps(n, _mm256_loadu_ps(quantiser.reciprocal + at)));
    const __m256 rounded = _mm256_add_ps(_mm256_cvtepi32_ps(first), _mm256_set1_ps(quantiser.roundingAddend));
    return _mm256_cvttps_epi32(_mm256_mul_ps(rounded, _mm256_set1_ps(quantiser.stepReciprocal)));
}

// Whether each of the 32 coefficients of two pairs of rows (packed to 16 bits, from pair
// first on) is below its position's smallest nonzero magnitude, as bits in raster order:
// the in-half packs interleave the four rows' halves, the dword turn puts them back in
// order. Magnitudes up to kBlockDctQuantiseMaxMagnitude fit 16 bits.
__attribute__((target("avx2"), always_inline)) inline uint32_t BlockDctBelowBitsAvx2(const sBlockDctQuantiser& quantiser,
                                                                                    const __m256i pairs[4], int first) {
    __m256i below[2];
#pragma GCC unroll 2
    for (int pair = 0; pair < 2; ++pair)
        below[pair] = _mm256_cmpgt_epi16(
            _mm256_load_si256(reinterpret_cast<const __m256i*>(quantiser.zeroBelowPairs + (first + pair) * 16)),
            _mm256_abs_epi16(pairs[first + pair]));
    const __m256i bytes = _mm256_packs_epi16(below[0], below[1]);
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    return uint32_t(_mm256_movemask_epi8(ordered));
}

// The sixteen levels of two rows from position at on (as 16-bit values in order); packed
// is the two rows' 32-to-16-bit pack, which holds their signs.
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctSixteenLevelsAvx2(
    const sBlockDctQuantiser& quantiser, __m256i low, __m256i high, __m256i packed, int at) {
    const __m256i maxLevel = _mm256_set1_epi16(kBlockDctQuantiseMaxLevel);
    // The 256-bit packs work within halves; the quadword turn puts the 16 levels in order.
    constexpr int kInOrder = _MM_SHUFFLE(3, 1, 2, 0);
    const __m256i signs = _mm256_srai_epi16(packed, 15);
    const __m256i magnitude = _mm256_min_epi16(
        _mm256_packs_epi32(BlockDctMagnitudesAvx2(quantiser, low, at), BlockDctMagnitudesAvx2(quantiser, high, at + 8)),
        maxLevel);
    return _mm256_permute4x64_epi64(_mm256_sub_epi16(_mm256_xor_si256(magnitude, signs), signs), kInOrder);
}

// BlockDctQuantiseAvx2 on the block in rows: it finds the nonzero levels by comparing
// magnitudes with zeroBelow and takes the quotients only for the sixteen-coefficient
// groups that have any (most blocks' high frequencies have none).
__attribute__((target("avx2"), always_inline)) inline uint64_t BlockDctQuantiseRowsAvx2(
    const sBlockDctQuantiser& quantiser, const __m256i rows[8], int16_t levels[64]) {
    __m256i pairs[4];
#pragma GCC unroll 4
    for (int pair = 0; pair < 4; ++pair) pairs[pair] = _mm256_packs_epi32(rows[2 * pair], rows[2 * pair + 1]);
    constexpr int kHalfBlock = 32, kHalfPairs = 2;
    const uint64_t nonzero = ~(uint64_t(BlockDctBelowBitsAvx2(quantiser, pairs, kHalfPairs)) << kHalfBlock |
                               BlockDctBelowBitsAvx2(quantiser, pairs, 0));
    constexpr int kGroup = 16;
    constexpr uint64_t kGroupBits = 0xFFFF;
#pragma GCC unroll 4
    for (int at = 0; at < 64; at += kGroup) {
        const int row = at / 8;
        const __m256i level = (nonzero >> at & kGroupBits) != 0
                                  ? BlockDctSixteenLevelsAvx2(quantiser, rows[row], rows[row + 1], pairs[row / 2], at)
                                  : _mm256_setzero_si256();
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + at), level);
    }
    levels[0] = int16_t(BlockDctRoundedDcLevel(_mm256_cvtsi256_si32(rows[0])));
    return (nonzero & ~uint64_t(1)) | (levels[0] != 0 ? 1u : 0u);
}
