#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <immintrin.h>  // AVX2, taken only where the processor has it

// The forward DCT's factorisation and its eight-lane steps, shared by the plain transform
// and the encoder's transform-and-quantise step so both run the same single-precision
// operations in the same order (no fused multiply-adds).

// The factored DCT's rotations.
inline constexpr float kBlockDctForwardC4 = 0.707106781f;   // cos(4 pi / 16)
inline constexpr float kBlockDctForwardC6S = 0.382683433f;  // cos(6 pi / 16)
inline constexpr float kBlockDctForwardC2mC6 = 0.541196100f;
inline constexpr float kBlockDctForwardC2pC6 = 1.306562965f;

// Output scale 1 / (f(u) f(v)), f(0) = sqrt(8), f(k) = 4 cos(k pi / 16).
inline const std::array<float, 64>& BlockDctForwardOutputScale() {
    static const std::array<float, 64> scale = [] {
        std::array<float, 64> s{};
        double f[8];
        f[0] = std::sqrt(8.0);
        for (int k = 1; k < 8; ++k) f[k] = 4.0 * std::cos(double(k) * M_PI / 16.0);
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) s[size_t(v * 8 + u)] = float(1.0 / (f[u] * f[v]));
        return s;
    }();
    return scale;
}

// The same pass as ForwardPass on eight lanes, each lane one row or column, in the same
// single-precision operations and order (no fused multiply-adds: AVX2 alone has none).
__attribute__((target("avx2"), always_inline)) inline void BlockDctForwardPassAvx2(__m256 d[8]) {
    const __m256 c4 = _mm256_set1_ps(kBlockDctForwardC4), c6s = _mm256_set1_ps(kBlockDctForwardC6S);
    const __m256 c2mc6 = _mm256_set1_ps(kBlockDctForwardC2mC6), c2pc6 = _mm256_set1_ps(kBlockDctForwardC2pC6);
    const __m256 t0 = _mm256_add_ps(d[0], d[7]), t7 = _mm256_sub_ps(d[0], d[7]);
    const __m256 t1 = _mm256_add_ps(d[1], d[6]), t6 = _mm256_sub_ps(d[1], d[6]);
    const __m256 t2 = _mm256_add_ps(d[2], d[5]), t5 = _mm256_sub_ps(d[2], d[5]);
    const __m256 t3 = _mm256_add_ps(d[3], d[4]), t4 = _mm256_sub_ps(d[3], d[4]);
    const __m256 t10 = _mm256_add_ps(t0, t3), t13 = _mm256_sub_ps(t0, t3);
    const __m256 t11 = _mm256_add_ps(t1, t2), t12 = _mm256_sub_ps(t1, t2);
    d[0] = _mm256_add_ps(t10, t11);
    d[4] = _mm256_sub_ps(t10, t11);
    const __m256 z1 = _mm256_mul_ps(_mm256_add_ps(t12, t13), c4);
    d[2] = _mm256_add_ps(t13, z1);
    d[6] = _mm256_sub_ps(t13, z1);
    const __m256 u10 = _mm256_add_ps(t4, t5), u11 = _mm256_add_ps(t5, t6), u12 = _mm256_add_ps(t6, t7);
    const __m256 z5 = _mm256_mul_ps(_mm256_sub_ps(u10, u12), c6s);
    const __m256 z2 = _mm256_add_ps(_mm256_mul_ps(c2mc6, u10), z5);
    const __m256 z4 = _mm256_add_ps(_mm256_mul_ps(c2pc6, u12), z5);
    const __m256 z3 = _mm256_mul_ps(u11, c4);
    const __m256 z11 = _mm256_add_ps(t7, z3), z13 = _mm256_sub_ps(t7, z3);
    d[5] = _mm256_add_ps(z13, z2);
    d[3] = _mm256_sub_ps(z13, z2);
    d[1] = _mm256_add_ps(z11, z4);
    d[7] = _mm256_sub_ps(z11, z4);
}

// Rows to columns in registers: pairs, then quads, then the 128-bit halves.
__attribute__((target("avx2"), always_inline)) inline void BlockDctTransposeAvx2(__m256 m[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(m[0], m[1]), t1 = _mm256_unpackhi_ps(m[0], m[1]);
    const __m256 t2 = _mm256_unpacklo_ps(m[2], m[3]), t3 = _mm256_unpackhi_ps(m[2], m[3]);
    const __m256 t4 = _mm256_unpacklo_ps(m[4], m[5]), t5 = _mm256_unpackhi_ps(m[4], m[5]);
    const __m256 t6 = _mm256_unpacklo_ps(m[6], m[7]), t7 = _mm256_unpackhi_ps(m[6], m[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    constexpr int kLowHalves = 0x20, kHighHalves = 0x31;
    m[0] = _mm256_permute2f128_ps(s0, s4, kLowHalves);
    m[1] = _mm256_permute2f128_ps(s1, s5, kLowHalves);
    m[2] = _mm256_permute2f128_ps(s2, s6, kLowHalves);
    m[3] = _mm256_permute2f128_ps(s3, s7, kLowHalves);
    m[4] = _mm256_permute2f128_ps(s0, s4, kHighHalves);
    m[5] = _mm256_permute2f128_ps(s1, s5, kHighHalves);
    m[6] = _mm256_permute2f128_ps(s2, s6, kHighHalves);
    m[7] = _mm256_permute2f128_ps(s3, s7, kHighHalves);
}

// The transform of the eight rows in m, each coefficient rounded (x + 0.5 cut toward
// zero) into the matching row of out.
__attribute__((target("avx2"), always_inline)) inline void BlockDctForwardRowsAvx2(__m256 m[8], __m256i out[8]) {
    BlockDctTransposeAvx2(m);
    BlockDctForwardPassAvx2(m);
    BlockDctTransposeAvx2(m);
    BlockDctForwardPassAvx2(m);
    const std::array<float, 64>& scale = BlockDctForwardOutputScale();
    const __m256 half = _mm256_set1_ps(0.5f);
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row)
        out[row] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(m[row], _mm256_loadu_ps(&scale[size_t(row * 8)])), half));
}

// Eight rows of eight samples at a stride (in elements) widened to single precision:
// bytes, or 16-bit sums taken as their quarters (exact in single precision).
__attribute__((target("avx2"), always_inline)) inline void BlockDctWidenBytesAvx2(const int8_t* rows, ptrdiff_t stride,
                                                                                __m256 m[8]) {
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row)
        m[row] = _mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + row * stride))));
}

__attribute__((target("avx2"), always_inline)) inline void BlockDctWidenQuarterSumsAvx2(const int16_t* rows,
                                                                                      ptrdiff_t stride, __m256 m[8]) {
    const __m256 quarter = _mm256_set1_ps(0.25f);
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const __m256i sums = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + row * stride)));
        m[row] = _mm256_mul_ps(_mm256_cvtepi32_ps(sums), quarter);
    }
}
