#pragma once
#include "math/Vector3f.h"

#include <array>

// A 3 x 3 matrix of floats, row by row (element (r, c) at 3r + c), acting on column
// vectors: a point p maps to M·p. Products apply their first operand first.
struct Matrix3f {
    std::array<float, 9> m{};

    static Matrix3f Identity();
    float& At(int row, int column) { return m[row * 3 + column]; }
    float At(int row, int column) const { return m[row * 3 + column]; }
    bool operator==(const Matrix3f&) const = default;

    // Element by element; return this.
    Matrix3f& Add(const Matrix3f& other);
    Matrix3f& Subtract(const Matrix3f& other);
    // out = b·a: the transform that applies a, then b. out may be a or b.
    static void Multiply(Matrix3f& out, const Matrix3f& a, const Matrix3f& b);
    // this = other·this (other applied after this); other may be this.
    Matrix3f& MultiplyInPlace(const Matrix3f& other);
    // True when every element pair is within 32 ordered-integer steps (KRFloatsAlmostEqual).
    static bool IsEqual(const Matrix3f& a, const Matrix3f& b);
    static void Transpose(Matrix3f& out, const Matrix3f& m);
    // m⁻¹ by LU with column pivots; the zero matrix when the determinant is exactly 0.
    static void Invert(Matrix3f& out, const Matrix3f& m);
    static void Scale(Matrix3f& out, float sx, float sy, float sz);
    // Rz(z)·Ry(y)·Rx(x): the rotation about x acts first. Angles in radians.
    static void FromEulerAngles(Matrix3f& out, float x, float y, float z);
    // The angles (x, y, z) that FromEulerAngles turns back into m; z = 0 when gimbal-locked.
    static void ToEulerAngles(Vector3f& out, const Matrix3f& m);
    // An orthonormal rotation whose local +y is forward and +z up (columns side, forward, up).
    static void FromForwardAndUp(Matrix3f& out, const Vector3f& forward, const Vector3f& up);

    // M·v and Mᵀ·v. Inline: the collision walks apply them for every pair of boxes.
    Vector3f Apply(const Vector3f& v) const {
        return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                m[6] * v.x + m[7] * v.y + m[8] * v.z};
    }
    Vector3f ApplyTransposed(const Vector3f& v) const {
        return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                m[2] * v.x + m[5] * v.y + m[8] * v.z};
    }
};
static_assert(sizeof(Matrix3f) == 9 * sizeof(float));
