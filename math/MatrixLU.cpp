#include "math/MatrixLU.h"

#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <xmmintrin.h>

#include <cmath>

// The elimination and the solves work on whole rows of four floats. Each lane does exactly
// the scalar operations of the algorithm in the same order (no fused multiply-adds), so the
// vector form gives the same bits as one unit vector at a time; lanes that a step must not
// touch are kept by a mask.

// The loops below have fixed trip counts and are unrolled, so the rows stay in registers.

namespace {

// A 4 x 4 working copy (3 x 3 matrices padded with zeros), its column order and determinant.
struct alignas(16) sPaddedLU {
    float f[4][4];
    int32_t p[4];
    float determinant;
};

// All bits set in lane i when bit i of bits is set.
inline __m128 LaneMask(uint32_t bits) {
    const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
    __m128i selected = _mm_and_si128(_mm_set1_epi32(static_cast<int32_t>(bits)), laneBits);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(selected, laneBits));
}

inline __m128 Select(__m128 mask, __m128 chosen, __m128 other) {
    return _mm_or_ps(_mm_and_ps(mask, chosen), _mm_andnot_ps(mask, other));
}

// 1 in lane i, 0 elsewhere.
inline __m128 UnitLane(int32_t i) {
    __m128i hit = _mm_cmpeq_epi32(_mm_set1_epi32(i), _mm_setr_epi32(0, 1, 2, 3));
    return _mm_and_ps(_mm_castsi128_ps(hit), _mm_set1_ps(1.0f));
}

// Rows are written whole, so the elimination's row loads are served by the stores that
// wrote them (four scalar stores feeding one vector load would stall).
template <int N>
void LoadPadded(sPaddedLU& lu, const float* m) {
    if constexpr (N == 4) {
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) _mm_store_ps(lu.f[r], _mm_loadu_ps(m + 4 * r));
    } else {
        static_assert(N == 3);
        const __m128 firstThree = LaneMask(7);
        // Rows 0 and 1 read one float of the next row, masked off; row 2 is read from one
        // float earlier so no read passes the ninth element, then turned into place.
        _mm_store_ps(lu.f[0], _mm_and_ps(_mm_loadu_ps(m), firstThree));
        _mm_store_ps(lu.f[1], _mm_and_ps(_mm_loadu_ps(m + 3), firstThree));
        __m128 shifted = _mm_loadu_ps(m + 5);  // m5, m6, m7, m8
        _mm_store_ps(lu.f[2], _mm_and_ps(_mm_shuffle_ps(shifted, shifted, _MM_SHUFFLE(0, 3, 2, 1)), firstThree));
        _mm_store_ps(lu.f[3], _mm_setzero_ps());
    }
}

template <int N>
void DecomposePadded(sPaddedLU& lu) {
    int32_t* p = lu.p;
    #pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) p[i] = i;
    float determinant = 1.0f;
    uint32_t unused = (1u << N) - 1;
    bool singular = false;
    #pragma GCC unroll 4
    for (int k = 0; k < N - 1; ++k) {
        // Sequential compare-and-swap along row k over the unused columns, without branches.
        #pragma GCC unroll 4
        for (int j = k + 1; j < N; ++j) {
            int32_t pk = p[k], pj = p[j];
            bool swap = std::fabs(lu.f[k][pk]) < std::fabs(lu.f[k][pj]);
            p[k] = swap ? pj : pk;
            p[j] = swap ? pk : pj;
            determinant = swap ? -determinant : determinant;
        }
        const int32_t c = p[k];
        const float pivot = lu.f[k][c];
        determinant *= pivot;
        // A zero pivot after an infinite product would give NaN rather than 0; either way the
        // matrix is singular and nothing may be divided by the pivot.
        if (pivot == 0.0f || determinant == 0.0f) {
            singular = true;
            break;
        }
        unused &= ~(1u << c);
        const __m128 later = LaneMask(unused);
        __m128 rowK = _mm_load_ps(lu.f[k]);
        rowK = Select(later, _mm_div_ps(rowK, _mm_set1_ps(pivot)), rowK);
        _mm_store_ps(lu.f[k], rowK);
        #pragma GCC unroll 4
        for (int d = k + 1; d < N; ++d) {
            __m128 rowD = _mm_load_ps(lu.f[d]);
            __m128 update = _mm_sub_ps(rowD, _mm_mul_ps(_mm_set1_ps(lu.f[d][c]), rowK));
            _mm_store_ps(lu.f[d], Select(later, update, rowD));
        }
    }
    if (singular) {
        lu.determinant = 0.0f;
        return;
    }
    const float last = lu.f[N - 1][p[N - 1]];
    lu.determinant = last == 0.0f ? 0.0f : determinant * last;
}

