#pragma once
#include "math/KRBoundingBox.h"
#include "math/Matrix3f.h"
#include "math/Planef.h"
#include "math/Vector3f.h"

struct cKRTransform;

// Small geometric routines shared by the volumes, the frustum and the tree builder. Boxes
// are half extents (each >= 0) about a centre. Plain data in, no state, no allocation; they
// assume finite input.

// Added to every absolute rotation entry of the separating-axis test (FLT_EPSILON), so
// nearly parallel edges do not produce a false separating cross axis.
inline constexpr float kKRSeparatingAxisTolerance = 1.1920929e-07f;

// Separating-axis test of two oriented boxes: A (half extents a) placed in B's frame by
// the rotation r (column j = A's axis j in B's frame) and the centre offset t (A's centre
// minus B's, in B's frame). True when no axis separates them (overlap or touch).
bool KRTestBoxBoxSeparatingAxes(const Vector3f& a, const Vector3f& b, const Matrix3f& r, const Vector3f& t);

// The same for two boxes centred at their transforms' origins; scaled transforms scale the
// half extents and are reduced to rotations first.
bool KRTestBoxBox(const Vector3f& halfA, const cKRTransform& placeA, const Vector3f& halfB, const cKRTransform& placeB);

// -1 when the box lies wholly on the plane's negative side, +1 wholly on its positive side,
// 0 otherwise (touching included).
int KRClassifyBoxAgainstPlane(const Planef& plane, const Vector3f& halfExtents, const Vector3f& centre);
// The same for a box centred at the transform's origin and oriented by its matrix.
int KRClassifyTransformedBoxAgainstPlane(const Planef& plane, const Vector3f& halfExtents, const cKRTransform& place);

// Squared distance from p to the box of these half extents about the origin; 0 inside.
float KRPointBoxDistanceSquared(const Vector3f& halfExtents, const Vector3f& p);

// The component-wise minimum and maximum of the three corners.
cKRBoundingBox KRGetTriangleBounds(const Vector3f& a, const Vector3f& b, const Vector3f& c);
