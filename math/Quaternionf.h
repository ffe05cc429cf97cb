#pragma once
#include "math/Matrix3f.h"
#include "math/Vector3f.h"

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
