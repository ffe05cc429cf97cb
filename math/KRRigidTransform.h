#pragma once
#include "math/Matrix3f.h"
#include "math/Matrix4f.h"
#include "math/Planef.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"

// The compact rotation-and-translation transform (seven floats) that animation data and
// intersection volumes keep: a point p maps to R(q)·p + t, with q of unit length.
// Composition applies the receiver first. Plain value.
struct cKRRigidTransform {
    Vector3f translation;
    Quaternionf rotation;

    // p = R(q)·p + t.
    void TransformPoint(Vector3f& p) const;
    // p = R(q)ᵀ·p - R(q)ᵀ·t.
    void InverseTransformPoint(Vector3f& p) const;
    // v = R(q)ᵀ·v.
    void InverseRotateVector(Vector3f& v) const;
    // n = R(q)·n, then d = d - n·t with the new n.
    void TransformPlane(Planef& plane) const;
    // This becomes the transform that applies this, then other.
    cKRRigidTransform& Compose(const cKRRigidTransform& other);
    // out = the transform that applies first, then second; out may be either of them.
    static void ComposeInto(cKRRigidTransform& out, const cKRRigidTransform& first, const cKRRigidTransform& second);
    // ComposeInto with R(second.rotation) given, for callers composing many transforms after
    // one second; the same arithmetic, so the same bits.
    static void ComposeIntoRotated(cKRRigidTransform& out, const cKRRigidTransform& first,
                                   const cKRRigidTransform& second, const Matrix3f& secondRotation);
    // In place: the conjugate rotation and t = -(R(q)ᵀ·t) with the old q.
    cKRRigidTransform& Invert();
    void GetMatrix3(Matrix3f& out) const;
    // The translation matrix of t with its 3 x 3 part replaced by R(q).
    void GetMatrix4(Matrix4f& out) const;
};
static_assert(sizeof(cKRRigidTransform) == 7 * sizeof(float));

// Inline: tree updates compose one transform per node. The result is computed in locals
// and stored field by field: a composed transform is read again at once by the next
// composition, and a whole-struct copy through a temporary would make that read wait for
// stores it cannot be forwarded from.
inline void cKRRigidTransform::ComposeInto(cKRRigidTransform& out, const cKRRigidTransform& first,
                                           const cKRRigidTransform& second) {
    Quaternionf rotation = first.rotation;
    rotation.Multiply(second.rotation);
    Vector3f translation = first.translation;
    translation = Quaternionf::RotateVector(translation, second.rotation) + second.translation;
    out.rotation.x = rotation.x;
    out.rotation.y = rotation.y;
    out.rotation.z = rotation.z;
    out.rotation.w = rotation.w;
    out.translation.x = translation.x;
    out.translation.y = translation.y;
    out.translation.z = translation.z;
}

inline void cKRRigidTransform::ComposeIntoRotated(cKRRigidTransform& out, const cKRRigidTransform& first,
                                                  const cKRRigidTransform& second, const Matrix3f& secondRotation) {
    Quaternionf rotation = first.rotation;
    rotation.Multiply(second.rotation);
    const Vector3f translation = secondRotation.Apply(first.translation) + second.translation;
    out.rotation.x = rotation.x;
    out.rotation.y = rotation.y;
    out.rotation.z = rotation.z;
    out.rotation.w = rotation.w;
    out.translation.x = translation.x;
    out.translation.y = translation.y;
    out.translation.z = translation.z;
}

inline cKRRigidTransform& cKRRigidTransform::Compose(const cKRRigidTransform& other) {
    ComposeInto(*this, *this, other);
    return *this;
}
