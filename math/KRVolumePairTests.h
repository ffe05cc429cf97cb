#pragma once
#include "math/KRLinearTests.h"
#include "math/KRTransform.h"
#include "math/KRTriangleMesh.h"
#include "math/KRVolumeData.h"

// The tests the volumes' slots reach, on data blocks and transforms: one place for the
// kind-pair table and for the linear tests of each shape form.

enum class eKRShapeKind { kTree, kCone, kSphere, kBox };

// A shape in its own frame: the mesh, the cone's {radius, half height}, the sphere's radius
// or the box's half extents.
struct sKRShapeRef {
    eKRShapeKind kind;
    const void* shape;
};

// The placement of a centred shape under P: {P.flags | translated, P's matrix, P(centre)};
// with no P, the translation to the centre.
cKRTransform KRCentredWorld(const Vector3f& centre, const cKRTransform* p);
// The placement of an oriented shape: its rigid transform, then P when given.
cKRTransform KRRigidWorld(const cKRRigidTransform& place, const cKRTransform* p);

// The pair table: tree-tree, tree-box, sphere-sphere, sphere-box, box-box; anything with a
// cone, and a tree with a sphere, answer false.
bool KRTestShapePair(const sKRShapeRef& a, const cKRTransform& worldA, const sKRShapeRef& b,
                     const cKRTransform& worldB);

// Linear tests; t null for the yes/no form, else the reporting form.
bool KRLinearAgainstAxisBox(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRAxisBoxData& box);
bool KRLinearAgainstOrientedBox(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKROrientedBoxData& box);
bool KRLinearAgainstAxisCone(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRAxisConeData& cone);
bool KRLinearAgainstOrientedCone(eKRLinearKind kind, float* t, const sKRLinearData& line,
                                 const sKROrientedConeData& cone);
bool KRLinearAgainstSphere(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRSphereData& sphere);
bool KRLinearAgainstBox(eKRLinearKind kind, float* t, const sKRLinearData& line, const Vector3f& halfExtents,
                        const cKRTransform& place);
bool KRLinearAgainstCone(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRConeShape& cone,
                         const cKRTransform& place);
bool KRLinearAgainstSphere(eKRLinearKind kind, float* t, const sKRLinearData& line, float radius,
                           const cKRTransform& place);
// The mesh placed by place, or in its own frame when place is null.
bool KRLinearAgainstMesh(eKRLinearKind kind, float* t, const sKRLinearData& line, const cKRTriangleMesh& mesh,
                         const cKRTransform* place);
