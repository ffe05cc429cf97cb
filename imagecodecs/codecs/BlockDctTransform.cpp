/*
 * Moves 8 x 8 blocks between samples and DCT coefficients, with a pass over the rows followed by a
 * pass over the columns. The forward direction works in single precision with a factored pass
 * whose results need a final per-position scale. The inverse works in place on integers and clips
 * to the range in BlockDctInverseFactors.h. Its four- and eight-lane forms carry 16-bit values
 * between the passes; when row results do not fit, they start again from the still unchanged block
 * with the 64-bit scalar passes of BlockDctInverseWide. The functions marked avx2 may be called
 * only where the processor has it.
 */
#include "imagecodecs/codecs/BlockDctTransform.h"

#include "imagecodecs/codecs/BlockDctForwardAvx2.h"
#include "imagecodecs/codecs/BlockDctInverseFactors.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <immintrin.h>  // AVX2, taken only where the processor has it

namespace {

// One 8-point pass of the factored DCT over elements spaced by stride.
void ForwardPass(float* d, int stride) {
    // All eight inputs are read into mirrored sums and differences before the first store, which
    // lets the pass work in place. The sums feed the even outputs and the differences the odd
    // ones: eight inputs of 1 give sums of 2, differences of 0, and so 8 in d[0] and 0 elsewhere.
    const float t0 = d[0] + d[7 * stride], t7 = d[0] - d[7 * stride];
    const float t1 = d[stride] + d[6 * stride], t6 = d[stride] - d[6 * stride];
    const float t2 = d[2 * stride] + d[5 * stride], t5 = d[2 * stride] - d[5 * stride];
    const float t3 = d[3 * stride] + d[4 * stride], t4 = d[3 * stride] - d[4 * stride];
    // Even part.
    const float t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    d[0] = t10 + t11;
    d[4 * stride] = t10 - t11;
    const float z1 = (t12 + t13) * kBlockDctForwardC4;
    d[2 * stride] = t13 + z1;
    d[6 * stride] = t13 - z1;
    // Odd part.
    const float u10 = t4 + t5, u11 = t5 + t6, u12 = t6 + t7;
    // z5 is shared by z2 and z4, so this rotation of u10 and u12 takes three multiplications
    // instead of four.
    const float z5 = (u10 - u12) * kBlockDctForwardC6S;
    const float z2 = kBlockDctForwardC2mC6 * u10 + z5;
    const float z4 = kBlockDctForwardC2pC6 * u12 + z5;
    const float z3 = u11 * kBlockDctForwardC4;
    const float z11 = t7 + z3, z13 = t7 - z3;
    d[5 * stride] = z13 + z2;
    d[3 * stride] = z13 - z2;
    d[1 * stride] = z11 + z4;
    d[7 * stride] = z11 - z4;
}

constexpr int kW1 = kBlockDctW1, kW2 = kBlockDctW2, kW3 = kBlockDctW3, kW5 = kBlockDctW5, kW6 = kBlockDctW6,
              kW7 = kBlockDctW7;
constexpr int kHalfRoot = kBlockDctHalfRoot;
constexpr int kClipLow = kBlockDctClipLow, kClipHigh = kBlockDctClipHigh;

// Transforms one row in place and leaves its results 8 times too large, three extra bits of
// precision that InverseColumn removes at its end.
void InverseRow(int32_t* b) {
    // 64-bit sums: saturated coefficients from a hostile stream must not overflow.
    int64_t x1 = int64_t(b[4]) * 2048, x2 = b[6], x3 = b[2], x4 = b[1], x5 = b[7], x6 = b[5], x7 = b[3];
    // With only the first element set, the full path would give (2048 b[0] + 128) >> 8 = 8 b[0] in
    // every place, so the shortcut changes no result.
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        const int32_t dc = b[0] * 8;
        std::fill(b, b + 8, dc);
        return;
    }
    // The 128 is half of the final divisor 256. It enters here once and reaches all eight outputs
    // through x0 and x8, so the closing shifts round instead of just flooring.
    int64_t x0 = int64_t(b[0]) * 2048 + 128;
    // Each rotation shares one product between its two results. Here x4 becomes kW1 x4 + kW7 x5
    // and x5 becomes kW7 x4 - kW1 x5; x5 must be computed from x8, not from the x4 that has just
    // been replaced.
    int64_t x8 = kW7 * (x4 + x5);
    x4 = x8 + (kW1 - kW7) * x4;
    x5 = x8 - (kW1 + kW7) * x5;
    x8 = kW3 * (x6 + x7);
    x6 = x8 - (kW3 - kW5) * x6;
    x7 = x8 - (kW3 + kW5) * x7;
    x8 = x0 + x1;
    x0 -= x1;
    // The same sharing for elements 2 and 6: x3 becomes kW2 x3 + kW6 x2, and x2 becomes kW6 x3 -
    // kW2 x2, with x1 as the common product.
    x1 = kW6 * (x3 + x2);
    x2 = x1 - (kW2 + kW6) * x2;
    x3 = x1 + (kW2 - kW6) * x3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;
    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    // 181 / 256 stands for 1 / sqrt(2), and the 128 rounds the quotient. Both lines need the old
    // x4 and x5, so x2, free by now, takes the first result before x4 is overwritten.
    x2 = (kHalfRoot * (x4 + x5) + 128) >> 8;
    x4 = (kHalfRoot * (x4 - x5) + 128) >> 8;
    b[0] = int32_t((x7 + x1) >> 8);
    b[1] = int32_t((x3 + x2) >> 8);
    b[2] = int32_t((x0 + x4) >> 8);
    b[3] = int32_t((x8 + x6) >> 8);
    b[4] = int32_t((x8 - x6) >> 8);
    b[5] = int32_t((x0 - x4) >> 8);
    b[6] = int32_t((x3 - x2) >> 8);
    b[7] = int32_t((x7 - x1) >> 8);
}

