#pragma once
#include "math/Vector3f.h"

#include <array>

// A 4 x 4 matrix of floats, row by row (element (r, c) at 4r + c), for column vectors: an
// affine transform keeps its 3 x 3 part in rows 0-2, columns 0-2, the translation in the
// fourth column (indices 3, 7, 11) and the last row 0, 0, 0, 1. Direct3D's row-vector
// layout is its transpose. Products apply their first operand first.
struct Matrix4f {
    std::array<float, 16> m{};

    static Matrix4f Identity();
    float& At(int row, int column) { return m[row * 4 + column]; }
    float At(int row, int column) const { return m[row * 4 + column]; }
    Matrix4f Transposed() const;
    bool operator==(const Matrix4f&) const = default;

    // out = b·a: the transform that applies a, then b. out may be a or b.
    static void Multiply(Matrix4f& out, const Matrix4f& a, const Matrix4f& b);
    // this = other·this (other applied after this); other may be this.
    Matrix4f& MultiplyInPlace(const Matrix4f& other);
    static void Transpose(Matrix4f& out, const Matrix4f& m);
    // m⁻¹ by LU with column pivots; the zero matrix when the determinant is exactly 0.
    static void Invert(Matrix4f& out, const Matrix4f& m);
    // The identity with t at indices 3, 7 and 11.
    static void Translation(Matrix4f& out, const Vector3f& t);
};
static_assert(sizeof(Matrix4f) == 16 * sizeof(float));
