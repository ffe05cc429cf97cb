/*
 * Builds, combines and inverts 3 x 3 matrices and converts rotations to and from Euler angles.
 * Results that read their inputs repeatedly are formed in a local and copied out last, which lets
 * MultiplyInPlace pass itself as both input and output.
 */
#include "math/Matrix3f.h"

#include "math/AlmostEqual.h"
#include "math/MatrixLU.h"

#include <cmath>

namespace {

// Below this length of the first column's x, y part the rotation is gimbal-locked.
constexpr float kGimbalLimit = 1.1920929e-05f;
// Forward and up closer than this (as |cos|) count as parallel.
constexpr float kParallelLimit = 0.999f;

}  // namespace

Matrix3f Matrix3f::Identity() {
    Matrix3f identity;
    identity.m = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return identity;
}

Matrix3f& Matrix3f::Add(const Matrix3f& other) {
    for (int i = 0; i < 9; ++i) m[i] += other.m[i];
    return *this;
}

Matrix3f& Matrix3f::Subtract(const Matrix3f& other) {
    for (int i = 0; i < 9; ++i) m[i] -= other.m[i];
    return *this;
}

void Matrix3f::Multiply(Matrix3f& out, const Matrix3f& a, const Matrix3f& b) {
    const float* x = a.m.data();
    const float* y = b.m.data();
    Matrix3f p;
    p.m[0] = y[0] * x[0] + y[1] * x[3] + y[2] * x[6];
    p.m[1] = y[0] * x[1] + y[1] * x[4] + y[2] * x[7];
    p.m[2] = y[0] * x[2] + y[1] * x[5] + y[2] * x[8];
    p.m[3] = y[3] * x[0] + y[4] * x[3] + y[5] * x[6];
    p.m[4] = y[3] * x[1] + y[4] * x[4] + y[5] * x[7];
    p.m[5] = y[3] * x[2] + y[4] * x[5] + y[5] * x[8];
    p.m[6] = y[6] * x[0] + y[7] * x[3] + y[8] * x[6];
    p.m[7] = y[6] * x[1] + y[7] * x[4] + y[8] * x[7];
    p.m[8] = y[6] * x[2] + y[7] * x[5] + y[8] * x[8];
    out = p;
}

Matrix3f& Matrix3f::MultiplyInPlace(const Matrix3f& other) {
    Multiply(*this, *this, other);
    return *this;
}

bool Matrix3f::IsEqual(const Matrix3f& a, const Matrix3f& b) {
    for (int i = 0; i < 9; ++i)
        if (!KRFloatsAlmostEqual(a.m[i], b.m[i])) return false;
    return true;
}

void Matrix3f::Transpose(Matrix3f& out, const Matrix3f& m) {
    Matrix3f t;
    t.m = {m.m[0], m.m[3], m.m[6], m.m[1], m.m[4], m.m[7], m.m[2], m.m[5], m.m[8]};
    out = t;
}

void Matrix3f::Invert(Matrix3f& out, const Matrix3f& m) {
    // Input and output may share storage here because the LU routine allows it.
    KRInvertByLU3(m.m.data(), out.m.data());
}

void Matrix3f::Scale(Matrix3f& out, float sx, float sy, float sz) { out.m = {sx, 0, 0, 0, sy, 0, 0, 0, sz}; }

void Matrix3f::FromEulerAngles(Matrix3f& out, float x, float y, float z) {
    float cx = std::cos(x), sx = std::sin(x);
    float cy = std::cos(y), sy = std::sin(y);
    float cz = std::cos(z), sz = std::sin(z);
    out.m = {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx,
             sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx,
             -sy,     cy * sx,                cy * cx};
}

void Matrix3f::ToEulerAngles(Vector3f& out, const Matrix3f& m) {
    float c = std::sqrt(m.At(0, 0) * m.At(0, 0) + m.At(1, 0) * m.At(1, 0));
    Vector3f angles;
    // c is |cos y|, so y lands within a quarter turn either side of 0. An input y of 2.5 comes
    // back as about 0.64 with x and z as half turns: other angles, same rotation.
    angles.y = std::atan2(-m.At(2, 0), c);
    if (c <= kGimbalLimit) {
        // With cos y near 0, x and z turn about the same axis and only their combination is
        // recoverable, so x takes it all. For y = π/2, x = 0.5, z = 0.2 this yields x = 0.3, z =
        // 0.
        angles.z = 0.0f;
        angles.x = std::atan2(-m.At(1, 2), m.At(1, 1));
    } else {
        angles.x = std::atan2(m.At(2, 1), m.At(2, 2));
        angles.z = std::atan2(m.At(1, 0), m.At(0, 0));
    }
    out = angles;
}

void Matrix3f::FromForwardAndUp(Matrix3f& out, const Vector3f& forward, const Vector3f& up) {
    Vector3f f = Vector3fNormalized(forward);
    Vector3f u = Vector3fNormalized(up);
    float d = Vector3fDot(f, u);
    if (std::fabs(d) > kParallelLimit) {
        // Any up perpendicular to forward will do: take one from its two largest components.
        const float fc[3] = {f.x, f.y, f.z};
        // Using the largest component keeps the substitute's length well away from 0. Forward (0,
        // 0, 1) gives u = (1, 0, 0).
        int i = std::fabs(f.x) < std::fabs(f.y) ? 1 : 0;
        u = std::fabs(fc[i]) < std::fabs(f.z) ? Vector3fNormalized({f.z, 0.0f, -f.x})
                                               : Vector3fNormalized({f.y, -f.x, 0.0f});
        d = 0.0f;
    }
    // Removes the part of up along forward; for nearly parallel inputs almost nothing would remain
    // to normalise, hence the substitute above.
    u = Vector3fNormalized(u - f * d);
    Vector3f s = Vector3fNormalized(Vector3fCross(f, u));
    Vector3f t = Vector3fNormalized(Vector3fCross(s, f));
    // The three vectors become columns: forward (0, 1, 0) with up (0, 0, 1) gives side (1, 0, 0),
    // the identity.
    out.m = {s.x, f.x, t.x, s.y, f.y, t.y, s.z, f.z, t.z};
}