// Clipping happens on the 64-bit value, before narrowing, so a sum past 32 bits ends at a limit
// instead of wrapping round.
int32_t Clip(int64_t v) { return int32_t(std::clamp<int64_t>(v, kClipLow, kClipHigh)); }

// Transforms one column of the row pass's results in place, elements 8 apart, and gives final
// clipped values. It must run after InverseRow, whose factor of 8 its shifts count on.
void InverseColumn(int32_t* b) {
    int64_t x1 = int64_t(b[8 * 4]) * 256, x2 = b[8 * 6], x3 = b[8 * 2], x4 = b[8 * 1], x5 = b[8 * 7], x6 = b[8 * 5],
            x7 = b[8 * 3];
    // This is again the full path's result: (256 b[0] + 8192) >> 14 equals (b[0] + 32) >> 6. A DC
    // of 100 arrives as 800 from the row pass and ends as 832 >> 6 = 13, which is 12.5 rounded up.
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        const int32_t v = Clip((int64_t(b[0]) + 32) >> 6);
        for (int i = 0; i < 8; ++i) b[8 * i] = v;
        return;
    }
    // 8192 is half of 2^14, the divisor of the final shifts. The scale is 256 here, not the row
    // pass's 2048, which leaves headroom for the larger inputs.
    int64_t x0 = int64_t(b[0]) * 256 + 8192;
    // The factors carry the scale 2048, so each product drops three bits to match the 256 of x0
    // and x1. The 4 added to the shared product rounds both results that are derived from it.
    int64_t x8 = kW7 * (x4 + x5) + 4;
    x4 = (x8 + (kW1 - kW7) * x4) >> 3;
    x5 = (x8 - (kW1 + kW7) * x5) >> 3;
    x8 = kW3 * (x6 + x7) + 4;
    x6 = (x8 - (kW3 - kW5) * x6) >> 3;
    x7 = (x8 - (kW3 + kW5) * x7) >> 3;
    x8 = x0 + x1;
    x0 -= x1;
    x1 = kW6 * (x3 + x2) + 4;
    x2 = (x1 - (kW2 + kW6) * x2) >> 3;
    x3 = (x1 + (kW2 - kW6) * x3) >> 3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;
    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = (kHalfRoot * (x4 + x5) + 128) >> 8;
    x4 = (kHalfRoot * (x4 - x5) + 128) >> 8;
    // Of the 14 bits, 8 undo the scale of 256, 3 the factor of 8 left by the row pass, and 3 the
    // transform's own division by 8.
    b[8 * 0] = Clip((x7 + x1) >> 14);
    b[8 * 1] = Clip((x3 + x2) >> 14);
    b[8 * 2] = Clip((x0 + x4) >> 14);
    b[8 * 3] = Clip((x8 + x6) >> 14);
    b[8 * 4] = Clip((x8 - x6) >> 14);
    b[8 * 5] = Clip((x0 - x4) >> 14);
    b[8 * 6] = Clip((x3 - x2) >> 14);
    b[8 * 7] = Clip((x7 - x1) >> 14);
}

}  // namespace

