#pragma once
#include "math/KRTransform.h"
#include "math/KRTriangleMesh.h"
#include "math/Vector3f.h"

// The pair tests with a whole triangle mesh on one side: mesh against mesh and mesh against
// an oriented box. Node pairs are pruned on the six face axes; leaves decide with the exact
// triangle tests. A mesh without a tree (no triangles) overlaps nothing. The walks keep
// their own stacks, so the depth of a tree does not matter.

// The state of one query, built on the stack: A's frame mapped into B's (or the box's).
struct sKRTreeQueryContext {
    const cKRTriangleMesh* meshA = nullptr;
    const cKRTriangleMesh* meshB = nullptr;
    const Vector3f* boxHalfExtents = nullptr;
    cKRTransform t;         // A's local frame into B's: T_A, then inverse(T_B)
    cKRTransform tInverse;  // the way back
    float absM[9] = {};     // |M_ij| + tolerance of t's matrix
    float absMinv[9] = {};  // the same of tInverse's matrix
};

// Some triangle of A (placed by placeA) overlaps some triangle of B (placed by placeB).
bool KRTestTreeTree(const cKRTriangleMesh& a, const cKRTransform& placeA, const cKRTriangleMesh& b,
                    const cKRTransform& placeB);
// Some triangle of A overlaps the box of these half extents centred and oriented by placeBox.
bool KRTestTreeBox(const cKRTriangleMesh& a, const cKRTransform& placeA, const Vector3f& boxHalfExtents,
                   const cKRTransform& placeBox);
// The walks below a node pair and below a node of A; the context must be set up.
bool KRTestTreeNodePair(const sKRTreeQueryContext& context, int32_t nodeA, int32_t nodeB);
bool KRTestTreeNodeBox(const sKRTreeQueryContext& context, int32_t nodeA);
