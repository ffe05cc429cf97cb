// The matrix inverses in registers: the LU record's steps, and one solve per unit vector, as
// the same float operations in the same order, so the bits equal those of Decompose and Solve
// (tests/MatrixLUInverseTest.cpp holds them together over hard cases).
//
// Rows are registers, columns lanes, and the lane of unit vector k in every solve is k: each
// lane does the scalar algorithm's operations for its own element, so nothing is skipped or
// reordered (a product with 0 still yields NaN for an infinite factor, -0 stays -0). No fused
// multiply-adds: the library builds with -ffp-contract=off and the baseline has no FMA.
//
// The time goes into the chain of dependent divisions, so the common case runs without any
// bookkeeping of the column order: while every row's pivot is already in its own column, the
// lanes stay in order and every element is a fixed lane of a register. That form searches no
// pivot before a step; it eliminates in order and asks once, from the quotients it divided,
// whether any row would have swapped. If so the whole matrix goes to the pivoting form, which
// searches before every step and swaps lanes.
#include "math/MatrixLU.h"

#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <xmmintrin.h>

#include <cstdint>
#include <utility>

namespace {

// Compile-time loops: every index below is a constant, so each element is a fixed lane.
template <int From, int To, class F>
inline void LUStepsUp(F&& f) {
    if constexpr (From < To)
        [&]<int... I>(std::integer_sequence<int, I...>) { (f.template operator()<From + I>(), ...); }(
            std::make_integer_sequence<int, To - From>{});
}

template <int From, int To, class F>
inline void LUStepsDown(F&& f) {
    if constexpr (From < To)
        [&]<int... I>(std::integer_sequence<int, I...>) { (f.template operator()<To - 1 - I>(), ...); }(
            std::make_integer_sequence<int, To - From>{});
}

template <int K>
inline __m128 LULane(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
}

alignas(16) constexpr uint32_t kLUMagnitudeBits[4] = {0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};

inline __m128 LUMagnitude(__m128 v) {
    return _mm_and_ps(v, _mm_load_ps(reinterpret_cast<const float*>(kLUMagnitudeBits)));
}

// v with lanes A and B exchanged.
template <int A, int B>
inline __m128 LUSwapLanes(__m128 v) {
    constexpr int l0 = A == 0 ? B : B == 0 ? A : 0;
    constexpr int l1 = A == 1 ? B : B == 1 ? A : 1;
    constexpr int l2 = A == 2 ? B : B == 2 ? A : 2;
    constexpr int l3 = A == 3 ? B : B == 3 ? A : 3;
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(l3, l2, l1, l0));
}

// The working state; lane c of a row is column p[c] of the record's factors.
struct sLURegisters {
    __m128 row[4];       // row d as the steps so far left it (its lanes from the current step on)
    __m128 upper[4];     // row k divided by its pivot: the factors right of the pivot
    __m128 lower[4][4];  // lower[d][k], d >= k: element (d, k) as step k read it, in every lane
    __m128 unit[4];      // unit[i]: lane k holds element p[i] of unit vector k
};

// Step k's pivot search along row k: the sequential compare-and-swap moves the pivot to lane k
// (a tie keeps the earlier column, and a NaN never wins a comparison).
template <int N, int K>
inline void LUChoosePivot(sLURegisters& w) {
    constexpr int kLater = ((1 << N) - 1) & ~((2 << K) - 1);
    const __m128 magnitude = LUMagnitude(w.row[K]);
    if ((_mm_movemask_ps(_mm_cmplt_ps(LULane<K>(magnitude), magnitude)) & kLater) == 0) return;
    LUStepsUp<K + 1, N>([&]<int J>() {
        const __m128 current = LUMagnitude(w.row[K]);
        if (_mm_movemask_ps(_mm_cmplt_ps(LULane<K>(current), current)) & (1 << J)) {
            // Lanes below K are done with; only the later ones move.
            LUStepsUp<0, K>([&]<int R>() { w.upper[R] = LUSwapLanes<K, J>(w.upper[R]); });
            LUStepsUp<K, N>([&]<int R>() { w.row[R] = LUSwapLanes<K, J>(w.row[R]); });
            std::swap(w.unit[K], w.unit[J]);
        }
    });
}

