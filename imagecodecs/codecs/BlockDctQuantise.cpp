#include "imagecodecs/codecs/BlockDctQuantise.h"

#include "imagecodecs/codecs/BlockDctTables.h"

#include <algorithm>

#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <immintrin.h>  // AVX2, taken only where the processor has it

namespace {

constexpr int32_t kQuantiseMaxLevel = 255;
constexpr int32_t kZeroBelowDivisor = 32, kZeroBelowRounding = kZeroBelowDivisor - 1;

// Half away from zero: a negative dc's -((4 - dc) / 8) is the floor of (dc + 3) / 8, so
// both signs take one arithmetic shift.
int32_t BlockDctRoundedDc(int32_t dc) { return (dc + 4 - (dc < 0 ? 1 : 0)) >> 3; }

}  // namespace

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
    for (int i = 0; i < 64; ++i) {
        const int32_t w = kBlockDctIntraMatrix[i];
        quantiser->zeroBelow[i] = (needed * w - w / 2 + kZeroBelowRounding) / kZeroBelowDivisor;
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
    const __m128i maxLevel = _mm_set1_epi16(kQuantiseMaxLevel);
    auto magnitudes = [&](int at) {
        const __m128 c = _mm_andnot_ps(signBit, _mm_cvtepi32_ps(_mm_loadu_si128(
                                                    reinterpret_cast<const __m128i*>(coefficients + at))));
        const __m128 n = _mm_add_ps(_mm_mul_ps(c, thirtyTwo), _mm_load_ps(quantiser.addend + at));
        const __m128i first = _mm_cvttps_epi32(_mm_mul_ps(n, _mm_load_ps(quantiser.reciprocal + at)));
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(first), rounding), step));
    };
    uint64_t nonzero = 0;
    for (int at = 0; at < 64; at += 8) {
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
    levels[0] = int16_t(BlockDctRoundedDc(coefficients[0]));
    return (nonzero & ~uint64_t(1)) | (levels[0] != 0 ? 1u : 0u);
}

namespace {

// The magnitudes of eight coefficients from position at on, as in BlockDctQuantise.
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctMagnitudesAvx2(const sBlockDctQuantiser& quantiser, __m256i values, int at) {
    const __m256 c = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_cvtepi32_ps(values));
    const __m256 n = _mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(32.0f)), _mm256_loadu_ps(quantiser.addend + at));
    const __m256i first = _mm256_cvttps_epi32(_mm256_mul_ps(n, _mm256_loadu_ps(quantiser.reciprocal + at)));
    const __m256 rounded = _mm256_add_ps(_mm256_cvtepi32_ps(first), _mm256_set1_ps(quantiser.roundingAddend));
    return _mm256_cvttps_epi32(_mm256_mul_ps(rounded, _mm256_set1_ps(quantiser.stepReciprocal)));
}

// Whether each of 32 coefficients from position at on is below its position's smallest
// nonzero magnitude, as bits in raster order: the in-half packs interleave the four rows'
// halves, the dword turn puts them back in order.
__attribute__((target("avx2"), always_inline)) inline uint32_t BlockDctBelowBitsAvx2(const sBlockDctQuantiser& quantiser,
                                                                                    const int32_t coefficients[64],
                                                                                    int at) {
    __m256i below[4];
#pragma GCC unroll 4
    for (int row = 0; row < 4; ++row) {
        const int from = at + row * 8;
        const __m256i magnitude =
            _mm256_abs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + from)));
        below[row] = _mm256_cmpgt_epi32(
            _mm256_load_si256(reinterpret_cast<const __m256i*>(quantiser.zeroBelow + from)), magnitude);
    }
    const __m256i bytes =
        _mm256_packs_epi16(_mm256_packs_epi32(below[0], below[1]), _mm256_packs_epi32(below[2], below[3]));
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    return uint32_t(_mm256_movemask_epi8(ordered));
}

// Sixteen levels from position at on (as 16-bit values in order).
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctSixteenLevelsAvx2(
    const sBlockDctQuantiser& quantiser, const int32_t coefficients[64], int at) {
    const __m256i maxLevel = _mm256_set1_epi16(kQuantiseMaxLevel);
    // The 256-bit packs work within halves; the quadword turn puts the 16 levels in order.
    constexpr int kInOrder = _MM_SHUFFLE(3, 1, 2, 0);
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + at + 8));
    const __m256i signs = _mm256_srai_epi16(_mm256_packs_epi32(low, high), 15);
    const __m256i magnitude = _mm256_min_epi16(
        _mm256_packs_epi32(BlockDctMagnitudesAvx2(quantiser, low, at), BlockDctMagnitudesAvx2(quantiser, high, at + 8)),
        maxLevel);
    return _mm256_permute4x64_epi64(_mm256_sub_epi16(_mm256_xor_si256(magnitude, signs), signs), kInOrder);
}

}  // namespace

__attribute__((target("avx2"))) uint64_t BlockDctQuantiseAvx2(const sBlockDctQuantiser& quantiser,
                                                              const int32_t coefficients[64], int16_t levels[64]) {
    constexpr int kHalfBlock = 32;
    const uint64_t nonzero = ~(uint64_t(BlockDctBelowBitsAvx2(quantiser, coefficients, kHalfBlock)) << kHalfBlock |
                               BlockDctBelowBitsAvx2(quantiser, coefficients, 0));
    constexpr int kGroup = 16;
    constexpr uint64_t kGroupBits = 0xFFFF;
#pragma GCC unroll 4
    for (int at = 0; at < 64; at += kGroup) {
        const __m256i level = (nonzero >> at & kGroupBits) != 0 ? BlockDctSixteenLevelsAvx2(quantiser, coefficients, at)
                                                                : _mm256_setzero_si256();
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + at), level);
    }
    levels[0] = int16_t(BlockDctRoundedDc(coefficients[0]));
    return (nonzero & ~uint64_t(1)) | (levels[0] != 0 ? 1u : 0u);
}
