#pragma once
#include "math/KRRigidTransform.h"
#include "math/KRTransform.h"
#include "math/Vector3f.h"

// Tests along a line: infinite lines, rays and segments against boxes, cones and spheres in
// the shape's canonical frame. Each shape kind has one clip routine; a pair test moves the
// line into the shape's frame, clips, and applies its class's acceptance rule.

// Direction components at most this size count as parallel to a slab; also the smallest
// quadratic term the cone and sphere clips divide by.
inline constexpr float kKRParallelTolerance = 1.1920929e-10f;

enum class eKRLinearKind { kLine, kRay, kSegment };

// The six floats of a linear volume: origin and direction (line, ray) or start and end
// (segment). The point at t is first + t·second, or first + t·(second - first).
struct sKRLinearData {
    Vector3f first;
    Vector3f second;
};
static_assert(sizeof(sKRLinearData) == 6 * sizeof(float));

// The direction of the data for its kind: second, or second - first for a segment.
Vector3f KRLinearDirection(eKRLinearKind kind, const sKRLinearData& data);

// Interval of o + t·d inside the box of half extents e about the origin; touching counts. A
// direction whose three components are within the tolerance of zero never intersects.
bool KRClipLineToBox(float& tmin, float& tmax, const Vector3f& e, const Vector3f& o, const Vector3f& d);
bool KRClipSegmentToBox(float& tmin, float& tmax, const Vector3f& e, const Vector3f& a, const Vector3f& b);
// Interval inside the cone of radius r and half height h (apex at +h on local z); only a
// strict crossing counts. A cone of no height, or a line whose quadratic term vanishes (a
// zero direction, or a line parallel to the cone's side), never intersects.
bool KRClipLineToCone(float& tmin, float& tmax, float r, float h, const Vector3f& o, const Vector3f& d);
bool KRClipSegmentToCone(float& tmin, float& tmax, float r, float h, const Vector3f& a, const Vector3f& b);
// Interval inside the sphere of radius r about the origin; a zero direction never intersects.
bool KRClipLineToSphere(float& tmin, float& tmax, float r, const Vector3f& o, const Vector3f& d);
bool KRClipSegmentToSphere(float& tmin, float& tmax, float r, const Vector3f& a, const Vector3f& b);
// Squared distances from p; a zero direction leaves the distance to the origin point.
float KRPointLineDistanceSquared(const Vector3f& p, const Vector3f& o, const Vector3f& d);
float KRPointRayDistanceSquared(const Vector3f& p, const Vector3f& o, const Vector3f& d);
float KRPointSegmentDistanceSquared(const Vector3f& p, const Vector3f& a, const Vector3f& b);

// The class's acceptance of a clip: line, the clip; ray, and tmax >= 0; segment, and
// tmin <= 1 too.
bool KRAcceptLinearClip(eKRLinearKind kind, bool clipped, float tmin, float tmax);
// The reporting rule: as above, and a segment with both ends inside reports no hit; t is the
// first crossing (tmin for a line; else tmin when >= 0, otherwise tmax). t is written only
// on a hit.
bool KRReportLinearClip(eKRLinearKind kind, float& t, bool clipped, float tmin, float tmax);

// The data moved into a shape's frame: by minus a centre, by a rigid transform's inverse, by
// a transform's inverse. Points move as points, a direction as a vector.
sKRLinearData KRLinearMinusCentre(eKRLinearKind kind, const sKRLinearData& data, const Vector3f& centre);
sKRLinearData KRLinearIntoRigid(eKRLinearKind kind, const sKRLinearData& data, const cKRRigidTransform& place);
sKRLinearData KRLinearIntoTransform(eKRLinearKind kind, const sKRLinearData& data, const cKRTransform& place);

// The pair-test cores on data already in the shape's frame.
bool KRIntersectLinearBox(eKRLinearKind kind, const sKRLinearData& local, const Vector3f& halfExtents);
bool KRHitLinearBox(eKRLinearKind kind, float& t, const sKRLinearData& local, const Vector3f& halfExtents);
bool KRIntersectLinearCone(eKRLinearKind kind, const sKRLinearData& local, float radius, float halfHeight);
bool KRHitLinearCone(eKRLinearKind kind, float& t, const sKRLinearData& local, float radius, float halfHeight);
// Yes/no by the squared distance from the centre (the local origin); reporting by the clip.
bool KRIntersectLinearSphere(eKRLinearKind kind, const sKRLinearData& local, float radius);
bool KRHitLinearSphere(eKRLinearKind kind, float& t, const sKRLinearData& local, float radius);
