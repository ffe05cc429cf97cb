#pragma once
#include "math/Vector3f.h"

// Exact overlap tests of triangles, used at the leaves of the tree tests. Each triangle is
// three corners. Touching counts as overlap.

// Signed distances of at most this size count as lying in the plane.
inline constexpr float kKRPlaneDistanceTolerance = 1.1920929e-10f;

// Interval overlap on the line where the two planes meet, without divisions; coplanar pairs
// (including degenerate triangles, whose zero normal puts every distance at zero) go to
// KRTestCoplanarTriangles.
bool KRTestTriangleTriangle(const Vector3f p[3], const Vector3f q[3]);
// Two triangles in one plane: an edge crossing, or one's first corner inside the other.
bool KRTestCoplanarTriangles(const Vector3f p[3], const Vector3f q[3]);
// The point strictly inside the triangle projected onto axes i0 and i1.
bool KRIsPointInTriangle2D(const Vector3f& point, const Vector3f t[3], int i0, int i1);
// Triangle against the box of half extents h about the origin: the nine edge-cross axes,
// the box axes, then the triangle's plane.
bool KRTestTriangleBox(const Vector3f t[3], const Vector3f& h);
