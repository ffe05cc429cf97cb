/*
 * Grows an axis-aligned box by points, tests containment, and replaces a box by one enclosing its
 * image. A rigid transform, or one flagged neither non-uniform nor general, maps the centre and
 * refits the half extents; others map each corner and gather the images. Both ways finish reading
 * the old box before overwriting it.
 */
#include "math/KRBoundingBox.h"

#include "math/KRRigidTransform.h"
#include "math/KRTransform.h"

#include <cmath>

namespace {

// The box of half extents h about c' whose axes are mapped by m: each row's absolute
// values weigh the half extents.
cKRBoundingBox FitRotated(const Matrix3f& m, const Vector3f& mappedCentre, const Vector3f& h) {
    // For a quarter turn about z and h = (1, 2, 3), row 0 is (0, ±1, 0), so reach.x = 2, and
    // likewise reach.y = 1. Without the absolute values, terms of opposite sign would cancel and
    // shrink the box.
    Vector3f reach;
    reach.x = std::fabs(m.At(0, 0)) * h.x + std::fabs(m.At(0, 1)) * h.y + std::fabs(m.At(0, 2)) * h.z;
    reach.y = std::fabs(m.At(1, 0)) * h.x + std::fabs(m.At(1, 1)) * h.y + std::fabs(m.At(1, 2)) * h.z;
    reach.z = std::fabs(m.At(2, 0)) * h.x + std::fabs(m.At(2, 1)) * h.y + std::fabs(m.At(2, 2)) * h.z;
    return {mappedCentre - reach, mappedCentre + reach};
}

}  // namespace

void cKRBoundingBox::ExtendByPoint(const Vector3f& p) {
    // Min and max are tested independently, without else, because the first point after Empty()
    // must replace both.
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (max.x < p.x) max.x = p.x;
    if (max.y < p.y) max.y = p.y;
    if (max.z < p.z) max.z = p.z;
}

bool cKRBoundingBox::Contains(const cKRBoundingBox& other) const {
    return min.x <= other.min.x && min.y <= other.min.y && min.z <= other.min.z && max.x >= other.max.x &&
           max.y >= other.max.y && max.z >= other.max.z;
}

void cKRBoundingBox::GetCorner(Vector3f& out, int i) const {
    out = {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
}

void cKRBoundingBox::Transform(const cKRTransform& t) {
    if (t.flags & (cKRTransform::kNonUniform | cKRTransform::kGeneral)) {
        // Skewed images: only the eight corners bound them.
        Vector3f corner, image;
        GetCorner(corner, 0);
        t.TransformPoint(image, corner);
        cKRBoundingBox fitted{image, image};
        for (int i = 1; i < 8; ++i) {
            GetCorner(corner, i);
            t.TransformPoint(image, corner);
            fitted.ExtendByPoint(image);
        }
        *this = fitted;
        return;
    }
    Vector3f h = (max - min) * 0.5f;
    Vector3f centre;
    t.TransformPoint(centre, min + h);
    *this = FitRotated(t.matrix, centre, h);
}

void cKRBoundingBox::TransformRigid(const cKRRigidTransform& r) {
    Vector3f h = (max - min) * 0.5f;
    Vector3f centre = min + h;
    r.TransformPoint(centre);
    Matrix3f m;
    r.GetMatrix3(m);
    *this = FitRotated(m, centre, h);
}
