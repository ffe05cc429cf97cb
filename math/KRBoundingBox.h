#pragma once
#include "math/Vector3f.h"

#include <cfloat>

struct cKRTransform;
struct cKRRigidTransform;

// The axis-aligned box used for bounds: grown by points and boxes, tested for containment
// and re-fitted after a transform. Plain value; Empty() is the start of an accumulation,
// which the first point or box replaces.
struct cKRBoundingBox {
    Vector3f min;
    Vector3f max;

    bool operator==(const cKRBoundingBox&) const = default;

    static cKRBoundingBox Empty() { return {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}}; }

    // Per axis: min = p when p < min, max = p when max < p (a NaN keeps the current value).
    void ExtendByPoint(const Vector3f& p);
    // Per axis, the same with other's min and max. Inline: box-tree builds call it once
    // per triangle on every level.
    void ExtendByBox(const cKRBoundingBox& other) {
        if (other.min.x < min.x) min.x = other.min.x;
        if (other.min.y < min.y) min.y = other.min.y;
        if (other.min.z < min.z) min.z = other.min.z;
        if (max.x < other.max.x) max.x = other.max.x;
        if (max.y < other.max.y) max.y = other.max.y;
        if (max.z < other.max.z) max.z = other.max.z;
    }
    // True when other lies inside this on every axis; touching faces count as inside.
    bool Contains(const cKRBoundingBox& other) const;
    // Corner i (0-7): x from max when bit 0 is set, y when bit 1, z when bit 2.
    void GetCorner(Vector3f& out, int i) const;
    // Replaces the box by the axis-aligned box of its image: all eight corners for
    // non-uniform or general matrices, else the centre and the absolute matrix.
    void Transform(const cKRTransform& t);
    void TransformRigid(const cKRRigidTransform& r);
};
static_assert(sizeof(cKRBoundingBox) == 6 * sizeof(float));