// Whether the in-order elimination met no row that would swap. For a finite, non-zero pivot y
// and a later element x of its row, |x| > |y| exactly when the rounded quotient x / y exceeds
// 1 in magnitude (a larger x is at least one step above y, which puts the exact quotient more
// than half a step above 1), and so when its square exceeds 1; a tie gives exactly 1 and
// keeps the column. A zero pivot under a non-zero element gives an infinite quotient. NaN
// quotients (0 / 0, an infinite pivot under an infinite element, a NaN) fail too, though
// such a row need not swap: they only cost the pivoting form, which takes every case exactly.
inline bool LUKeptOrder3(const sLURegisters& w) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 later = _mm_shuffle_ps(w.upper[0], w.upper[1], _MM_SHUFFLE(2, 2, 2, 1));  // F01 F02 F12 F12
    return _mm_movemask_ps(_mm_cmple_ps(_mm_mul_ps(later, later), one)) == 0xf;
}

// Lane 0 of the first row's quotients is the pivot over itself: 1, or NaN for a zero or
// infinite pivot, which only sends the matrix to the pivoting form.
inline bool LUKeptOrder4(const sLURegisters& w) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 first = w.upper[0];
    const __m128 later = _mm_shuffle_ps(w.upper[1], w.upper[2], _MM_SHUFFLE(3, 3, 3, 2));  // F12 F13 F23 F23
    const __m128 kept = _mm_and_ps(_mm_cmple_ps(_mm_mul_ps(first, first), one), _mm_cmple_ps(_mm_mul_ps(later, later), one));
    return _mm_movemask_ps(kept) == 0xf;
}

template <int N>
inline bool LUKeptOrder(const sLURegisters& w) {
    if constexpr (N == 4)
        return LUKeptOrder4(w);
    else
        return LUKeptOrder3(w);
}

// Rows whole; a 3 x 3 matrix's lane 3 holds whatever follows in memory and is never stored.
template <int N>
inline void LULoad(const float* m, sLURegisters& w) {
    if constexpr (N == 4) {
        LUStepsUp<0, 4>([&]<int R>() { w.row[R] = _mm_loadu_ps(m + 4 * R); });
    } else {
        static_assert(N == 3);
        w.row[0] = _mm_loadu_ps(m);
        w.row[1] = _mm_loadu_ps(m + 3);
        const __m128 shifted = _mm_loadu_ps(m + 5);  // m5..m8: nothing read past the ninth float
        w.row[2] = _mm_shuffle_ps(shifted, shifted, _MM_SHUFFLE(0, 3, 2, 1));
        w.row[3] = _mm_setzero_ps();
    }
    w.unit[0] = _mm_setr_ps(1, 0, 0, 0);
    w.unit[1] = _mm_setr_ps(0, 1, 0, 0);
    w.unit[2] = _mm_setr_ps(0, 0, 1, 0);
    w.unit[3] = _mm_setr_ps(0, 0, 0, 1);
}

// x[i] holds solution element i of every unit vector, that is column i of the inverse.
template <int N>
inline void LUStoreTransposed(float* out, __m128 (&x)[4]) {
    if constexpr (N == 4) {
        _MM_TRANSPOSE4_PS(x[0], x[1], x[2], x[3]);
        LUStepsUp<0, 4>([&]<int R>() { _mm_storeu_ps(out + 4 * R, x[R]); });
    } else {
        // The last column is ready long before the others, so it goes out first, on its own,
        // and the first two columns, ready last, need only one shuffle each before their
        // pairs of floats overwrite what the first stores left in their places. Nothing is
        // written past the ninth float.
        _mm_storeu_ps(out + 2, x[2]);                                               // x2_0 at 2
        _mm_storeu_ps(out + 5, _mm_shuffle_ps(x[2], x[2], _MM_SHUFFLE(2, 2, 1, 1)));  // x2_1 at 5, x2_2 at 8
        const __m128 low = _mm_unpacklo_ps(x[0], x[1]);                              // x0_0 x1_0 x0_1 x1_1
        const __m128 high = _mm_unpackhi_ps(x[0], x[1]);                             // x0_2 x1_2
        _mm_storel_pi(reinterpret_cast<__m64*>(out), low);
        _mm_storeh_pi(reinterpret_cast<__m64*>(out + 3), low);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 6), high);
    }
}

// The record's rule, for products of pivots that are 0, infinite or NaN: the elimination
// stops at the first pivot, or running determinant, that is exactly 0.
__attribute__((noinline)) bool LUStopsSingular(const float* pivots, int n) {
    float determinant = 1.0f;
    for (int k = 0; k < n; ++k) {
        determinant *= pivots[k];
        if (pivots[k] == 0.0f || determinant == 0.0f) return true;
    }
    return false;
}