// Leaves the coefficients as unrounded floats. The samples are copied first and both passes run in
// the output array, so coefficients must not begin inside samples.
void BlockDctForwardExact(const float samples[64], float coefficients[64]) {
    std::copy(samples, samples + 64, coefficients);
    for (int row = 0; row < 8; ++row) ForwardPass(coefficients + row * 8, 1);
    for (int column = 0; column < 8; ++column) ForwardPass(coefficients + column, 8);
    const std::array<float, 64>& scale = BlockDctForwardOutputScale();
    // The factored passes leave each coefficient off by a factor that depends only on its
    // position, so one multiplication per coefficient at the end corrects both passes together.
    for (int i = 0; i < 64; ++i) coefficients[i] *= scale[size_t(i)];
}

namespace {

// Four columns of the eight rows: the same pass as ForwardPass, lane by lane, so every
// coefficient sees the same single-precision operations in the same order.
inline __attribute__((always_inline)) void BlockDctForwardPassLanes(__m128 d[8]) {
    // d[k] holds element k of four separate lines. Regrouping these sums or products, even where
    // it is equal algebraically, could change the last bits and make the results differ from
    // ForwardPass.
    const __m128 c4 = _mm_set1_ps(kBlockDctForwardC4), c6s = _mm_set1_ps(kBlockDctForwardC6S);
    const __m128 c2mc6 = _mm_set1_ps(kBlockDctForwardC2mC6), c2pc6 = _mm_set1_ps(kBlockDctForwardC2pC6);
    const __m128 t0 = _mm_add_ps(d[0], d[7]), t7 = _mm_sub_ps(d[0], d[7]);
    const __m128 t1 = _mm_add_ps(d[1], d[6]), t6 = _mm_sub_ps(d[1], d[6]);
    const __m128 t2 = _mm_add_ps(d[2], d[5]), t5 = _mm_sub_ps(d[2], d[5]);
    const __m128 t3 = _mm_add_ps(d[3], d[4]), t4 = _mm_sub_ps(d[3], d[4]);
    const __m128 t10 = _mm_add_ps(t0, t3), t13 = _mm_sub_ps(t0, t3);
    const __m128 t11 = _mm_add_ps(t1, t2), t12 = _mm_sub_ps(t1, t2);
    d[0] = _mm_add_ps(t10, t11);
    d[4] = _mm_sub_ps(t10, t11);
    const __m128 z1 = _mm_mul_ps(_mm_add_ps(t12, t13), c4);
    d[2] = _mm_add_ps(t13, z1);
    d[6] = _mm_sub_ps(t13, z1);
    const __m128 u10 = _mm_add_ps(t4, t5), u11 = _mm_add_ps(t5, t6), u12 = _mm_add_ps(t6, t7);
    const __m128 z5 = _mm_mul_ps(_mm_sub_ps(u10, u12), c6s);
    const __m128 z2 = _mm_add_ps(_mm_mul_ps(c2mc6, u10), z5);
    const __m128 z4 = _mm_add_ps(_mm_mul_ps(c2pc6, u12), z5);
    const __m128 z3 = _mm_mul_ps(u11, c4);
    const __m128 z11 = _mm_add_ps(t7, z3), z13 = _mm_sub_ps(t7, z3);
    d[5] = _mm_add_ps(z13, z2);
    d[3] = _mm_sub_ps(z13, z2);
    d[1] = _mm_add_ps(z11, z4);
    d[7] = _mm_sub_ps(z11, z4);
}

// The 8 x 8 block as left (columns 0..3) and right (4..7) halves of each row.
struct sBlockDctLanes {
    __m128 left[8], right[8];
};

inline __attribute__((always_inline)) void BlockDctTransposeQuarter(__m128& a, __m128& b, __m128& c, __m128& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }

// Transposes each 4 x 4 quarter in place and then exchanges the two quarters off the diagonal. The
// element at row 1, column 6 starts in right[1], lane 2, moves to right[2], lane 1, and ends in
// left[6], lane 1, which is row 6, column 1.
inline __attribute__((always_inline)) void BlockDctTransposeLanes(sBlockDctLanes& m) {
    BlockDctTransposeQuarter(m.left[0], m.left[1], m.left[2], m.left[3]);
    BlockDctTransposeQuarter(m.right[4], m.right[5], m.right[6], m.right[7]);
    BlockDctTransposeQuarter(m.right[0], m.right[1], m.right[2], m.right[3]);
    BlockDctTransposeQuarter(m.left[4], m.left[5], m.left[6], m.left[7]);
    for (int i = 0; i < 4; ++i) std::swap(m.right[i], m.left[i + 4]);
}

}  // namespace

