/*
 * Applies, inverts and composes affine maps, with the flag word choosing the arithmetic. Mapping
 * back costs a subtraction or a copy for an identity M, a transpose for a rotation and a real
 * inverse otherwise. GetInverseMatrix3 holds the full choice, and plane mapping and in-place
 * inversion build on it. Setters and composers must keep flags and M in step, since a missing bit
 * selects a shortcut that M does not satisfy.
 */
#include "math/KRTransform.h"

#include "math/KRRigidTransform.h"

#include <cmath>

namespace {

constexpr uint32_t kLinearBits = cKRTransform::kRotated | cKRTransform::kScaled | cKRTransform::kNonUniform |
                                 cKRTransform::kGeneral;
constexpr uint32_t kNeedsInverse = cKRTransform::kScaled | cKRTransform::kGeneral;

float ColumnLength(const Matrix3f& m, int column) {
    return std::sqrt(m.At(0, column) * m.At(0, column) + m.At(1, column) * m.At(1, column) +
                     m.At(2, column) * m.At(2, column));
}

}  // namespace

void cKRTransform::GetInverseMapping(Matrix3f& out) const {
    if (flags & kNeedsInverse)
        GetInverseMatrix3(out);
    else
        Matrix3f::Transpose(out, matrix);
}

void cKRTransform::InverseTransformPoint(Vector3f& out, const Vector3f& p) const {
    // M is the identity here, so subtracting t is enough; kTranslated is not consulted, as a zero
    // t changes nothing.
    if (!(flags & kLinearBits)) {
        out = p - translation;
        return;
    }
    Matrix3f n;
    GetInverseMapping(n);
    out = n.Apply(p) - n.Apply(translation);
}

void cKRTransform::InverseTransformVector(Vector3f& out, const Vector3f& v) const {
    if (!(flags & kLinearBits)) {
        out = v;
        return;
    }
    Matrix3f n;
    GetInverseMapping(n);
    out = n.Apply(v);
}

void cKRTransform::TransformPlane(Planef& out, const Planef& plane) const {
    Matrix3f n;
    GetInverseMatrix3(n);
    Planef image;
    image.normal = n.ApplyTransposed(plane.normal);
    // Follows from n'·(M·p + t) + d' = n·p + d. With M = 2·I, t = (1, 0, 0) and the plane x = 3 (n
    // = (1, 0, 0), d = -3), n' is (0.5, 0, 0) and d' is -3.5, which is x = 7.
    image.d = plane.d - Vector3fDot(image.normal, translation);
    out = image;
}

cKRTransform& cKRTransform::Compose(const cKRTransform& other) {
    const cKRTransform then = other;  // other may be this
    flags |= then.flags;
    matrix.MultiplyInPlace(then.matrix);
    then.TransformPoint(translation, translation);
    return *this;
}

cKRTransform& cKRTransform::ComposeRigid(const cKRRigidTransform& rigid) {
    flags |= kTranslated | kRotated;
    Matrix3f r;
    rigid.GetMatrix3(r);
    matrix.MultiplyInPlace(r);
    rigid.TransformPoint(translation);
    return *this;
}

cKRTransform& cKRTransform::SetRotation(const Quaternionf& q) {
    Quaternionf::ToMatrix3(matrix, q);
    flags = (flags & kTranslated) | kRotated;
    return *this;
}

cKRTransform& cKRTransform::SetScale(float sx, float sy, float sz) {
    Matrix3f::Scale(matrix, sx, sy, sz);
    flags = (flags & kTranslated) | kScaled | kNonUniform;
    return *this;
}

float cKRTransform::GetScale() const { return (flags & kScaled) ? ColumnLength(matrix, 0) : 1.0f; }

void cKRTransform::GetScaleVector(Vector3f& out) const {
    if (!(flags & kScaled)) {
        out = {1.0f, 1.0f, 1.0f};
    } else if (!(flags & kNonUniform)) {
        float s = ColumnLength(matrix, 0);
        out = {s, s, s};
    } else {
        out = {ColumnLength(matrix, 0), ColumnLength(matrix, 1), ColumnLength(matrix, 2)};
    }
}

void cKRTransform::GetInverseMatrix3(Matrix3f& out) const {
    if (!(flags & kLinearBits)) {
        out = matrix;  // the identity
    } else if (flags & kGeneral) {
        // kGeneral is tested before kScaled: a sheared M without kScaled would otherwise pass for
        // a rotation and merely be transposed.
        Matrix3f::Invert(out, matrix);
    } else if (!(flags & kScaled)) {
        Matrix3f::Transpose(out, matrix);  // a pure rotation
    } else if (flags & kNonUniform) {
        Matrix3f::Invert(out, matrix);
    } else {
        // A rotation with uniform scale s: Mᵀ / s².
        float s = GetScale();
        float inverseSquare = 1.0f / (s * s);
        Matrix3f::Transpose(out, matrix);
        for (float& e : out.m) e *= inverseSquare;
    }
}

cKRTransform& cKRTransform::Invert() {
    GetInverseMatrix3(matrix);
    translation = -matrix.Apply(translation);
    return *this;
}

void cKRTransform::GetMatrix4(Matrix4f& out) const {
    out = Matrix4f::Identity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) out.At(row, column) = matrix.At(row, column);
    out.m[3] = translation.x;
    out.m[7] = translation.y;
    out.m[11] = translation.z;
}
