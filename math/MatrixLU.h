#pragma once
#include <array>
#include <cstdint>

// The LU record behind the matrix inverses: a working copy of an n x n matrix (row by row)
// that Decompose overwrites with its factors, the order in which its columns were used as
// pivots, and the determinant. Callers never keep one.
//
// Decompose eliminates row by row, choosing each row's pivot among the columns not yet used
// (the largest magnitude; a tie keeps the earlier column). Solve then answers x with
// mᵀ·x = b, so solving for the unit vectors gives the rows of m⁻¹.
template <int N>
struct tMatrixLU {
    std::array<float, N * N> factors{};
    std::array<int32_t, N> columnOrder{};
    float determinant = 1.0f;

    float F(int row, int column) const { return factors[row * N + column]; }

    // Factors m. An exactly zero pivot ends the elimination with a zero determinant, so a
    // singular matrix never reaches a division by zero.
    void Decompose(const float* m);
    // x with mᵀ·x = b; only meaningful when the determinant is not 0.
    void Solve(const float* b, float* x) const;
    // m⁻¹ row by row into out (one Solve per unit vector), or n·n zeros when the determinant
    // is exactly 0 (a NaN determinant is not 0).
    void Invert(float* out) const;
};

using Matrix3fLU = tMatrixLU<3>;
using Matrix4fLU = tMatrixLU<4>;

extern template struct tMatrixLU<3>;
extern template struct tMatrixLU<4>;

// m⁻¹ (n x n, row by row) into out through the LU record's steps without keeping the
// record, with the bits of Decompose and Invert; the zero matrix when the determinant is
// exactly 0. out may be m.
void KRInvertByLU3(const float* m, float* out);
void KRInvertByLU4(const float* m, float* out);