// Runs the passes of BlockDctForwardExact four lines at a time and stores the scaled results as
// integers.
void BlockDctForward(const float samples[64], int32_t coefficients[64]) {
    sBlockDctLanes m;
    for (int row = 0; row < 8; ++row) {
        m.left[row] = _mm_loadu_ps(samples + row * 8);
        m.right[row] = _mm_loadu_ps(samples + row * 8 + 4);
    }
    // Rows first (as columns of the transposed block), then columns.
    BlockDctTransposeLanes(m);
    BlockDctForwardPassLanes(m.left);
    BlockDctForwardPassLanes(m.right);
    // Turning back makes m.left[k] and m.right[k] the halves of row k again. The column pass can
    // then work on whole rows, and its output is already in raster order with no third transpose.
    BlockDctTransposeLanes(m);
    BlockDctForwardPassLanes(m.left);
    BlockDctForwardPassLanes(m.right);
    const std::array<float, 64>& scale = BlockDctForwardOutputScale();
    const __m128 half = _mm_set1_ps(0.5f);
    for (int row = 0; row < 8; ++row) {
        const __m128 left = _mm_mul_ps(m.left[row], _mm_loadu_ps(&scale[size_t(row * 8)]));
        const __m128 right = _mm_mul_ps(m.right[row], _mm_loadu_ps(&scale[size_t(row * 8 + 4)]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + row * 8), _mm_cvttps_epi32(_mm_add_ps(left, half)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + row * 8 + 4),
                         _mm_cvttps_epi32(_mm_add_ps(right, half)));
    }
}

// Only adds the stores to the shared register-to-register steps: the bytes are widened to eight
// float rows, transformed, and written out with unaligned stores, so coefficients needs no
// particular alignment.
__attribute__((target("avx2"))) void BlockDctForwardBytesAvx2(const int8_t* rows, ptrdiff_t stride,
                                                              int32_t coefficients[64]) {
    __m256 m[8];
    BlockDctWidenBytesAvx2(rows, stride, m);
    __m256i rounded[8];
    BlockDctForwardRowsAvx2(m, rounded);
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(coefficients + row * 8), rounded[row]);
}

// Differs from BlockDctForwardBytesAvx2 only in the widening step, which reads 16-bit values; the
// transform and the stores are the same.
__attribute__((target("avx2"))) void BlockDctForwardQuarterSumsAvx2(const int16_t* rows, ptrdiff_t stride,
                                                                    int32_t coefficients[64]) {
    __m256 m[8];
    BlockDctWidenQuarterSumsAvx2(rows, stride, m);
    __m256i rounded[8];
    BlockDctForwardRowsAvx2(m, rounded);
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(coefficients + row * 8), rounded[row]);
}

// The scalar reference for the inverse and the fallback of both vector forms. The rows must come
// first, since the two passes use different scales and only the column pass clips.
void BlockDctInverseWide(int32_t block[64]) {
    for (int row = 0; row < 8; ++row) InverseRow(block + row * 8);
    for (int column = 0; column < 8; ++column) InverseColumn(block + column);
}

namespace {

// The two constants of a pair product a x first + b x second, as _mm_madd_epi16 takes them.
inline __attribute__((always_inline)) __m128i BlockDctPairConstant(int first, int second) {
    // The casts through uint16_t keep a negative constant out of the other half: the pair 565 and
    // -2841 becomes 0xF4E70235. Without them the sign bits of first would overwrite second.
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(second)) << 16 | uint16_t(first)));
}

// (181 s + 128) >> 8 without forming 181 s, which passes 32 bits for the sums here: the
// high part of s times 181 is whole, the low byte's product is at most 16 bits.
inline __attribute__((always_inline)) __m128i BlockDctTimesHalfRoot(__m128i s) {
    // The high part's product from 16-bit halves: the low half's product with its carry
    // moved up, plus the high half's product (the part past 32 bits is zero here).
    const __m128i high = _mm_srai_epi32(s, 8);
    // With s = 1000 the high part is 3 and the low byte 232: 3 x 181 = 543 plus (232 x 181 + 128)
    // >> 8 = 164 gives 707, the same as (181000 + 128) >> 8. The arithmetic shift and the mask
    // make the split hold for negative s too, as the low part stays in 0..255.
    const __m128i factor = _mm_set1_epi16(kHalfRoot);
    const __m128i highTimes =
        _mm_add_epi32(_mm_mullo_epi16(high, factor), _mm_slli_epi32(_mm_mulhi_epu16(high, factor), 16));
    const __m128i low = _mm_mullo_epi16(_mm_and_si128(s, _mm_set1_epi32(0xFF)), _mm_set1_epi32(kHalfRoot));
    return _mm_add_epi32(highTimes, _mm_srli_epi32(_mm_add_epi32(low, _mm_set1_epi32(128)), 8));
}

