/*
 * Applies, inverts and exports a rotation-plus-translation transform. The inverse operations use
 * the rotation's transpose or conjugate as its inverse, which holds while the quaternion has unit
 * length.
 */
#include "math/KRRigidTransform.h"

void cKRRigidTransform::TransformPoint(Vector3f& p) const { p = Quaternionf::RotateVector(p, rotation) + translation; }

void cKRRigidTransform::InverseTransformPoint(Vector3f& p) const {
    Matrix3f r;
    GetMatrix3(r);
    p = r.ApplyTransposed(p) - r.ApplyTransposed(translation);
}

void cKRRigidTransform::InverseRotateVector(Vector3f& v) const { Quaternionf::InverseRotateVector(v, rotation); }

void cKRRigidTransform::TransformPlane(Planef& plane) const {
    Quaternionf::RotateVector(plane.normal, rotation);
    plane.d -= Vector3fDot(plane.normal, translation);
}

cKRRigidTransform& cKRRigidTransform::Invert() {
    // The translation is turned back before the rotation is conjugated below, as it needs the old
    // one. For a quarter turn taking x to y and translation (1,0,0), this gives (0,-1,0), negated
    // to (0,1,0).
    Quaternionf::InverseRotateVector(translation, rotation);
    translation = -translation;
    rotation = {-rotation.x, -rotation.y, -rotation.z, rotation.w};
    return *this;
}

void cKRRigidTransform::GetMatrix3(Matrix3f& out) const { Quaternionf::ToMatrix3(out, rotation); }

void cKRRigidTransform::GetMatrix4(Matrix4f& out) const {
    Matrix4f::Translation(out, translation);
    Matrix3f r;
    GetMatrix3(r);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) out.At(row, column) = r.At(row, column);
}
