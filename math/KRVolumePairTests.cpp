/*
 * Answers whether two placed shapes overlap and whether a linear piece meets a placed shape. The
 * pair test picks a routine by the two kinds and gives it each shape's own-frame data with its
 * world transform, which KRCentredWorld and KRRigidWorld can build. The linear tests work the
 * other way round: they carry the line into the shape's frame, so that the routine behind them
 * sees a shape centred on the origin or a mesh in its own coordinates.
 */
#include "math/KRVolumePairTests.h"

#include "math/KRBoxTests.h"
#include "math/KRLinearTreeTests.h"
#include "math/KRTreeTests.h"

namespace {

// The kind tag alone says what the untyped pointer refers to, so these three accessors may be
// called only after kind has been matched: a mesh for kTree, one float for kSphere, a Vector3f for
// kBox.
const cKRTriangleMesh& Mesh(const sKRShapeRef& s) { return *static_cast<const cKRTriangleMesh*>(s.shape); }
float Radius(const sKRShapeRef& s) { return *static_cast<const float*>(s.shape); }
const Vector3f& HalfExtents(const sKRShapeRef& s) { return *static_cast<const Vector3f*>(s.shape); }

// Squared lengths are compared, which saves a root, and touching counts as overlap. Radii 1 and 2
// at scales 2 and 1 reach 4; centres 4 apart give 16 <= 16, so true.
bool SphereSphere(float r1, const cKRTransform& w1, float r2, const cKRTransform& w2) {
    const Vector3f d = w1.translation - w2.translation;
    const float reach = w1.GetScale() * r1 + w2.GetScale() * r2;
    return Vector3fDot(d, d) <= reach * reach;
}

bool SphereBox(float r, const cKRTransform& sphere, const Vector3f& e, const cKRTransform& box) {
    Vector3f local;
    box.InverseTransformPoint(local, sphere.translation);
    // The distance comes out in the box's unscaled units, so the box's scale is applied squared
    // before comparing. With half extents 1, scale 2 and a local centre at x = 3, d2 is 4 and the
    // left side 16: a sphere of world radius 4 just touches.
    const float d2 = KRPointBoxDistanceSquared(e, local);
    const float sb = box.GetScale(), ss = sphere.GetScale() * r;
    return sb * sb * d2 <= ss * ss;
}

// In this helper and the next two, t is dereferenced only in the reporting form, and the line must
// already be in the shape's frame.
bool Box(eKRLinearKind kind, float* t, const sKRLinearData& local, const Vector3f& e) {
    return t ? KRHitLinearBox(kind, *t, local, e) : KRIntersectLinearBox(kind, local, e);
}
bool Cone(eKRLinearKind kind, float* t, const sKRLinearData& local, const sKRConeShape& c) {
    return t ? KRHitLinearCone(kind, *t, local, c.radius, c.halfHeight)
             : KRIntersectLinearCone(kind, local, c.radius, c.halfHeight);
}
bool Sphere(eKRLinearKind kind, float* t, const sKRLinearData& local, float r) {
    return t ? KRHitLinearSphere(kind, *t, local, r) : KRIntersectLinearSphere(kind, local, r);
}

}  // namespace

cKRTransform KRCentredWorld(const Vector3f& centre, const cKRTransform* p) {
    if (!p) return {cKRTransform::kTranslated, Matrix3f::Identity(), centre};
    // Built from P at once: asked twice for every pair a query tests.
    cKRTransform world{cKRTransform::kTranslated | p->flags, p->matrix, {}};
    // A centred shape has no rotation of its own, so P's matrix serves unchanged and only the
    // centre is mapped. The translated flag is needed even when P merely rotates, since that still
    // moves an off-origin centre.
    p->TransformPoint(world.translation, centre);
    return world;
}

cKRTransform KRRigidWorld(const cKRRigidTransform& place, const cKRTransform* p) {
    cKRTransform world;
    world.flags = cKRTransform::kTranslated;
    world.translation = place.translation;
    world.SetRotation(place.rotation);
    // P is composed last because it acts on the already placed shape.
    if (p) world.Compose(*p);
    return world;
}