// One pass of the inverse transform over four lanes, each lane one row (or column): in[k]
// holds element k of the lanes as 16-bit values, half picks lanes 0..3 or 4..7. The
// products are the scalar passes' products regrouped (kW7 (a + b) + (kW1 - kW7) a is
// kW1 a + kW7 b); the column pass adds its rounding 4 and drops three bits from each.
struct sBlockDctInversePass {
    // evenScale applies to elements 0 and 4, the product fields to the other six. The two must
    // agree: evenScale is 2048 shifted down by productShift, or the sums would mix scales. It must
    // also fit a signed 16-bit factor, negated as well.
    int32_t evenScale, evenRounding, productRounding, productShift;
};

constexpr sBlockDctInversePass kBlockDctRowPass = {2048, 128, 0, 0};
constexpr sBlockDctInversePass kBlockDctColumnPass = {256, 8192, 4, 3};
// Results leave here unshifted; the caller applies kBlockDctRowShift or kBlockDctColumnShift. The
// pass is a template parameter, so its scales and shifts are constants in each instance.
template <bool kHigh, const sBlockDctInversePass& pass>
inline __attribute__((always_inline)) void BlockDctInverseLanes(const __m128i in[8], __m128i out[8]) {
    auto pair = [&](int a, int b) { return kHigh ? _mm_unpackhi_epi16(in[a], in[b]) : _mm_unpacklo_epi16(in[a], in[b]); };
    const __m128i rounding = _mm_set1_epi32(pass.productRounding);
    auto product = [&](__m128i pairs, int first, int second) {
        return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, BlockDctPairConstant(first, second)), rounding),
                              pass.productShift);
    };
    // Interleaving puts the two elements of a rotation side by side, so that one multiply-add
    // gives a lane's full 32-bit sum of two products. With elements 1 and 7 paired, kW1 and kW7
    // give x4, and kW7 and -kW1 give x5.
    const __m128i p17 = pair(1, 7), p53 = pair(5, 3), p26 = pair(2, 6), p04 = pair(0, 4);
    const __m128i x4a = product(p17, kW1, kW7), x5a = product(p17, kW7, -kW1);
    const __m128i x6a = product(p53, kW5, kW3), x7a = product(p53, kW3, -kW5);
    const __m128i x3a = product(p26, kW2, kW6), x2a = product(p26, kW6, -kW2);
    const __m128i evenRounding = _mm_set1_epi32(pass.evenRounding);
    // Scaling both elements inside the multiply-add forms their sum and difference in 32 bits;
    // adding them first as 16-bit values could overflow.
    const __m128i x8a = _mm_add_epi32(_mm_madd_epi16(p04, BlockDctPairConstant(pass.evenScale, pass.evenScale)), evenRounding);
    const __m128i x0a = _mm_add_epi32(_mm_madd_epi16(p04, BlockDctPairConstant(pass.evenScale, -pass.evenScale)), evenRounding);
    const __m128i x1 = _mm_add_epi32(x4a, x6a), x4b = _mm_sub_epi32(x4a, x6a);
    const __m128i x6 = _mm_add_epi32(x5a, x7a), x5b = _mm_sub_epi32(x5a, x7a);
    const __m128i x7 = _mm_add_epi32(x8a, x3a), x8 = _mm_sub_epi32(x8a, x3a);
    const __m128i x3 = _mm_add_epi32(x0a, x2a), x0 = _mm_sub_epi32(x0a, x2a);
    const __m128i x2 = BlockDctTimesHalfRoot(_mm_add_epi32(x4b, x5b));
    const __m128i x4 = BlockDctTimesHalfRoot(_mm_sub_epi32(x4b, x5b));
    out[0] = _mm_add_epi32(x7, x1);
    out[1] = _mm_add_epi32(x3, x2);
    out[2] = _mm_add_epi32(x0, x4);
    out[3] = _mm_add_epi32(x8, x6);
    out[4] = _mm_sub_epi32(x8, x6);
    out[5] = _mm_sub_epi32(x0, x4);
    out[6] = _mm_sub_epi32(x3, x2);
    out[7] = _mm_sub_epi32(x7, x1);
}

