#include "imagecodecs/codecs/BlockDctInverseCorner.h"

#include "imagecodecs/codecs/BlockDctInverseFactors.h"

#include <immintrin.h>  // AVX2, taken only where the processor has it

namespace {

constexpr int64_t kCornerRowScale = 2048, kCornerRowRounding = 128;
constexpr int kCornerRowShift = 8;
constexpr int kCornerColumnScaleBits = 8, kCornerColumnRounding = 8192, kCornerColumnShift = 14;
constexpr int64_t kCornerProductRounding = 4;
constexpr int kCornerProductShift = 3;
constexpr int64_t kCornerHalfRootRounding = 128;
constexpr int kCornerHalfRootShift = 8;
constexpr int kCornerHalfRootLowMask = 0xFF;
// A row's lanes whose term is a half-root product, and those of them that take the difference.
constexpr int kCornerHalfRootLanes = 0b01100110, kCornerDifferenceLanes = 0b00100100;

// (181 s + 128) >> 8, as the passes round it.
inline int32_t CornerTimesHalfRoot(int64_t s) {
    return int32_t((kBlockDctHalfRoot * s + kCornerHalfRootRounding) >> kCornerHalfRootShift);
}

// The same on lanes, for any 32-bit s: 181 s itself may pass 32 bits, so the high part of s
// is multiplied whole and the low byte's product added after.
__attribute__((target("avx2"), always_inline)) inline __m256i CornerTimesHalfRootLanes(__m256i s) {
    const __m256i factor = _mm256_set1_epi32(kBlockDctHalfRoot);
    const __m256i high = _mm256_mullo_epi32(_mm256_srai_epi32(s, kCornerHalfRootShift), factor);
    const __m256i low = _mm256_mullo_epi32(_mm256_and_si256(s, _mm256_set1_epi32(kCornerHalfRootLowMask)), factor);
    const __m256i rounding = _mm256_set1_epi32(int32_t(kCornerHalfRootRounding));
    return _mm256_add_epi32(high, _mm256_srli_epi32(_mm256_add_epi32(low, rounding), kCornerHalfRootShift));
}

// Four terms t0..t3 and their negatives in mirrored order: t0, t1, t2, t3, -t3, -t2, -t1, -t0.
__attribute__((target("avx2"), always_inline)) inline __m256i CornerMirrored(int32_t t0, int32_t t1, int32_t t2,
                                                                              int32_t t3) {
    const __m128i quarter = _mm_setr_epi32(t0, t1, t2, t3);
    const __m128i mirrored = _mm_sub_epi32(_mm_setzero_si128(), _mm_shuffle_epi32(quarter, _MM_SHUFFLE(0, 1, 2, 3)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(quarter), mirrored, 1);
}

// One row with only its first two coefficients, first and second, as the full row pass
// gives it: with x = 2048 first + 128 and p = W1 second, q = W7 second, the eight results
// are (x + t) >> 8 for t = p, h(p + q), h(p - q), q and their negatives in mirrored order
// (h: the half-root product). Each value fits 32 bits for coefficients in -2048..2047.
__attribute__((target("avx2"), always_inline)) inline __m256i CornerRow(int32_t first, int32_t second) {
    const int64_t p = int64_t(kBlockDctW1) * second, q = int64_t(kBlockDctW7) * second;
    const __m256i terms =
        CornerMirrored(int32_t(p), CornerTimesHalfRoot(p + q), CornerTimesHalfRoot(p - q), int32_t(q));
    const __m256i x = _mm256_set1_epi32(int32_t(first * kCornerRowScale + kCornerRowRounding));
    return _mm256_srai_epi32(_mm256_add_epi32(x, terms), kCornerRowShift);
}

// One row of results, shifted down and clipped.
__attribute__((target("avx2"), always_inline)) inline void CornerStoreRow(int32_t* row, __m256i sum) {
    const __m256i value = _mm256_srai_epi32(sum, kCornerColumnShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row),
                        _mm256_min_epi32(_mm256_max_epi32(value, _mm256_set1_epi32(kBlockDctClipLow)),
                                         _mm256_set1_epi32(kBlockDctClipHigh)));
}

// The eight result rows x + t0, x + t1, x + t2, x + t3, x - t3, x - t2, x - t1, x - t0.
__attribute__((target("avx2"), always_inline)) inline void CornerStoreRows(int32_t* samples, __m256i x, __m256i t0,
                                                                           __m256i t1, __m256i t2, __m256i t3) {
    CornerStoreRow(samples + 0 * 8, _mm256_add_epi32(x, t0));
    CornerStoreRow(samples + 1 * 8, _mm256_add_epi32(x, t1));
    CornerStoreRow(samples + 2 * 8, _mm256_add_epi32(x, t2));
    CornerStoreRow(samples + 3 * 8, _mm256_add_epi32(x, t3));
    CornerStoreRow(samples + 4 * 8, _mm256_sub_epi32(x, t3));
    CornerStoreRow(samples + 5 * 8, _mm256_sub_epi32(x, t2));
    CornerStoreRow(samples + 6 * 8, _mm256_sub_epi32(x, t1));
    CornerStoreRow(samples + 7 * 8, _mm256_sub_epi32(x, t0));
}

}  // namespace

// The column pass on all eight columns at once: each holds top (row 0) and next (row 1),
// so its results are clip((x + t) >> 14) with x = 256 top + 8192, a = (W1 next + 4) >> 3,
// b = (W7 next + 4) >> 3 and t = a, h(a + b), h(a - b), b, then their negatives. Without
// coefficient 9 the second row is the same in every column (8 times coefficient 8), so its
// terms are worked out once.
__attribute__((target("avx2"))) void BlockDctInverseCornerAvx2(const int32_t coefficients[64], int32_t samples[64]) {
    const __m256i top = CornerRow(coefficients[0], coefficients[1]);
    const __m256i x =
        _mm256_add_epi32(_mm256_slli_epi32(top, kCornerColumnScaleBits), _mm256_set1_epi32(kCornerColumnRounding));
    if (coefficients[9] == 0) {
        const int64_t next = int64_t(coefficients[8]) * (kCornerRowScale >> kCornerRowShift);
        const int64_t a = (kBlockDctW1 * next + kCornerProductRounding) >> kCornerProductShift;
        const int64_t b = (kBlockDctW7 * next + kCornerProductRounding) >> kCornerProductShift;
        CornerStoreRows(samples, x, _mm256_set1_epi32(int32_t(a)), _mm256_set1_epi32(CornerTimesHalfRoot(a + b)),
                        _mm256_set1_epi32(CornerTimesHalfRoot(a - b)), _mm256_set1_epi32(int32_t(b)));
        return;
    }
    const __m256i next = CornerRow(coefficients[8], coefficients[9]);
    const __m256i rounding = _mm256_set1_epi32(int32_t(kCornerProductRounding));
    const __m256i a = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(next, _mm256_set1_epi32(kBlockDctW1)), rounding), kCornerProductShift);
    const __m256i b = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(next, _mm256_set1_epi32(kBlockDctW7)), rounding), kCornerProductShift);
    CornerStoreRows(samples, x, a, CornerTimesHalfRootLanes(_mm256_add_epi32(a, b)),
                    CornerTimesHalfRootLanes(_mm256_sub_epi32(a, b)), b);
}