bool KRTestShapePair(const sKRShapeRef& a, const cKRTransform& worldA, const sKRShapeRef& b,
                     const cKRTransform& worldB) {
    using K = eKRShapeKind;
    switch (a.kind) {
    case K::kTree:
        if (b.kind == K::kTree) return KRTestTreeTree(Mesh(a), worldA, Mesh(b), worldB);
        if (b.kind == K::kBox) return KRTestTreeBox(Mesh(a), worldA, HalfExtents(b), worldB);
        return false;
    case K::kSphere:
        if (b.kind == K::kSphere) return SphereSphere(Radius(a), worldA, Radius(b), worldB);
        if (b.kind == K::kBox) return SphereBox(Radius(a), worldA, HalfExtents(b), worldB);
        return false;
    case K::kBox:
        // Overlap does not depend on the order of the shapes, so the arguments swap, each with its
        // own transform, to suit routines that take the tree or sphere first.
        if (b.kind == K::kTree) return KRTestTreeBox(Mesh(b), worldB, HalfExtents(a), worldA);
        if (b.kind == K::kSphere) return SphereBox(Radius(b), worldB, HalfExtents(a), worldA);
        if (b.kind == K::kBox) return KRTestBoxBox(HalfExtents(a), worldA, HalfExtents(b), worldB);
        return false;
    case K::kCone: return false;
    }
    // Reached only by a kind value outside the enumerators, as each case above returns.
    return false;
}

// An axis-aligned box differs from its own frame by a shift alone, so no rotation is spent on the
// line.
bool KRLinearAgainstAxisBox(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRAxisBoxData& box) {
    return Box(kind, t, KRLinearMinusCentre(kind, line, box.centre), box.halfExtents);
}

bool KRLinearAgainstOrientedBox(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKROrientedBoxData& box) {
    return Box(kind, t, KRLinearIntoRigid(kind, line, box.place), box.halfExtents);
}

bool KRLinearAgainstAxisCone(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRAxisConeData& cone) {
    return Cone(kind, t, KRLinearMinusCentre(kind, line, cone.centre), cone.shape);
}

bool KRLinearAgainstOrientedCone(eKRLinearKind kind, float* t, const sKRLinearData& line,
                                 const sKROrientedConeData& cone) {
    return Cone(kind, t, KRLinearIntoRigid(kind, line, cone.place), cone.shape);
}

bool KRLinearAgainstSphere(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRSphereData& sphere) {
    return Sphere(kind, t, KRLinearMinusCentre(kind, line, sphere.centre), sphere.radius);
}

// The half extents go in unscaled; whatever place does to the box is accounted for by converting
// the line.
bool KRLinearAgainstBox(eKRLinearKind kind, float* t, const sKRLinearData& line, const Vector3f& halfExtents,
                        const cKRTransform& place) {
    return Box(kind, t, KRLinearIntoTransform(kind, line, place), halfExtents);
}

bool KRLinearAgainstCone(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRConeShape& cone,
                         const cKRTransform& place) {
    return Cone(kind, t, KRLinearIntoTransform(kind, line, place), cone);
}

bool KRLinearAgainstSphere(eKRLinearKind kind, float* t, const sKRLinearData& line, float radius,
                           const cKRTransform& place) {
    return Sphere(kind, t, KRLinearIntoTransform(kind, line, place), radius);
}

bool KRLinearAgainstMesh(eKRLinearKind kind, float* t, const sKRLinearData& line, const cKRTriangleMesh& mesh,
                         const cKRTransform* place) {
    // With no placement the line is already in the mesh's frame and is used as it stands.
    const sKRLinearData local = place ? KRLinearIntoTransform(kind, line, *place) : line;
    return t ? KRHitLinearMesh(kind, *t, mesh, local) : KRIntersectLinearMesh(kind, mesh, local);
}