// Three rounds of interleaving, by 16, 32 and 64 bits, move lane c of m[r] to lane r of m[c].
// Applied twice it restores the block, which the inverse uses to turn the rows and later turn them
// back.
inline __attribute__((always_inline)) void BlockDctTranspose16(__m128i m[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(m[0], m[1]), a1 = _mm_unpackhi_epi16(m[0], m[1]);
    const __m128i a2 = _mm_unpacklo_epi16(m[2], m[3]), a3 = _mm_unpackhi_epi16(m[2], m[3]);
    const __m128i a4 = _mm_unpacklo_epi16(m[4], m[5]), a5 = _mm_unpackhi_epi16(m[4], m[5]);
    const __m128i a6 = _mm_unpacklo_epi16(m[6], m[7]), a7 = _mm_unpackhi_epi16(m[6], m[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    m[0] = _mm_unpacklo_epi64(b0, b4);
    m[1] = _mm_unpackhi_epi64(b0, b4);
    m[2] = _mm_unpacklo_epi64(b1, b5);
    m[3] = _mm_unpackhi_epi64(b1, b5);
    m[4] = _mm_unpacklo_epi64(b2, b6);
    m[5] = _mm_unpackhi_epi64(b2, b6);
    m[6] = _mm_unpacklo_epi64(b3, b7);
    m[7] = _mm_unpackhi_epi64(b3, b7);
}

constexpr int kBlockDctRowShift = 8, kBlockDctColumnShift = 14;

}  // namespace

void BlockDctInverse(int32_t block[64]) {
    // Rows as 16-bit values (the coefficients lie in -2048..2047), turned so that each
    // vector holds one element of all eight rows.
    __m128i m[8];
    for (int row = 0; row < 8; ++row)
        m[row] = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + row * 8)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + row * 8 + 4)));
    // Rows 4..7 without coefficients (smooth blocks) give zeros from the row pass.
    const __m128i upperRows = _mm_or_si128(_mm_or_si128(m[4], m[5]), _mm_or_si128(m[6], m[7]));
    // This has to be tested before the transpose, while m[4] to m[7] are still rows; afterwards
    // those rows are lanes 4..7 of every vector.
    const bool upperRowsZero = _mm_movemask_epi8(_mm_cmpeq_epi16(upperRows, _mm_setzero_si128())) == 0xFFFF;
    BlockDctTranspose16(m);
    __m128i low[8], high[8];
    BlockDctInverseLanes<false, kBlockDctRowPass>(m, low);
    // Zero rows would come out of the pass as 128 in each lane, and 128 >> 8 is 0, so writing
    // zeros directly gives the same values and saves half of the row pass.
    if (upperRowsZero) {
        for (__m128i& v : high) v = _mm_setzero_si128();
    } else {
        BlockDctInverseLanes<true, kBlockDctRowPass>(m, high);
    }
    // The column pass takes 16-bit values; a block whose row results pass them (only from
    // extreme coefficients) goes through the 64-bit passes instead.
    __m128i outside = _mm_setzero_si128();
    // Adding 0x8000 moves -32768..32767 to 0..65535, so a value that fits 16 bits leaves the upper
    // half clear. For example -32769 becomes -1, which sets all upper bits. The or over all lanes
    // lets one test cover the whole block.
    const __m128i bias = _mm_set1_epi32(0x8000);
    for (int k = 0; k < 8; ++k) {
        low[k] = _mm_srai_epi32(low[k], kBlockDctRowShift);
        high[k] = _mm_srai_epi32(high[k], kBlockDctRowShift);
        outside = _mm_or_si128(outside, _mm_or_si128(_mm_add_epi32(low[k], bias), _mm_add_epi32(high[k], bias)));
        m[k] = _mm_packs_epi32(low[k], high[k]);
    }
    // The pack above saturates, so m is exact only if this test finds nothing. Nothing has been
    // stored to block yet, so the wide form still starts from the original coefficients.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(outside, 16), _mm_setzero_si128())) != 0xFFFF) {
        BlockDctInverseWide(block);
        return;
    }
    // Each vector now holds one element of every row: turned back, one row of all columns.
    BlockDctTranspose16(m);
    BlockDctInverseLanes<false, kBlockDctColumnPass>(m, low);
    BlockDctInverseLanes<true, kBlockDctColumnPass>(m, high);
    const __m128i lowest = _mm_set1_epi16(int16_t(kClipLow)), highest = _mm_set1_epi16(int16_t(kClipHigh));
    for (int row = 0; row < 8; ++row) {
        // The pack saturates at 16 bits, well outside the clip range, so the clip that follows
        // gives the same value as clipping the 32-bit result.
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(low[row], kBlockDctColumnShift),
                                              _mm_srai_epi32(high[row], kBlockDctColumnShift));
        const __m128i clipped = _mm_min_epi16(_mm_max_epi16(words, lowest), highest);
        // Doubling each 16-bit value and shifting right by 16 widens it to 32 bits with its sign.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + row * 8),
                         _mm_srai_epi32(_mm_unpacklo_epi16(clipped, clipped), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + row * 8 + 4),
                         _mm_srai_epi32(_mm_unpackhi_epi16(clipped, clipped), 16));
    }
}

