#pragma once
#include "math/KRLinearTests.h"
#include "math/KRTriangleMesh.h"

// Lines, rays and segments against a triangle mesh's box tree: the yes/no tests stop at the
// first triangle hit, the reporting tests find the nearest. Triangles are two-sided; edges
// and corners count. The walks keep their own stacks.

// The determinant below which a line counts as lying in the triangle's plane.
inline constexpr float kKRTriangleDeterminantTolerance = 1.1920929e-10f;

// Möller-Trumbore with e1 = v1 - v0, e2 = v2 - v0, s = origin - v0, d = direction: whether
// the line crosses the triangle, and where.
bool KRLineTriangleParameter(float& t, const Vector3f& e1, const Vector3f& e2, const Vector3f& s, const Vector3f& d);
bool KRHitLineTriangle(float& t, const Vector3f triangle[3], const Vector3f& origin, const Vector3f& direction);
// The triangle test of the class: any t (line), t >= 0 (ray), 0 <= t <= 1 (segment).
bool KRIntersectLinearTriangle(eKRLinearKind kind, const Vector3f triangle[3], const sKRLinearData& data);
bool KRIntersectLineTriangle(const Vector3f triangle[3], const sKRLinearData& line);
bool KRIntersectRayTriangle(const Vector3f triangle[3], const sKRLinearData& ray);
bool KRIntersectSegmentTriangle(const Vector3f triangle[3], const sKRLinearData& segment);

// 2 when the line o + t·d meets the box {half extents, centre}, else 0; writes the interval.
int32_t KRClipLineToNodeBox(float& tmin, float& tmax, const sKRBoxTreeNode& box, const Vector3f& o, const Vector3f& d);

// First-hit walk from a node; false for a mesh without a tree.
bool KRIntersectLinearTree(eKRLinearKind kind, int32_t node, const cKRTriangleMesh& mesh, const sKRLinearData& data);
bool KRIntersectLineTree(int32_t node, const cKRTriangleMesh& mesh, const sKRLinearData& line);
bool KRIntersectRayTree(int32_t node, const cKRTriangleMesh& mesh, const sKRLinearData& ray);
bool KRIntersectSegmentTree(int32_t node, const cKRTriangleMesh& mesh, const sKRLinearData& segment);
// The smallest hit t in [lower, best] below the node (whose own box the caller tested),
// lowering best; true when one was found. Independent of the order of the tree's leaves.
bool KRFindNearestHitInTree(float& best, float lower, int32_t node, const cKRTriangleMesh& mesh, const Vector3f& origin,
                            const Vector3f& direction);

// The pair tests, plain (data in the mesh's frame) and with T (the mesh placed by T).
bool KRIntersectLinearMesh(eKRLinearKind kind, const cKRTriangleMesh& mesh, const sKRLinearData& data);
bool KRIntersectLinearMesh(eKRLinearKind kind, const cKRTriangleMesh& mesh, const cKRTransform& place,
                           const sKRLinearData& data);
// Reporting: after the root box passes, t starts at FLT_MAX (line, ray) or 1 (segment) and
// keeps it when no triangle is hit.
bool KRHitLinearMesh(eKRLinearKind kind, float& t, const cKRTriangleMesh& mesh, const sKRLinearData& data);
bool KRHitLinearMesh(eKRLinearKind kind, float& t, const cKRTriangleMesh& mesh, const cKRTransform& place,
                     const sKRLinearData& data);
