#pragma once
#include <array>

// A 4 x 4 matrix of floats, row by row, for column vectors: the translation sits in the
// fourth column. Direct3D's row-vector layout is its transpose.
struct Matrix4f {
    std::array<float, 16> m{};

    static Matrix4f Identity();
    float& At(int row, int column) { return m[row * 4 + column]; }
    float At(int row, int column) const { return m[row * 4 + column]; }
    Matrix4f Transposed() const;
    bool operator==(const Matrix4f&) const = default;
};
static_assert(sizeof(Matrix4f) == 16 * sizeof(float));
