#pragma once
#include "math/Matrix3f.h"
#include "math/Matrix4f.h"
#include "math/Planef.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"

#include <cstdint>

struct cKRRigidTransform;

// The engine-wide affine transform: a point p maps to M·p + t, a direction v to M·v. The
// flag word says which parts are non-trivial so that applying, inverting and composing take
// the cheapest correct path. It is the contract between whoever fills M and these
// operations: with no bit of 0x1E set M is the identity; without kScaled and kGeneral M is
// orthonormal. Whoever writes an arbitrary M sets all five bits. Composition applies the
// receiver first. Plain value; the default is the identity (flags 0).
struct cKRTransform {
    static constexpr uint32_t kTranslated = 0x1;  // t may be nonzero
    static constexpr uint32_t kRotated = 0x2;     // M may hold a rotation
    static constexpr uint32_t kScaled = 0x4;      // M holds a scale: the first column's length unless kNonUniform
    static constexpr uint32_t kNonUniform = 0x8;  // the scale differs between axes
    static constexpr uint32_t kGeneral = 0x10;    // anything else (shear): no shortcut applies
    static constexpr uint32_t kAll = 0x1F;

    uint32_t flags = 0;
    Matrix3f matrix = Matrix3f::Identity();
    Vector3f translation;

    // out = M·p + t.
    void TransformPoint(Vector3f& out, const Vector3f& p) const { out = matrix.Apply(p) + translation; }
    // out = M·v.
    void TransformVector(Vector3f& out, const Vector3f& v) const { out = matrix.Apply(v); }
    // out = Mᵀ·v.
    void TransposeTransformVector(Vector3f& out, const Vector3f& v) const { out = matrix.ApplyTransposed(v); }
    // out = M⁻¹·(p - t), by the flags.
    void InverseTransformPoint(Vector3f& out, const Vector3f& p) const;
    // out = M⁻¹·v, by the flags.
    void InverseTransformVector(Vector3f& out, const Vector3f& v) const;
    // The plane's image: n' = (M⁻¹)ᵀ·n, d' = d - n'·t; n' is not renormalised, so a plane
    // stays a plane under scale and shear.
    void TransformPlane(Planef& out, const Planef& plane) const;
    // This becomes the transform that applies this, then other: flags ORed, M = other.M·M,
    // t = other applied to t.
    cKRTransform& Compose(const cKRTransform& other);
    // The same with a rigid transform; ORs kTranslated | kRotated.
    cKRTransform& ComposeRigid(const cKRRigidTransform& rigid);
    // M = R(q); keeps kTranslated, sets kRotated and clears the scale and general bits.
    cKRTransform& SetRotation(const Quaternionf& q);
    // M = diagonal (sx, sy, sz); keeps kTranslated, sets both scale bits even for equal
    // factors, so the inverse goes through LU.
    cKRTransform& SetScale(float sx, float sy, float sz);
    // 1 without kScaled, else the length of M's first column.
    float GetScale() const;
    // (1, 1, 1) without kScaled; the first column's length thrice with kScaled alone; the
    // three column lengths with kNonUniform too.
    void GetScaleVector(Vector3f& out) const;
    // M⁻¹ by the cheapest path the flags allow; the zero matrix for a singular general M.
    void GetInverseMatrix3(Matrix3f& out) const;
    // In place: M = M⁻¹, t = -(new M)·t; flags unchanged.
    cKRTransform& Invert();
    // M in the 3 x 3 part, t in the fourth column, last row 0, 0, 0, 1.
    void GetMatrix4(Matrix4f& out) const;

private:
    // The matrix that maps a vector back: M⁻¹ when scaled or general, else Mᵀ.
    void GetInverseMapping(Matrix3f& out) const;
};