// The rows of m⁻¹: every unit vector solved at once, lane k for e_k. The solution x_i of
// all of them is column i of the inverse, so the columns are transposed into rows at the end.
template <int N>
void InvertPadded(const sPaddedLU& lu, float* out) {
    if (lu.determinant == 0.0f) {
        #pragma GCC unroll 4
        for (int i = 0; i < N * N; ++i) out[i] = 0.0f;
        return;
    }
    const int32_t* p = lu.p;
    __m128 y[4], x[4];
    #pragma GCC unroll 4
    for (int i = 0; i < N; ++i) {
        __m128 sum = UnitLane(p[i]);
        #pragma GCC unroll 4
        for (int j = 0; j < i; ++j) sum = _mm_sub_ps(sum, _mm_mul_ps(y[j], _mm_set1_ps(lu.f[j][p[i]])));
        y[i] = sum;
    }
    #pragma GCC unroll 4
    for (int i = N - 1; i >= 0; --i) {
        __m128 sum = y[i];
        #pragma GCC unroll 4
        for (int j = i + 1; j < N; ++j) sum = _mm_sub_ps(sum, _mm_mul_ps(x[j], _mm_set1_ps(lu.f[j][p[i]])));
        x[i] = _mm_div_ps(sum, _mm_set1_ps(lu.f[i][p[i]]));
    }
    if (N < 4) x[3] = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(x[0], x[1], x[2], x[3]);
    if (N == 4) {
        #pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) _mm_storeu_ps(out + 4 * r, x[r]);
    } else {
        alignas(16) float rows[4][4];
        #pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) _mm_store_ps(rows[r], x[r]);
        #pragma GCC unroll 4
        for (int r = 0; r < N; ++r)
            #pragma GCC unroll 4
            for (int c = 0; c < N; ++c) out[r * N + c] = rows[r][c];
    }
}

template <int N>
void InvertByLU(const float* m, float* out) {
    sPaddedLU lu;
    LoadPadded<N>(lu, m);
    DecomposePadded<N>(lu);
    InvertPadded<N>(lu, out);
}

}  // namespace

template <int N>
void tMatrixLU<N>::Decompose(const float* m) {
    sPaddedLU lu;
    LoadPadded<N>(lu, m);
    DecomposePadded<N>(lu);
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) factors[r * N + c] = lu.f[r][c];
    for (int i = 0; i < N; ++i) columnOrder[i] = lu.p[i];
    determinant = lu.determinant;
}

template <int N>
void tMatrixLU<N>::Solve(const float* b, float* x) const {
    const auto& p = columnOrder;
    float y[N];
    for (int i = 0; i < N; ++i) {
        float sum = b[p[i]];
        for (int j = 0; j < i; ++j) sum -= y[j] * F(j, p[i]);
        y[i] = sum;
    }
    for (int i = N - 1; i >= 0; --i) {
        float sum = y[i];
        for (int j = i + 1; j < N; ++j) sum -= x[j] * F(j, p[i]);
        x[i] = sum / F(i, p[i]);
    }
}

template <int N>
void tMatrixLU<N>::Invert(float* out) const {
    sPaddedLU lu;
    LoadPadded<N>(lu, factors.data());
    for (int i = 0; i < 4; ++i) lu.p[i] = i < N ? columnOrder[i] : i;
    lu.determinant = determinant;
    InvertPadded<N>(lu, out);
}

template struct tMatrixLU<3>;
template struct tMatrixLU<4>;

void KRInvertByLU3(const float* m, float* out) { InvertByLU<3>(m, out); }
void KRInvertByLU4(const float* m, float* out) { InvertByLU<4>(m, out); }
