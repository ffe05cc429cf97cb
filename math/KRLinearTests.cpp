/*
 * Tests lines, rays and segments against boxes, cones and spheres centred on the local origin. The
 * data is first moved into the shape's frame, then treated as an infinite line and clipped to an
 * interval of t. KRAcceptLinearClip narrows that interval to what the kind covers, and
 * KRReportLinearClip also picks the crossing to report. The yes/no sphere test is the exception:
 * it compares squared distances instead of clipping.
 */
#include "math/KRLinearTests.h"

#include <cmath>
#include <utility>

namespace {

float At(const Vector3f& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

}  // namespace

// A segment's direction is not normalised, so t runs from 0 at its start to 1 at its end, which
// the acceptance rules rely on.
Vector3f KRLinearDirection(eKRLinearKind kind, const sKRLinearData& data) {
    return kind == eKRLinearKind::kSegment ? data.second - data.first : data.second;
}

// Intersects the t intervals of the three slabs. With half extents 1, origin (-3, 0, 0) and
// direction (1, 0, 0), x gives 2 to 4, while y and z are parallel and inside, so the result is 2
// to 4. On a false return tmin and tmax may hold partial values.
bool KRClipLineToBox(float& tmin, float& tmax, const Vector3f& e, const Vector3f& o, const Vector3f& d) {
    bool found = false;
    for (int k = 0; k < 3; ++k) {
        const float near = -At(e, k) - At(o, k);
        const float far = At(e, k) - At(o, k);
        const float dk = At(d, k);
        if (std::fabs(dk) > kKRParallelTolerance) {
            const float inv = 1.0f / dk;
            float t1 = inv * near, t2 = inv * far;
            // A negative direction component meets the far plane first, so the two are put in
            // order.
            if (t2 < t1) std::swap(t1, t2);
            // The first axis that is not parallel sets the interval outright, because the incoming
            // tmin and tmax carry no meaning.
            if (!found) {
                tmin = t1;
                tmax = t2;
                found = true;
            } else {
                if (t1 > tmin) tmin = t1;
                if (t2 < tmax) tmax = t2;
            }
            if (k > 0 && tmin > tmax) return false;
        } else if (near > 0.0f || far < 0.0f) {
            return false;  // parallel to the slab and outside it; a face plane counts as inside
        }
    }
    return found && tmin <= tmax;
}

bool KRClipSegmentToBox(float& tmin, float& tmax, const Vector3f& e, const Vector3f& a, const Vector3f& b) {
    return KRClipLineToBox(tmin, tmax, e, a, b - a);
}

// The cone's radius at height z is (h - z) * k, and the quadratic solves for x² + y² equal to its
// square. With r = 1 and h = 1, k is 0.5: radius 1 at z = -1 and 0 at the apex, z = 1.
bool KRClipLineToCone(float& tmin, float& tmax, float r, float h, const Vector3f& o, const Vector3f& d) {
    if (!(h > 0.0f)) return false;  // no height: k = r / H would be infinite
    const float k = r / (2.0f * h);
    const float A = (o.z - h) * k, B = d.z * k;
    const float qa = d.x * d.x + d.y * d.y - B * B;
    // This is half the usual linear coefficient, which is why the discriminant has no factor 4 and
    // the roots no factor 2.
    const float qb = d.x * o.x + d.y * o.y - B * A;
    const float qc = o.x * o.x + o.y * o.y - A * A;
    if (std::fabs(qa) <= kKRParallelTolerance) return false;
    const float disc = qb * qb - qa * qc;
    if (disc < 0.0f) return false;
    if (disc == 0.0f) {
        tmin = tmax = -(qb / qa);
    } else {
        const float s = std::sqrt(disc);
        tmin = (-qb - s) * (1.0f / qa);
        tmax = (s - qb) * (1.0f / qa);
        // Dividing by a negative qa reverses the order of the roots.
        if (qa < 0.0f) std::swap(tmin, tmax);
    }
    const float near = -h - o.z, far = h - o.z;
    // A line at constant height cannot be divided by d.z; it lies either wholly between base and
    // apex height or wholly outside.
    if (std::fabs(d.z) <= kKRParallelTolerance) {
        if (near > 0.0f || far < 0.0f) return false;
    } else {
        const float inv = 1.0f / d.z;
        float z1 = near * inv, z2 = far * inv;
        if (z2 < z1) std::swap(z1, z2);
        // The quadratic also holds the mirrored cone above the apex; keep the part on this side.
        if (d.z > 0.0f && tmin < z1) {
            tmin = tmax;
            tmax = z2;
        } else if (d.z <= 0.0f && tmax > z2) {
            tmax = tmin;
            tmin = z1;
        }
        if (z1 > tmin) tmin = z1;
        if (z2 < tmax) tmax = z2;
    }
    return tmin < tmax;
}

bool KRClipSegmentToCone(float& tmin, float& tmax, float r, float h, const Vector3f& a, const Vector3f& b) {
    return KRClipLineToCone(tmin, tmax, r, h, a, b - a);
}

// Uses the same halved linear term as the cone. For r = 1, origin (-3, 0, 0) and direction (1, 0,
// 0), qb = -3, qc = 8 and the discriminant is 1, giving 2 and 4. A tangent line succeeds with tmin
// equal to tmax. As qa is positive here, the roots need no swap.
bool KRClipLineToSphere(float& tmin, float& tmax, float r, const Vector3f& o, const Vector3f& d) {
    const float qa = Vector3fDot(d, d);
    if (qa <= kKRParallelTolerance) return false;
    const float qb = Vector3fDot(d, o);
    const float qc = Vector3fDot(o, o) - r * r;
    const float disc = qb * qb - qc * qa;
    if (disc < 0.0f) return false;
    if (disc > 0.0f) {
        const float s = std::sqrt(disc);
        tmin = (-qb - s) * (1.0f / qa);
        tmax = (s - qb) * (1.0f / qa);
    } else {
        tmin = tmax = -(qb / qa);
    }
    return true;
}

bool KRClipSegmentToSphere(float& tmin, float& tmax, float r, const Vector3f& a, const Vector3f& b) {
    return KRClipLineToSphere(tmin, tmax, r, a, b - a);
}

// Removes from w its part along d; what remains is perpendicular to the line. Dividing by dd means
// d need not be of unit length.
float KRPointLineDistanceSquared(const Vector3f& p, const Vector3f& o, const Vector3f& d) {
    const Vector3f w = p - o;
    const float dd = Vector3fDot(d, d);
    if (dd == 0.0f) return Vector3fDot(w, w);
    const Vector3f off = w - d * (Vector3fDot(w, d) / dd);
    return Vector3fDot(off, off);
}

float KRPointRayDistanceSquared(const Vector3f& p, const Vector3f& o, const Vector3f& d) {
    const Vector3f w = p - o;
    // The point is behind or level with the origin, so the origin is nearest. A zero direction
    // also ends here.
    if (Vector3fDot(w, d) <= 0.0f) return Vector3fDot(w, w);
    return KRPointLineDistanceSquared(p, o, d);
}

// The nearest point is at s / dd along the segment, and comparing s with 0 and dd clamps it before
// any division. Coinciding ends give s = 0 and return at the first test, so the last step never
// divides by zero.
float KRPointSegmentDistanceSquared(const Vector3f& p, const Vector3f& a, const Vector3f& b) {
    const Vector3f d = b - a;
    const Vector3f w = p - a;
    const float s = Vector3fDot(w, d);
    if (s <= 0.0f) return Vector3fDot(w, w);
    const float dd = Vector3fDot(d, d);
    if (s >= dd) {
        const Vector3f e = w - d;
        return Vector3fDot(e, e);
    }
    const Vector3f off = w - d * (s / dd);
    return Vector3fDot(off, off);
}

bool KRAcceptLinearClip(eKRLinearKind kind, bool clipped, float tmin, float tmax) {
    switch (kind) {
    case eKRLinearKind::kLine: return clipped;
    // Only an interval wholly behind the origin is refused: -2 to 3 passes, since the ray starts
    // inside.
    case eKRLinearKind::kRay: return clipped && tmax >= 0.0f;
    case eKRLinearKind::kSegment: return clipped && tmin <= 1.0f && tmax >= 0.0f;
    }
    // Reached only if kind holds a value outside the enumeration.
    return false;
}

bool KRReportLinearClip(eKRLinearKind kind, float& t, bool clipped, float tmin, float tmax) {
    if (!KRAcceptLinearClip(kind, clipped, tmin, tmax)) return false;
    if (kind == eKRLinearKind::kLine) {
        // A line has no start, so the reported t may be negative.
        t = tmin;
        return true;
    }
    if (kind == eKRLinearKind::kSegment && tmin < 0.0f && tmax > 1.0f) return false;  // both ends inside
    // A start inside the shape reports the exit: -0.5 to 0.4 gives 0.4, while 0.3 to 0.8 gives the
    // entry, 0.3.
    t = tmin >= 0.0f ? tmin : tmax;
    return true;
}

// A segment's second vector is a point and moves with the centre; a direction is unaffected by a
// shift.
sKRLinearData KRLinearMinusCentre(eKRLinearKind kind, const sKRLinearData& data, const Vector3f& centre) {
    if (kind == eKRLinearKind::kSegment) return {data.first - centre, data.second - centre};
    return {data.first - centre, data.second};
}

// A rigid move keeps proportions along the line, so a t found in the local frame marks the same
// point on the original data. The copy is needed because these calls change their argument in
// place.
sKRLinearData KRLinearIntoRigid(eKRLinearKind kind, const sKRLinearData& data, const cKRRigidTransform& place) {
    sKRLinearData out = data;
    place.InverseTransformPoint(out.first);
    if (kind == eKRLinearKind::kSegment) place.InverseTransformPoint(out.second);
    else place.InverseRotateVector(out.second);
    return out;
}

sKRLinearData KRLinearIntoTransform(eKRLinearKind kind, const sKRLinearData& data, const cKRTransform& place) {
    sKRLinearData out;
    place.InverseTransformPoint(out.first, data.first);
    // Moving a segment's end as a vector would lose the translation; moving a direction as a point
    // would wrongly add it.
    if (kind == eKRLinearKind::kSegment) place.InverseTransformPoint(out.second, data.second);
    else place.InverseTransformVector(out.second, data.second);
    return out;
}

bool KRIntersectLinearBox(eKRLinearKind kind, const sKRLinearData& local, const Vector3f& halfExtents) {
    // The clip can fail before writing either bound, and both are still passed on, so they start
    // at a defined value.
    float tmin = 0.0f, tmax = 0.0f;
    const bool clipped = KRClipLineToBox(tmin, tmax, halfExtents, local.first, KRLinearDirection(kind, local));
    return KRAcceptLinearClip(kind, clipped, tmin, tmax);
}

bool KRHitLinearBox(eKRLinearKind kind, float& t, const sKRLinearData& local, const Vector3f& halfExtents) {
    float tmin = 0.0f, tmax = 0.0f;
    const bool clipped = KRClipLineToBox(tmin, tmax, halfExtents, local.first, KRLinearDirection(kind, local));
    return KRReportLinearClip(kind, t, clipped, tmin, tmax);
}

// The radius is that of the base at z = -halfHeight, and the full height is twice halfHeight.
bool KRIntersectLinearCone(eKRLinearKind kind, const sKRLinearData& local, float radius, float halfHeight) {
    float tmin = 0.0f, tmax = 0.0f;
    const bool clipped =
        KRClipLineToCone(tmin, tmax, radius, halfHeight, local.first, KRLinearDirection(kind, local));
    return KRAcceptLinearClip(kind, clipped, tmin, tmax);
}

bool KRHitLinearCone(eKRLinearKind kind, float& t, const sKRLinearData& local, float radius, float halfHeight) {
    float tmin = 0.0f, tmax = 0.0f;
    const bool clipped =
        KRClipLineToCone(tmin, tmax, radius, halfHeight, local.first, KRLinearDirection(kind, local));
    return KRReportLinearClip(kind, t, clipped, tmin, tmax);
}

// Measuring distance makes a zero direction a plain point-in-sphere test, where KRHitLinearSphere,
// which clips, reports no hit. A segment wholly inside also counts here but not there.
bool KRIntersectLinearSphere(eKRLinearKind kind, const sKRLinearData& local, float radius) {
    const Vector3f centre{};
    float d2 = 0.0f;
    switch (kind) {
    case eKRLinearKind::kLine: d2 = KRPointLineDistanceSquared(centre, local.first, local.second); break;
    case eKRLinearKind::kRay: d2 = KRPointRayDistanceSquared(centre, local.first, local.second); break;
    case eKRLinearKind::kSegment: d2 = KRPointSegmentDistanceSquared(centre, local.first, local.second); break;
    }
    return d2 <= radius * radius;
}

bool KRHitLinearSphere(eKRLinearKind kind, float& t, const sKRLinearData& local, float radius) {
    float tmin = 0.0f, tmax = 0.0f;
    const bool clipped = KRClipLineToSphere(tmin, tmax, radius, local.first, KRLinearDirection(kind, local));
    return KRReportLinearClip(kind, t, clipped, tmin, tmax);
}