// The determinant's sign plays no part in whether it is 0, so the product here is unsigned.
// A finite, non-zero product means no pivot and no running product was 0 (0 times anything
// stays 0 or NaN); anything else takes the rule step by step.
template <int N>
inline bool LUSingular(const sLURegisters& w, __m128 product) {
    const uint32_t magnitude = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(product))) & 0x7fffffffu;
    constexpr uint32_t kLargestFinite = 0x7f7fffffu;
    if (__builtin_expect(magnitude - 1u < kLargestFinite, 1)) return false;
    float pivots[N];
    LUStepsUp<0, N>([&]<int K>() { pivots[K] = _mm_cvtss_f32(w.lower[K][K]); });
    return LUStopsSingular(pivots, N);
}

// One elimination step k on the registers, with the pivot in lane k.
template <int N, int K>
inline void LUEliminate(sLURegisters& w, __m128& product) {
    LUStepsUp<K, N>([&]<int D>() { w.lower[D][K] = LULane<K>(w.row[D]); });
    product = K == 0 ? w.lower[0][0] : _mm_mul_ss(product, w.lower[K][K]);
    w.upper[K] = _mm_div_ps(w.row[K], w.lower[K][K]);
    LUStepsUp<K + 1, N>([&]<int D>() {
        w.row[D] = _mm_sub_ps(w.row[D], _mm_mul_ps(w.lower[D][K], w.upper[K]));
    });
}

// After the elimination: the last pivot, the zero matrix for a singular m, else the solves for
// every unit vector at once and m⁻¹ into out.
template <int N>
inline void LUFinish(sLURegisters& w, __m128 product, float* out) {
    w.lower[N - 1][N - 1] = LULane<N - 1>(w.row[N - 1]);
    product = _mm_mul_ss(product, w.lower[N - 1][N - 1]);
    if (LUSingular<N>(w, product)) {
        for (int i = 0; i < N * N; ++i) out[i] = 0.0f;
        return;
    }
    // Forward: y_i = e[p[i]] - Σ(j < i) y_j·F(j, p[i]); backward: x_i = (y_i - Σ(j > i)
    // x_j·F(j, p[i])) / F(i, p[i]), the sums in increasing j.
    __m128 y[4], x[4];
    LUStepsUp<0, N>([&]<int I>() {
        __m128 sum = w.unit[I];
        LUStepsUp<0, I>([&]<int J>() { sum = _mm_sub_ps(sum, _mm_mul_ps(y[J], LULane<I>(w.upper[J]))); });
        y[I] = sum;
    });
    LUStepsDown<0, N>([&]<int I>() {
        __m128 sum = y[I];
        LUStepsUp<I + 1, N>([&]<int J>() { sum = _mm_sub_ps(sum, _mm_mul_ps(x[J], w.lower[J][I])); });
        x[I] = _mm_div_ps(sum, w.lower[I][I]);
    });
    if constexpr (N < 4) x[3] = _mm_setzero_ps();
    LUStoreTransposed<N>(out, x);
}

// m⁻¹ into out in the fixed column order; false (out untouched) when a row would have swapped.
template <int N>
inline bool LUInvertInOrder(const float* m, float* out) {
    sLURegisters w;
    LULoad<N>(m, w);
    __m128 product = _mm_setzero_ps();
    LUStepsUp<0, N - 1>([&]<int K>() { LUEliminate<N, K>(w, product); });
    if (__builtin_expect(!LUKeptOrder<N>(w), 0)) return false;
    LUFinish<N>(w, product, out);
    return true;
}

// flatten: every step inlined, so that the state never leaves the registers.
template <int N>
__attribute__((noinline, flatten)) void LUInvertPivoting(const float* m, float* out) {
    sLURegisters w;
    LULoad<N>(m, w);
    __m128 product = _mm_setzero_ps();
    LUStepsUp<0, N - 1>([&]<int K>() {
        LUChoosePivot<N, K>(w);
        LUEliminate<N, K>(w, product);
    });
    LUFinish<N>(w, product, out);
}

template <int N>
__attribute__((flatten)) inline void LUInvertAny(const float* m, float* out) {
    if (__builtin_expect(!LUInvertInOrder<N>(m, out), 0)) LUInvertPivoting<N>(m, out);
}

}  // namespace

void KRInvertByLU3(const float* m, float* out) { LUInvertAny<3>(m, out); }
void KRInvertByLU4(const float* m, float* out) { LUInvertAny<4>(m, out); }