namespace {

// BlockDctInverseLanes on all eight lanes at once: spread[k] holds element k of lanes 0..3
// in the low 128 bits and of lanes 4..7 in the high ones, each twice, so that one
// in-half interleave pairs two elements for every lane.
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctPairConstantAvx2(int first, int second) {
    return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(second)) << 16 | uint16_t(first)));
}

// The eight-lane twin of BlockDctTimesHalfRoot, with the same split into s >> 8 and a low byte.
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctTimesHalfRootAvx2(__m256i s) {
    const __m256i high = _mm256_srai_epi32(s, 8);
    const __m256i factor = _mm256_set1_epi16(kHalfRoot);
    const __m256i highTimes = _mm256_add_epi32(_mm256_mullo_epi16(high, factor),
                                               _mm256_slli_epi32(_mm256_mulhi_epu16(high, factor), 16));
    const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(s, _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(kHalfRoot));
    return _mm256_add_epi32(highTimes, _mm256_srli_epi32(_mm256_add_epi32(low, _mm256_set1_epi32(128)), 8));
}

// (lambdas take no target attribute, so the pass's helpers are functions)
template <const sBlockDctInversePass& pass>
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctInverseProductAvx2(__m256i pairs, int first, int second) {
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, BlockDctPairConstantAvx2(first, second)),
                                              _mm256_set1_epi32(pass.productRounding)),
                             pass.productShift);
}

// One call does the work of the low and high calls of BlockDctInverseLanes, and out[k] holds lanes
// 0..7 in order. The arithmetic must stay step for step the same in both, or the two inverse forms
// would give different pixels.
template <const sBlockDctInversePass& pass>
__attribute__((target("avx2"), always_inline)) inline void BlockDctInverseLanesAvx2(const __m256i spread[8],
                                                                                  __m256i out[8]) {
    const __m256i p17 = _mm256_unpacklo_epi16(spread[1], spread[7]), p53 = _mm256_unpacklo_epi16(spread[5], spread[3]);
    const __m256i p26 = _mm256_unpacklo_epi16(spread[2], spread[6]), p04 = _mm256_unpacklo_epi16(spread[0], spread[4]);
    const __m256i x4a = BlockDctInverseProductAvx2<pass>(p17, kW1, kW7);
    const __m256i x5a = BlockDctInverseProductAvx2<pass>(p17, kW7, -kW1);
    const __m256i x6a = BlockDctInverseProductAvx2<pass>(p53, kW5, kW3);
    const __m256i x7a = BlockDctInverseProductAvx2<pass>(p53, kW3, -kW5);
    const __m256i x3a = BlockDctInverseProductAvx2<pass>(p26, kW2, kW6);
    const __m256i x2a = BlockDctInverseProductAvx2<pass>(p26, kW6, -kW2);
    const __m256i evenRounding = _mm256_set1_epi32(pass.evenRounding);
    const __m256i x8a = _mm256_add_epi32(
        _mm256_madd_epi16(p04, BlockDctPairConstantAvx2(pass.evenScale, pass.evenScale)), evenRounding);
    const __m256i x0a = _mm256_add_epi32(
        _mm256_madd_epi16(p04, BlockDctPairConstantAvx2(pass.evenScale, -pass.evenScale)), evenRounding);
    const __m256i x1 = _mm256_add_epi32(x4a, x6a), x4b = _mm256_sub_epi32(x4a, x6a);
    const __m256i x6 = _mm256_add_epi32(x5a, x7a), x5b = _mm256_sub_epi32(x5a, x7a);
    const __m256i x7 = _mm256_add_epi32(x8a, x3a), x8 = _mm256_sub_epi32(x8a, x3a);
    const __m256i x3 = _mm256_add_epi32(x0a, x2a), x0 = _mm256_sub_epi32(x0a, x2a);
    const __m256i x2 = BlockDctTimesHalfRootAvx2(_mm256_add_epi32(x4b, x5b));
    const __m256i x4 = BlockDctTimesHalfRootAvx2(_mm256_sub_epi32(x4b, x5b));
    out[0] = _mm256_add_epi32(x7, x1);
    out[1] = _mm256_add_epi32(x3, x2);
    out[2] = _mm256_add_epi32(x0, x4);
    out[3] = _mm256_add_epi32(x8, x6);
    out[4] = _mm256_sub_epi32(x8, x6);
    out[5] = _mm256_sub_epi32(x0, x4);
    out[6] = _mm256_sub_epi32(x3, x2);
    out[7] = _mm256_sub_epi32(x7, x1);
}

