#include "imagecodecs/codecs/BlockDctInverseCorner.h"

#include <immintrin.h>  // AVX2, taken only where the processor has it

#include "imagecodecs/codecs/BlockDctInverseFactors.h"

namespace {

constexpr int kCornerRowScale = 2048, kCornerRowRounding = 128, kCornerRowShift = 8;
constexpr int kCornerColumnScaleBits = 8, kCornerColumnRounding = 8192, kCornerColumnShift = 14;
constexpr int kCornerProductRounding = 4, kCornerProductShift = 3;
constexpr int kCornerHalfRootRounding = 128, kCornerHalfRootShift = 8;
// A row's lanes whose term is a half-root product, and those of them that take the difference.
constexpr int kCornerHalfRootLanes = 0b01100110, kCornerDifferenceLanes = 0b00100100;

// (181 s + 128) >> 8 for any 32-bit s: 181 s itself may pass 32 bits, so the high part
// of s is multiplied whole and the low byte's product added after.
__attribute__((target("avx2"), always_inline)) inline __m256i CornerTimesHalfRoot(__m256i s) {
    const __m256i high =
        _mm256_mullo_epi32(_mm256_srai_epi32(s, kCornerHalfRootShift), _mm256_set1_epi32(kBlockDctHalfRoot));
    const __m256i low =
        _mm256_mullo_epi32(_mm256_and_si256(s, _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(kBlockDctHalfRoot));
    return _mm256_add_epi32(high, _mm256_srli_epi32(_mm256_add_epi32(low, _mm256_set1_epi32(kCornerHalfRootRounding)),
                                                    kCornerHalfRootShift));
}

// One row with only its first two coefficients, first and second, as the full row pass
// gives it: with x = 2048 first + 128 and the odd products of second alone, the eight
// results are (x + t) >> 8 for t = W1 s, h(W1 s + W7 s), h(W1 s - W7 s), W7 s and their
// negatives in mirrored order (h: the half-root product).
__attribute__((target("avx2"), always_inline)) inline __m256i CornerRow(int32_t first, int32_t second) {
    const __m256i s = _mm256_set1_epi32(second);
    const __m256i outer =
        _mm256_mullo_epi32(s, _mm256_setr_epi32(kBlockDctW1, 0, 0, kBlockDctW7, kBlockDctW7, 0, 0, kBlockDctW1));
    const __m256i sum = _mm256_mullo_epi32(s, _mm256_set1_epi32(kBlockDctW1 + kBlockDctW7));
    const __m256i difference = _mm256_mullo_epi32(s, _mm256_set1_epi32(kBlockDctW1 - kBlockDctW7));
    const __m256i inner = CornerTimesHalfRoot(_mm256_blend_epi32(sum, difference, kCornerDifferenceLanes));
    const __m256i terms = _mm256_blend_epi32(outer, inner, kCornerHalfRootLanes);
    const __m256i signedTerms = _mm256_sign_epi32(terms, _mm256_setr_epi32(1, 1, 1, 1, -1, -1, -1, -1));
    const __m256i x = _mm256_set1_epi32(first * kCornerRowScale + kCornerRowRounding);
    return _mm256_srai_epi32(_mm256_add_epi32(x, signedTerms), kCornerRowShift);
}

// One row of results, shifted down and clipped.
__attribute__((target("avx2"), always_inline)) inline void CornerStoreRow(int32_t* row, __m256i sum) {
    const __m256i value = _mm256_srai_epi32(sum, kCornerColumnShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row),
                        _mm256_min_epi32(_mm256_max_epi32(value, _mm256_set1_epi32(kBlockDctClipLow)),
                                         _mm256_set1_epi32(kBlockDctClipHigh)));
}

}  // namespace

// The column pass on all eight columns at once: each holds top (row 0) and next (row 1),
// so its results are clip((x + t) >> 14) with x = 256 top + 8192, a = (W1 next + 4) >> 3,
// b = (W7 next + 4) >> 3 and t = a, h(a + b), h(a - b), b, then their negatives.
__attribute__((target("avx2"))) void BlockDctInverseCornerAvx2(int32_t block[64]) {
    const __m256i top = CornerRow(block[0], block[1]);
    const __m256i next = CornerRow(block[8], block[9]);
    const __m256i rounding = _mm256_set1_epi32(kCornerProductRounding);
    const __m256i a = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(next, _mm256_set1_epi32(kBlockDctW1)), rounding), kCornerProductShift);
    const __m256i b = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(next, _mm256_set1_epi32(kBlockDctW7)), rounding), kCornerProductShift);
    const __m256i h1 = CornerTimesHalfRoot(_mm256_add_epi32(a, b));
    const __m256i h2 = CornerTimesHalfRoot(_mm256_sub_epi32(a, b));
    const __m256i x =
        _mm256_add_epi32(_mm256_slli_epi32(top, kCornerColumnScaleBits), _mm256_set1_epi32(kCornerColumnRounding));
    CornerStoreRow(block + 0 * 8, _mm256_add_epi32(x, a));
    CornerStoreRow(block + 1 * 8, _mm256_add_epi32(x, h1));
    CornerStoreRow(block + 2 * 8, _mm256_add_epi32(x, h2));
    CornerStoreRow(block + 3 * 8, _mm256_add_epi32(x, b));
    CornerStoreRow(block + 4 * 8, _mm256_sub_epi32(x, b));
    CornerStoreRow(block + 5 * 8, _mm256_sub_epi32(x, h2));
    CornerStoreRow(block + 6 * 8, _mm256_sub_epi32(x, h1));
    CornerStoreRow(block + 7 * 8, _mm256_sub_epi32(x, a));
}
