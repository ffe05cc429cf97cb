#pragma once
#include "imagecodecs/codecs/BlockDctInverseFactors.h"

#include <cstdint>

#include <immintrin.h>  // AVX2, taken only where the processor has it

// The decoder's shortcut for the most common sparse block: every nonzero coefficient lies
// in the top-left two by two corner (raster indices 0, 1, 8 and 9). Rows 2..7 then give
// zeros from the row pass and each column holds only two values, so both passes shrink to
// a few lane-wide steps. The results equal BlockDctInverseWide's (and so BlockDctInverse's)
// bit for bit for any coefficients in -2048..2047: every step's value stays within 32 bits.
// Only coefficients 0, 1, 8 and 9 are read; all 64 samples are written. Only where the
// processor has AVX2.

constexpr uint64_t kBlockDctCornerRaster = (1ull << 0) | (1ull << 1) | (1ull << 8) | (1ull << 9);

void BlockDctInverseCornerAvx2(const int32_t coefficients[64], int32_t samples[64]);

// Its steps, inlined into AVX2 callers (BlockDctInverseCornerLanes below): a loop over many
// blocks then sets its constants up once.
inline constexpr int64_t kBlockDctCornerRowScale = 2048, kBlockDctCornerRowRounding = 128;
inline constexpr int kBlockDctCornerRowShift = 8;
inline constexpr int kBlockDctCornerColumnScaleBits = 8, kBlockDctCornerColumnRounding = 8192,
                     kBlockDctCornerColumnShift = 14;
inline constexpr int64_t kBlockDctCornerProductRounding = 4;
inline constexpr int kBlockDctCornerProductShift = 3;
inline constexpr int64_t kBlockDctCornerHalfRootRounding = 128;
inline constexpr int kBlockDctCornerHalfRootShift = 8;
inline constexpr int kBlockDctCornerHalfRootLowMask = 0xFF;

// The lane-wide constants, defined out of sight of the inlined steps: GCC then takes each
// as a memory operand instead of building it from an immediate in three instructions at
// every block.
struct sBlockDctCornerConstants {
    alignas(32) int32_t halfRoot[8];
    alignas(32) int32_t halfRootLowMask[8];
    alignas(32) int32_t halfRootRounding[8];
    alignas(32) int32_t columnRounding[8];
    alignas(32) int32_t clipLow[8];
    alignas(32) int32_t clipHigh[8];
    alignas(32) int32_t w1[8];
    alignas(32) int32_t w7[8];
    alignas(32) int32_t productRounding[8];
    // BlockDctCornerTerms's factors, roundings, shifts and signs by lane.
    alignas(32) int32_t termFactors[8];
    alignas(32) int32_t termRounding[8];
    alignas(32) int32_t termShift[8];
    alignas(32) int32_t termSigns[8];
    alignas(32) int32_t clipOffset[8];   // -kBlockDctClipLow: the range then starts at 0
    alignas(32) int32_t clipOutside[8];  // the bits no value of the range shifted so has
};
extern const sBlockDctCornerConstants kBlockDctCornerConstants;

__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctCornerLanes(const int32_t (&lanes)[8]) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

// The same on lanes, for any 32-bit s: 181 s itself may pass 32 bits, so the high part of s
// is multiplied whole and the low byte's product added after.
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctCornerTimesHalfRootLanes(__m256i s) {
    const __m256i factor = BlockDctCornerLanes(kBlockDctCornerConstants.halfRoot);
    const __m256i high = _mm256_mullo_epi32(_mm256_srai_epi32(s, kBlockDctCornerHalfRootShift), factor);
    const __m256i lowMask = BlockDctCornerLanes(kBlockDctCornerConstants.halfRootLowMask);
    const __m256i low = _mm256_mullo_epi32(_mm256_and_si256(s, lowMask), factor);
    const __m256i rounding = BlockDctCornerLanes(kBlockDctCornerConstants.halfRootRounding);
    return _mm256_add_epi32(high, _mm256_srli_epi32(_mm256_add_epi32(low, rounding), kBlockDctCornerHalfRootShift));
}

// For a value v (p = W1 v, q = W7 v): p, h(p + q), h(p - q), q and their negatives in
// mirrored order (h: the half-root product), on lanes. h(p +- q) = (181 (W1 +- W7) v + 128)
// >> 8 regroups the same product, so every lane is one product, a rounding and a shift;
// each fits 32 bits for v in -2048..2047 (181 x 3406 x 2048 < 2^31).
inline constexpr int32_t kBlockDctCornerSumFactor = kBlockDctHalfRoot * (kBlockDctW1 + kBlockDctW7);
inline constexpr int32_t kBlockDctCornerDifferenceFactor = kBlockDctHalfRoot * (kBlockDctW1 - kBlockDctW7);
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctCornerTerms(int32_t v) {
    const __m256i products = _mm256_mullo_epi32(_mm256_set1_epi32(v), BlockDctCornerLanes(kBlockDctCornerConstants.termFactors));
    const __m256i rounded = _mm256_add_epi32(products, BlockDctCornerLanes(kBlockDctCornerConstants.termRounding));
    return _mm256_sign_epi32(_mm256_srav_epi32(rounded, BlockDctCornerLanes(kBlockDctCornerConstants.termShift)),
                             BlockDctCornerLanes(kBlockDctCornerConstants.termSigns));
}

// One row with only its first two coefficients, first and second, as the full row pass
// gives it: with x = 2048 first + 128, the eight results are (x + t) >> 8 for the terms t
// of the second (BlockDctCornerTerms). Each value fits 32 bits for coefficients in
// -2048..2047.
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctCornerRow(int32_t first, int32_t second) {
    const __m256i x = _mm256_set1_epi32(int32_t(first * kBlockDctCornerRowScale + kBlockDctCornerRowRounding));
    return _mm256_srai_epi32(_mm256_add_epi32(x, BlockDctCornerTerms(second)), kBlockDctCornerRowShift);
}

