#pragma once
#include <array>

// A 2 x 2 matrix of floats, row by row (m00, m01, m10, m11), for column vectors.
struct Matrix2f {
    std::array<float, 4> m{};

    float& At(int row, int column) { return m[row * 2 + column]; }
    float At(int row, int column) const { return m[row * 2 + column]; }
    bool operator==(const Matrix2f&) const = default;

    // out = b·a: the transform that applies a, then b. out may be a or b.
    static void Multiply(Matrix2f& out, const Matrix2f& a, const Matrix2f& b);
    // (cos, -sin; sin, cos) of the angle in radians.
    static void Rotation(Matrix2f& out, float angle);
    static void Scale(Matrix2f& out, float sx, float sy);
};
static_assert(sizeof(Matrix2f) == 4 * sizeof(float));
