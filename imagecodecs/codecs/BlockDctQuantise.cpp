#include "imagecodecs/codecs/BlockDctQuantise.h"

#include "imagecodecs/codecs/BlockDctTables.h"

#include <algorithm>

#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <immintrin.h>  // AVX2, taken only where the processor has it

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

// Thirty-two levels' zero flags (two vectors of sixteen in order) as bits in order: the
// in-half pack interleaves eights, the quadword turn restores them.
__attribute__((target("avx2"), always_inline)) inline uint32_t BlockDctZeroFlagsAvx2(__m256i first, __m256i second) {
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(first, second), _MM_SHUFFLE(3, 1, 2, 0));
    return uint32_t(_mm256_movemask_epi8(bytes));
}

}  // namespace

__attribute__((target("avx2"))) uint64_t BlockDctQuantiseAvx2(const sBlockDctQuantiser& quantiser,
                                                              const int32_t coefficients[64], int16_t levels[64]) {
    const __m256i maxLevel = _mm256_set1_epi16(kQuantiseMaxLevel);
    // The 256-bit packs work within halves; the quadword turn puts the 16 levels in order.
    constexpr int kInOrder = _MM_SHUFFLE(3, 1, 2, 0);
    __m256i zeros[4];
#pragma GCC unroll 4
    for (int at = 0; at < 64; at += 16) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + at + 8));
        const __m256i signs = _mm256_srai_epi16(_mm256_packs_epi32(low, high), 15);
        const __m256i magnitude =
            _mm256_min_epi16(_mm256_packs_epi32(BlockDctMagnitudesAvx2(quantiser, low, at),
                                                BlockDctMagnitudesAvx2(quantiser, high, at + 8)), maxLevel);
        const __m256i level =
            _mm256_permute4x64_epi64(_mm256_sub_epi16(_mm256_xor_si256(magnitude, signs), signs), kInOrder);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + at), level);
        zeros[at / 16] = _mm256_cmpeq_epi16(level, _mm256_setzero_si256());
    }
    const uint64_t nonzero =
        ~(uint64_t(BlockDctZeroFlagsAvx2(zeros[2], zeros[3])) << 32 | BlockDctZeroFlagsAvx2(zeros[0], zeros[1]));
    levels[0] = int16_t(BlockDctRoundedDc(coefficients[0]));
    return (nonzero & ~uint64_t(1)) | (levels[0] != 0 ? 1u : 0u);
}
