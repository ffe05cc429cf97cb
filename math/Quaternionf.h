#pragma once
#include "math/Matrix3f.h"
#include "math/Vector3f.h"

#include <cmath>

// A rotation as a quaternion (x, y, z, w) with the scalar part last; the identity is
// (0, 0, 0, 1). Rotation operations assume unit length and normalise nothing unless said.
// R(q) below is the rotation matrix of q, which every operation here builds the same way.
struct Quaternionf {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    bool operator==(const Quaternionf&) const = default;

    // R(q), without normalising q.
    static void ToMatrix3(Matrix3f& out, const Quaternionf& q);
    // v = R(q)·v; returns v.
    static Vector3f& RotateVector(Vector3f& v, const Quaternionf& q);
    // v = R(q)ᵀ·v, the inverse rotation of a unit q; returns v.
    static Vector3f& InverseRotateVector(Vector3f& v, const Quaternionf& q);
    // this = normalise(other ⊗ this): the rotation that applies this, then other.
    Quaternionf& Multiply(const Quaternionf& other);
    // The unit quaternion of the rotation matrix m.
    static void FromMatrix3(Quaternionf& out, const Matrix3f& m);
    // Matrix3f::ToEulerAngles of R(q).
    static void ToEulerAngles(Vector3f& out, const Quaternionf& q);
    // The heading about +z in radians: 0 when the rotated forward axis points along +y,
    // +π/2 along -x. When the forward axis is nearly vertical the rotated side axis decides.
    static float Heading(const Quaternionf& q, const Vector3f& forwardAxis, const Vector3f& sideAxis);
};
static_assert(sizeof(Quaternionf) == 4 * sizeof(float));

// The operations that compose transforms run once per tree node and per frame: inline, so
// a caller's loop keeps them in registers without a call per step.

inline void Quaternionf::ToMatrix3(Matrix3f& out, const Quaternionf& q) {
    // Doubling is exact, so (2x)·y is bit for bit 2·(x·y): the table's terms with fewer
    // multiplications.
    const float tx = 2.0f * q.x, ty = 2.0f * q.y, tz = 2.0f * q.z;
    const float xx = tx * q.x, yy = ty * q.y, zz = tz * q.z;
    const float xy = tx * q.y, xz = tx * q.z, yz = ty * q.z;
    const float xw = tx * q.w, yw = ty * q.w, zw = tz * q.w;
    out.m = {1.0f - yy - zz, xy - zw,        xz + yw,
             xy + zw,        1.0f - xx - zz, yz - xw,
             xz - yw,        yz + xw,        1.0f - xx - yy};
}

inline Vector3f& Quaternionf::RotateVector(Vector3f& v, const Quaternionf& q) {
    Matrix3f r;
    ToMatrix3(r, q);
    v = r.Apply(v);
    return v;
}

inline Vector3f& Quaternionf::InverseRotateVector(Vector3f& v, const Quaternionf& q) {
    Matrix3f r;
    ToMatrix3(r, q);
    v = r.ApplyTransposed(v);
    return v;
}

inline Quaternionf& Quaternionf::Multiply(const Quaternionf& other) {
    const float x1 = x, y1 = y, z1 = z, w1 = w;
    const float x2 = other.x, y2 = other.y, z2 = other.z, w2 = other.w;
    const float px = w1 * x2 + x1 * w2 + z1 * y2 - y1 * z2;
    const float py = w1 * y2 + y1 * w2 + x1 * z2 - z1 * x2;
    const float pz = w1 * z2 + z1 * w2 + y1 * x2 - x1 * y2;
    const float pw = w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2;
    const float scale = 1.0f / std::sqrt(px * px + py * py + pz * pz + pw * pw);
    x = px * scale;
    y = py * scale;
    z = pz * scale;
    w = pw * scale;
    return *this;
}