// One row of results, shifted down and clipped.
__attribute__((target("avx2"), always_inline)) inline void BlockDctCornerStoreRow(int32_t* row, __m256i sum) {
    const __m256i value = _mm256_srai_epi32(sum, kBlockDctCornerColumnShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row),
                        _mm256_min_epi32(_mm256_max_epi32(value, BlockDctCornerLanes(kBlockDctCornerConstants.clipLow)),
                                         BlockDctCornerLanes(kBlockDctCornerConstants.clipHigh)));
}

// Whether the values of both vectors lie inside the clip range, whose width is a power of
// two: shifted to start at 0, no value in it has a bit outside the width.
static_assert(((kBlockDctClipHigh - kBlockDctClipLow + 1) & (kBlockDctClipHigh - kBlockDctClipLow)) == 0);
__attribute__((target("avx2"), always_inline)) inline bool BlockDctCornerWithinClip(__m256i first, __m256i last) {
    const __m256i offset = BlockDctCornerLanes(kBlockDctCornerConstants.clipOffset);
    return _mm256_testz_si256(_mm256_or_si256(_mm256_add_epi32(first, offset), _mm256_add_epi32(last, offset)),
                              BlockDctCornerLanes(kBlockDctCornerConstants.clipOutside));
}

// One row of results, shifted down, where no value needs clipping.
__attribute__((target("avx2"), always_inline)) inline void BlockDctCornerStoreShifted(int32_t* row, __m256i sum) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_srai_epi32(sum, kBlockDctCornerColumnShift));
}

// The eight result rows x + t0, x + t1, ..., x - t1, x - t0 for per-lane or per-row terms t.
// Every term lies between t0 and -t0 (a test pins it for every value the terms can take),
// and the shift keeps order, so rows 0 and 7 hold each lane's extremes: where both lie in
// the clip range, no row needs the clip, nearly every block of a picture.
__attribute__((target("avx2"), always_inline)) inline void BlockDctCornerStoreSums(int32_t* samples,
                                                                                   const __m256i (&sums)[8]) {
    const __m256i first = _mm256_srai_epi32(sums[0], kBlockDctCornerColumnShift);
    const __m256i last = _mm256_srai_epi32(sums[7], kBlockDctCornerColumnShift);
    if (BlockDctCornerWithinClip(first, last)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples), first);
#pragma GCC unroll 6
        for (int row = 1; row < 7; ++row) BlockDctCornerStoreShifted(samples + row * 8, sums[row]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + 7 * 8), last);
        return;
    }
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) BlockDctCornerStoreRow(samples + row * 8, sums[row]);
}

__attribute__((target("avx2"), always_inline)) inline void BlockDctCornerStoreRows(int32_t* samples, __m256i x,
                                                                                   __m256i t0, __m256i t1, __m256i t2,
                                                                                   __m256i t3) {
    const __m256i sums[8] = {_mm256_add_epi32(x, t0), _mm256_add_epi32(x, t1), _mm256_add_epi32(x, t2),
                             _mm256_add_epi32(x, t3), _mm256_sub_epi32(x, t3), _mm256_sub_epi32(x, t2),
                             _mm256_sub_epi32(x, t1), _mm256_sub_epi32(x, t0)};
    BlockDctCornerStoreSums(samples, sums);
}

// The column pass on all eight columns at once: each holds top (row 0) and next (row 1),
// so its results are clip((x + t) >> 14) with x = 256 top + 8192, a = (W1 next + 4) >> 3,
// b = (W7 next + 4) >> 3 and t = a, h(a + b), h(a - b), b, then their negatives. Without
// coefficient 9 the second row is the same in every column (8 times coefficient 8), so its
// terms are worked out once: with next = 8 c, a = W1 c and b = W7 c exactly, so they are
// the terms of c, one per result row.
__attribute__((target("avx2"), always_inline)) inline void BlockDctInverseCornerLanes(const int32_t coefficients[64],
                                                                                   int32_t samples[64]) {
    const __m256i top = BlockDctCornerRow(coefficients[0], coefficients[1]);
    const __m256i x =
        _mm256_add_epi32(_mm256_slli_epi32(top, kBlockDctCornerColumnScaleBits),
                         BlockDctCornerLanes(kBlockDctCornerConstants.columnRounding));
    if (coefficients[9] == 0) {
        alignas(32) int32_t terms[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(terms), BlockDctCornerTerms(coefficients[8]));
        __m256i sums[8];
#pragma GCC unroll 8
        for (int row = 0; row < 8; ++row) sums[row] = _mm256_add_epi32(x, _mm256_set1_epi32(terms[row]));
        BlockDctCornerStoreSums(samples, sums);
        return;
    }
    const __m256i next = BlockDctCornerRow(coefficients[8], coefficients[9]);
    const __m256i rounding = BlockDctCornerLanes(kBlockDctCornerConstants.productRounding);
    const __m256i a = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(next, BlockDctCornerLanes(kBlockDctCornerConstants.w1)), rounding),
        kBlockDctCornerProductShift);
    const __m256i b = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(next, BlockDctCornerLanes(kBlockDctCornerConstants.w7)), rounding),
        kBlockDctCornerProductShift);
    BlockDctCornerStoreRows(samples, x, a, BlockDctCornerTimesHalfRootLanes(_mm256_add_epi32(a, b)),
                    BlockDctCornerTimesHalfRootLanes(_mm256_sub_epi32(a, b)), b);
}
