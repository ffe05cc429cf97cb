#include "math/MatrixLU.h"

#include <cmath>
#include <utility>

// The record takes the algorithm step by step, one element at a time; the inverses run the
// same operations in registers (MatrixLUInverse.cpp) and are held to these bits by the tests.

template <int N>
void tMatrixLU<N>::Decompose(const float* m) {
    for (int i = 0; i < N * N; ++i) factors[i] = m[i];
    for (int i = 0; i < N; ++i) columnOrder[i] = i;
    determinant = 1.0f;
    auto& p = columnOrder;
    auto element = [this](int row, int column) -> float& { return factors[row * N + column]; };
    for (int k = 0; k < N - 1; ++k) {
        for (int j = k + 1; j < N; ++j)
            if (std::fabs(element(k, p[k])) < std::fabs(element(k, p[j]))) {
                std::swap(p[k], p[j]);
                determinant = -determinant;
            }
        const float pivot = element(k, p[k]);
        determinant *= pivot;
        // A zero pivot after an infinite product would give NaN rather than 0; either way the
        // matrix is singular and nothing may be divided by the pivot.
        if (pivot == 0.0f || determinant == 0.0f) {
            determinant = 0.0f;
            return;
        }
        for (int j = k + 1; j < N; ++j) {
            element(k, p[j]) /= pivot;
            for (int d = k + 1; d < N; ++d) element(d, p[j]) -= element(d, p[k]) * element(k, p[j]);
        }
    }
    const float last = element(N - 1, p[N - 1]);
    determinant = last == 0.0f ? 0.0f : determinant * last;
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
    for (int k = 0; k < N; ++k) {
        float* row = out + k * N;
        if (determinant == 0.0f) {
            for (int c = 0; c < N; ++c) row[c] = 0.0f;
            continue;
        }
        float unit[N] = {};
        unit[k] = 1.0f;
        Solve(unit, row);
    }
}

template struct tMatrixLU<3>;
template struct tMatrixLU<4>;