// Eight 16-bit vectors, each spread as BlockDctInverseLanesAvx2 takes it.
__attribute__((target("avx2"), always_inline)) inline void BlockDctSpreadAvx2(const __m128i m[8], __m256i spread[8]) {
#pragma GCC unroll 8
    // The quadword order 0, 0, 1, 1 puts lanes 0..3 twice in the low half and lanes 4..7 twice in
    // the high half. The cast leaves the upper 128 bits undefined, but this order never reads
    // them.
    for (int k = 0; k < 8; ++k)
        spread[k] = _mm256_permute4x64_epi64(_mm256_castsi128_si256(m[k]), _MM_SHUFFLE(1, 1, 0, 0));
}

}  // namespace

// Follows the same plan as BlockDctInverse but has no shortcut for empty lower rows, since a
// single row pass covers all eight rows here.
__attribute__((target("avx2"))) void BlockDctInverseAvx2(int32_t block[64]) {
    __m128i m[8];
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + row * 8));
        // Packing the two 128-bit halves with the narrow instruction keeps the eight values in
        // order; the 256-bit pack would work within halves and need another permute.
        m[row] = _mm_packs_epi32(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
    }
    BlockDctTranspose16(m);
    __m256i spread[8], out[8];
    BlockDctSpreadAvx2(m, spread);
    BlockDctInverseLanesAvx2<kBlockDctRowPass>(spread, out);
    // As in BlockDctInverse: row results past 16 bits take the 64-bit passes.
    __m256i outside = _mm256_setzero_si256();
    const __m256i bias = _mm256_set1_epi32(0x8000);
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        const __m256i shifted = _mm256_srai_epi32(out[k], kBlockDctRowShift);
        outside = _mm256_or_si256(outside, _mm256_add_epi32(shifted, bias));
        m[k] = _mm_packs_epi32(_mm256_castsi256_si128(shifted), _mm256_extracti128_si256(shifted, 1));
    }
    // The test is true when no lane has a bit above the lowest 16, so the negation catches any row
    // result that the packs have saturated. The block is still unwritten at this point, as the
    // wide form requires.
    if (!_mm256_testz_si256(outside, _mm256_set1_epi32(int32_t(0xFFFF0000u)))) {
        BlockDctInverseWide(block);
        return;
    }
    BlockDctTranspose16(m);
    BlockDctSpreadAvx2(m, spread);
    BlockDctInverseLanesAvx2<kBlockDctColumnPass>(spread, out);
    // Clipping the 32-bit results equals the four-lane form's saturating pack and clip.
    const __m256i lowest = _mm256_set1_epi32(kClipLow), highest = _mm256_set1_epi32(kClipHigh);
#pragma GCC unroll 8
    // The output is 32 bits wide, so the results are clipped and stored without narrowing; row r
    // of out is already raster row r.
    for (int row = 0; row < 8; ++row) {
        const __m256i shifted = _mm256_srai_epi32(out[row], kBlockDctColumnShift);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + row * 8),
                            _mm256_min_epi32(_mm256_max_epi32(shifted, lowest), highest));
    }
}

// Only block[0] is read and the other 63 entries are overwritten, so the caller must know that
// they are zero. The value is taken before the fill replaces block[0].
void BlockDctInverseDcOnly(int32_t block[64]) {
    // The row pass gives the DC row 8 x DC and the others zero; each column then takes its
    // own shortcut.
    std::fill(block, block + 64, BlockDctDcOnlyValue(block[0]));
}
