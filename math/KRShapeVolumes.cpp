/*
 * Answers overlap, line, bounding-box and support-point queries for spheres, boxes, cones and
 * triangle meshes. An overlap query reduces the receiver to a bare local shape plus a world
 * transform, does the same for the other side and hands the pair to KRTestShapePair. When the
 * other side is known just as an interface, SendTo turns the call round: the receiver passes its
 * own shape to the other volume's typed slot, which then runs the pair test. Line queries go to
 * the KRLinearAgainst functions, or to the line volume itself when its kind is unknown. Transforms
 * are rebuilt from the data block on each call, so nothing has to be refreshed after the block
 * changes.
 */
#include "math/KRShapeVolumes.h"

#include "math/IKRLinearVolume.h"

#include <cmath>

namespace {

// Compared with a length, not a squared length. It keeps KRSphereSupport from dividing by a zero
// or nearly zero direction.
constexpr float kSupportTolerance = 1.1920929e-10f;
// The square of kSupportTolerance, because KRConeSupport compares it with a squared length:
// 1.1920929e-10 squared is about 1.421e-20. Change the two together.
constexpr float kConeAxisTolerance = 1.4210856e-20f;

// The other side as a shape volume (a reference is held only while asked).
cIKRShapeVolume* AsShape(cIKRIntersectionVolume* other) {
    cIKRShapeVolume* shape = nullptr;
    if (!other || !other->QueryInterface(cIKRShapeVolume::kIID, reinterpret_cast<void**>(&shape))) return nullptr;
    // Giving the reference back at once leaves the result borrowed from other, so the caller must
    // keep its own hold on other until the query ends.
    shape->Release();
    return shape;
}

// Works like AsShape, with the same borrowed result. Null comes back both for a null argument and
// for a volume that has no linear interface, and the callers turn it into a false answer.
cIKRLinearVolume* AsLinear(cIKRIntersectionVolume* other) {
    cIKRLinearVolume* linear = nullptr;
    if (!other || !other->QueryInterface(cIKRLinearVolume::kIID, reinterpret_cast<void**>(&linear))) return nullptr;
    linear->Release();
    return linear;
}

// A box of half extents e under W: the corners for non-uniform or general matrices, else the
// translation ± the absolute matrix applied to e.
void BoxUnder(cKRBoundingBox& out, const Vector3f& e, const cKRTransform& w) {
    // The box is taken as centred on the local origin, so callers must already have folded the
    // shape's centre into w.translation.
    if (w.flags & (cKRTransform::kNonUniform | cKRTransform::kGeneral)) {
        out = {-e, e};
        out.Transform(w);
        return;
    }
    // Row i of the absolute matrix gives the furthest reach along world axis i. For a quarter turn
    // about z and e = (1, 2, 3), row 0 is (0, -1, 0), so h.x = 2; h.y becomes 1 and h.z stays 3.
    // This path reads just the matrix and translation, so a uniform scale must already be in the
    // matrix.
    const Matrix3f& m = w.matrix;
    Vector3f h;
    float* hp[3] = {&h.x, &h.y, &h.z};
    for (int i = 0; i < 3; ++i) {
        *hp[i] = std::fabs(m.At(i, 0)) * e.x + std::fabs(m.At(i, 1)) * e.y + std::fabs(m.At(i, 2)) * e.z;
    }
    out = {w.translation - h, w.translation + h};
}

void BoxUnderRigid(cKRBoundingBox& out, const Vector3f& e, const cKRRigidTransform& r) {
    cKRTransform w;
    // A rigid placement has no scale or shear, so the flags written here name neither kNonUniform
    // nor kGeneral, the two that would send BoxUnder to the corner path.
    w.flags = cKRTransform::kTranslated;
    w.translation = r.translation;
    w.SetRotation(r.rotation);
    BoxUnder(out, e, w);
}

// Placement for shapes that store a centre but no rotation of their own. A null r leaves the
// default rotation and the stored centre.
cKRRigidTransform CentredRigid(const Vector3f& centre, const cKRRigidTransform* r) {
    cKRRigidTransform out;
    out.translation = centre;
    if (r) {
        // The centre goes through the whole of r, while the orientation is simply r's. With centre
        // (1, 0, 0) and an r that turns x onto y and then moves by (5, 0, 0), the result sits at
        // (5, 1, 0) with r's rotation.
        r->TransformPoint(out.translation);
        out.rotation = r->rotation;
    }
    return out;
}

cKRRigidTransform OwnRigid(const cKRRigidTransform& place, const cKRRigidTransform* r) {
    cKRRigidTransform out = place;
    // The shape's own placement acts first and r second; swapping them would turn the shape about
    // the wrong point. Composing on a copy leaves the data block unchanged.
    if (r) out.Compose(*r);
    return out;
}

// Encloses the cone in its own frame, before any centre or rotation. The callers move or transform
// this box, so for a turned cone they get the box of a turned box, which can be larger than the
// cone needs.
void ConeLocalBox(cKRBoundingBox& out, const sKRConeShape& c) {
    out = {{-c.radius, -c.radius, -c.halfHeight}, {c.radius, c.radius, c.halfHeight}};
}

}  // namespace

// Scales d to length radius, so d need not be normalised. With radius 2 and d = (0, 3, 4) the
// length is 5, the factor 0.4 and the result (0, 1.2, 1.6).
Vector3f KRSphereSupport(float radius, const Vector3f& d) {
    const float length = Vector3fLength(d);
    if (length <= kSupportTolerance) return {radius, 0, 0};
    return d * (radius / length);
}

// Picks a corner by the sign of each component alone, so the length of d does not matter. With e =
// (1, 2, 3) and d = (-1, 0, 5) the result is (-1, 2, 3).
Vector3f KRBoxSupport(const Vector3f& e, const Vector3f& d) {
    return {d.x < 0 ? -e.x : e.x, d.y < 0 ? -e.y : e.y, d.z < 0 ? -e.z : e.z};
}

Vector3f KRConeSupport(const sKRConeShape& cone, const Vector3f& d) {
    const float r = cone.radius, h = cone.halfHeight, H = 2.0f * h;
    const float s2 = d.x * d.x + d.y * d.y;
    const float r2 = r * r;
    // The apex wins when H * d.z exceeds r times the sideways length of d; both sides are squared
    // here to avoid a root, which is why d.z > 0 must be tested first. With r = 3 and h = 2, d =
    // (1, 0, 1) gives 25 > 18 and so the apex (0, 0, 2), while d = (2, 0, 1) gives 25 against 45
    // and falls through to the rim.
    if (d.z > 0 && d.z * d.z * (r2 + H * H) > (d.z * d.z + s2) * r2) return {0, 0, h};
    // A direction along the axis has no sideways part to pick a rim point with, and dividing by s2
    // below would fail. Straight down, the whole base is equally far, so its centre is a valid
    // answer; a zero direction also ends here.
    if (s2 <= kConeAxisTolerance) return {0, 0, -h};
    // k stretches the sideways part of d to length r with a single root. For r = 3 and d = (2, 0,
    // 1), k is 1.5 and the rim point is (3, 0, -h).
    const float k = std::sqrt(r2 / s2);
    return {d.x * k, d.y * k, -h};
}

// ---- shared slot bodies ----

template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::QueryInterface(uint32_t iid, void** out) {
    // On failure *out is left as it was, so callers must go by the return value or set the pointer
    // to null beforehand.
    if (!out) return false;
    // True for the convex shapes and false for the triangle tree, whose interface has no support
    // points and which must therefore refuse that id.
    const bool primitive = std::is_base_of_v<cIKRPrimitiveVolume, I>;
    if (iid != cIKRUnknown::kIID && iid != cIKRIntersectionVolume::kIID && iid != cIKRShapeVolume::kIID &&
        iid != D::kCLSID && !(primitive && iid == cIKRPrimitiveVolume::kIID)) {
        return false;
    }
    if (iid == cIKRUnknown::kIID) *out = static_cast<cIKRUnknown*>(static_cast<cIKRIntersectionVolume*>(this));
    else if (iid == cIKRIntersectionVolume::kIID) *out = static_cast<cIKRIntersectionVolume*>(this);
    else *out = static_cast<I*>(this);
    this->AddRef();
    return true;
}

// Copies the data block into a new volume of the same class. The copy starts with a count of 0 and
// leaves with the one reference QueryInterface takes, which the caller owns.
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::Clone(uint32_t iid, void** out) {
    D* copy = new D;
    copy->mData = mData;
    if (copy->QueryInterface(iid, out)) return true;
    // Reached for an unsupported iid or a null out. No reference was taken on the copy, so it is
    // deleted directly instead of released.
    delete copy;
    return false;
}

// In this group of slots the other side arrives as a full data block with its own centre or
// placement. The matching volume class turns the block into shape and world transform through its
// static rules, so no second volume object is needed. The block pointer must not be null.
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectOrientedCone(const cKRTransform& p, const sKROrientedConeData* data) {
    return Against(&p, cKROrientedConeVolume::Shape(*data), cKROrientedConeVolume::World(*data, nullptr));
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectAxisCone(const cKRTransform& p, const sKRAxisConeData* data) {
    return Against(&p, cKRAxisConeVolume::Shape(*data), cKRAxisConeVolume::World(*data, nullptr));
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectSphere(const cKRTransform& p, const sKRSphereData* data) {
    return Against(&p, cKRSphereVolume::Shape(*data), cKRSphereVolume::World(*data, nullptr));
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectOrientedBox(const cKRTransform& p, const sKROrientedBoxData* data) {
    return Against(&p, cKROrientedBoxVolume::Shape(*data), cKROrientedBoxVolume::World(*data, nullptr));
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectAxisBox(const cKRTransform& p, const sKRAxisBoxData* data) {
    return Against(&p, cKRAxisBoxVolume::Shape(*data), cKRAxisBoxVolume::World(*data, nullptr));
}

// Second half of the double dispatch: the kind of this volume selects the slot, and the class of
// other supplies the other half of the pair. p places other and may be null; world is this
// volume's finished transform and is passed on as the q of that slot. The roles swap, so other
// becomes the first shape of the pair.
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::SendTo(cIKRShapeVolume* other, const cKRTransform* p, const cKRTransform& world) const {
    // self.shape is an untyped pointer into mData. The casts below must match what each class
    // returns from Shape for its kind, or the slot would read the wrong fields.
    const sKRShapeRef self = D::Shape(mData);
    switch (self.kind) {
    case eKRShapeKind::kTree: {
        const auto* mesh = static_cast<const cKRTriangleMesh*>(self.shape);
        return p ? other->IntersectTriangleTree(*p, mesh, world) : other->IntersectTriangleTree(mesh, world);
    }
    case eKRShapeKind::kCone: {
        const auto* cone = static_cast<const sKRConeShape*>(self.shape);
        return p ? other->IntersectCone(*p, cone, world) : other->IntersectCone(cone, world);
    }
    case eKRShapeKind::kSphere: {
        const auto* radius = static_cast<const float*>(self.shape);
        return p ? other->IntersectSphere(*p, radius, world) : other->IntersectSphere(radius, world);
    }
    case eKRShapeKind::kBox: {
        const auto* e = static_cast<const Vector3f*>(self.shape);
        return p ? other->IntersectBox(*p, e, world) : other->IntersectBox(e, world);
    }
    }
    // Reached just for a kind without a case above, which then counts as no overlap.
    return false;
}

template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::Intersect(const cKRTransform& p, cIKRIntersectionVolume* other) {
    cIKRShapeVolume* shape = AsShape(other);
    if (!shape) return false;
    return SendTo(shape, nullptr, World(D::kKind == eKRShapeKind::kTree ? &p : nullptr));
}

// The slots that take q without p leave the receiver at its own placement, which is what the null
// first argument means. q is the complete world transform of the bare shape.
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectTriangleTree(const cKRTriangleMesh* data, const cKRTransform& q) {
    return Against(nullptr, {eKRShapeKind::kTree, data}, q);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectCone(const sKRConeShape* data, const cKRTransform& q) {
    return Against(nullptr, {eKRShapeKind::kCone, data}, q);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectSphere(const float* radius, const cKRTransform& q) {
    return Against(nullptr, {eKRShapeKind::kSphere, radius}, q);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectBox(const Vector3f* halfExtents, const cKRTransform& q) {
    return Against(nullptr, {eKRShapeKind::kBox, halfExtents}, q);
}

// q belongs to other, so it becomes the p of the slot SendTo calls. This volume stays at its own
// placement. A null other, or one that is not a shape volume, gives false.
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::Intersect(cIKRIntersectionVolume* other, const cKRTransform& q) {
    cIKRShapeVolume* shape = AsShape(other);
    if (!shape) return false;
    return SendTo(shape, &q, World(nullptr));
}

template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectTriangleTree(const cKRTransform& p, const cKRTriangleMesh* data,
                                                        const cKRTransform& q) {
    return Against(&p, {eKRShapeKind::kTree, data}, q);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectCone(const cKRTransform& p, const sKRConeShape* data, const cKRTransform& q) {
    return Against(&p, {eKRShapeKind::kCone, data}, q);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectSphere(const cKRTransform& p, const float* radius, const cKRTransform& q) {
    return Against(&p, {eKRShapeKind::kSphere, radius}, q);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectBox(const cKRTransform& p, const Vector3f* halfExtents,
                                               const cKRTransform& q) {
    return Against(&p, {eKRShapeKind::kBox, halfExtents}, q);
}

// Both sides move: q goes along as the placement of other, while p is already worked into this
// volume's world transform.
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::Intersect(const cKRTransform& p, cIKRIntersectionVolume* other,
                                            const cKRTransform& q) {
    cIKRShapeVolume* shape = AsShape(other);
    if (!shape) return false;
    return SendTo(shape, &q, World(&p));
}

// The Intersect forms pass a null t because they want a yes or no without a hit parameter. The Hit
// forms further down share the same path with the caller's t.
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectSegment(const cKRTransform& p, const sKRLinearData* data) {
    return Linear(eKRLinearKind::kSegment, nullptr, &p, data);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectRay(const cKRTransform& p, const sKRLinearData* data) {
    return Linear(eKRLinearKind::kRay, nullptr, &p, data);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectLine(const cKRTransform& p, const sKRLinearData* data) {
    return Linear(eKRLinearKind::kLine, nullptr, &p, data);
}
// The line's kind is hidden behind the interface, so the line volume is asked to run the test on
// this shape. A volume that is not linear gives false.
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectLinear(const cKRTransform& p, cIKRIntersectionVolume* linear) {
    cIKRLinearVolume* l = AsLinear(linear);
    return l && l->Intersect(this, p);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectSegment(const sKRLinearData* data) {
    return Linear(eKRLinearKind::kSegment, nullptr, nullptr, data);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectRay(const sKRLinearData* data) {
    return Linear(eKRLinearKind::kRay, nullptr, nullptr, data);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectLine(const sKRLinearData* data) {
    return Linear(eKRLinearKind::kLine, nullptr, nullptr, data);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::IntersectLinear(cIKRIntersectionVolume* linear) {
    cIKRLinearVolume* l = AsLinear(linear);
    return l && l->Intersect(this);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::HitSegment(float* t, const cKRTransform& p, const sKRLinearData* data) {
    return Linear(eKRLinearKind::kSegment, t, &p, data);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::HitRay(float* t, const cKRTransform& p, const sKRLinearData* data) {
    return Linear(eKRLinearKind::kRay, t, &p, data);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::HitLine(float* t, const cKRTransform& p, const sKRLinearData* data) {
    return Linear(eKRLinearKind::kLine, t, &p, data);
}
// When linear is null or not a line volume, this returns false without writing *t, so read t only
// after a true result.
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::Hit(float* t, const cKRTransform& p, cIKRIntersectionVolume* linear) {
    cIKRLinearVolume* l = AsLinear(linear);
    return l && l->Hit(t, this, p);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::HitSegment(float* t, const sKRLinearData* data) {
    return Linear(eKRLinearKind::kSegment, t, nullptr, data);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::HitRay(float* t, const sKRLinearData* data) {
    return Linear(eKRLinearKind::kRay, t, nullptr, data);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::HitLine(float* t, const sKRLinearData* data) {
    return Linear(eKRLinearKind::kLine, t, nullptr, data);
}
template <class D, class I, class Data>
bool cKRShapeVolumeT<D, I, Data>::Hit(float* t, cIKRIntersectionVolume* linear) {
    cIKRLinearVolume* l = AsLinear(linear);
    return l && l->Hit(t, this);
}

// Support point under a full transform, scale included: bring the direction into the shape's
// frame, ask the local rule, then carry the point out to the world.
template <class D, class Data>
void cKRPrimitiveVolumeT<D, Data>::GetSupportPoint(Vector3f& out, const cKRTransform& t, const Vector3f& direction) {
    const cKRTransform w = D::World(this->mData, &t);
    Vector3f local;
    // The transpose is needed, not the inverse, since d dot (M x) equals (M^T d) dot x. For a unit
    // sphere stretched by 2 along x and d = (1, 1, 0), the local direction is (2, 1, 0) and the
    // point comes out near (1.79, 0.45), reaching 2.24 along d; using d unchanged would reach just
    // 2.12.
    w.TransposeTransformVector(local, direction);
    w.TransformPoint(out, D::LocalSupport(this->mData, local));
}

// For a pure rotation the inverse equals the transpose, so this follows the same rule as the full
// transform at less cost.
template <class D, class Data>
void cKRPrimitiveVolumeT<D, Data>::GetSupportPoint(Vector3f& out, const cKRRigidTransform& r, const Vector3f& direction) {
    const cKRRigidTransform c = D::Rigid(this->mData, &r);
    Vector3f local = direction;
    c.InverseRotateVector(local);
    out = D::LocalSupport(this->mData, local);
    c.TransformPoint(out);
}

template <class D, class Data>
void cKRPrimitiveVolumeT<D, Data>::GetSupportPoint(Vector3f& out, const Vector3f& direction) {
    const cKRRigidTransform c = D::Rigid(this->mData, nullptr);
    Vector3f local = direction;
    c.InverseRotateVector(local);
    out = D::LocalSupport(this->mData, local);
    c.TransformPoint(out);
}

// The member bodies live in this file, so other files can link to them only through these explicit
// instantiations. A new shape class needs its own line here.
template class cKRShapeVolumeT<cKRSphereVolume, cIKRPrimitiveVolume, sKRSphereData>;
template class cKRShapeVolumeT<cKRAxisBoxVolume, cIKRPrimitiveVolume, sKRAxisBoxData>;
template class cKRShapeVolumeT<cKROrientedBoxVolume, cIKRPrimitiveVolume, sKROrientedBoxData>;
template class cKRShapeVolumeT<cKRAxisConeVolume, cIKRPrimitiveVolume, sKRAxisConeData>;
template class cKRShapeVolumeT<cKROrientedConeVolume, cIKRPrimitiveVolume, sKROrientedConeData>;
template class cKRShapeVolumeT<cKRTriangleTreeVolume, cIKRShapeVolume, cKRTriangleMesh>;
// Instantiating a class explicitly does not cover the members of its base, so the convex shapes
// need this second list for GetSupportPoint. The triangle tree has none and is absent.
template class cKRPrimitiveVolumeT<cKRSphereVolume, sKRSphereData>;
template class cKRPrimitiveVolumeT<cKRAxisBoxVolume, sKRAxisBoxData>;
template class cKRPrimitiveVolumeT<cKROrientedBoxVolume, sKROrientedBoxData>;
template class cKRPrimitiveVolumeT<cKRAxisConeVolume, sKRAxisConeData>;
template class cKRPrimitiveVolumeT<cKROrientedConeVolume, sKROrientedConeData>;

// ---- per-shape rules ----

cKRRigidTransform cKRSphereVolume::Rigid(const sKRSphereData& d, const cKRRigidTransform* r) { return CentredRigid(d.centre, r); }
bool cKRSphereVolume::Linear(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRSphereData& d,
                             const cKRTransform* p) {
    // Without p the data block already holds world placement, so the test can use it directly and
    // skip building a transform. The box and cone classes make the same choice.
    return p ? KRLinearAgainstSphere(kind, t, line, d.radius, World(d, p)) : KRLinearAgainstSphere(kind, t, line, d);
}
void cKRSphereVolume::Bounds(cKRBoundingBox& out, const sKRSphereData& d, const cKRTransform* t) {
    const cKRTransform w = World(d, t);
    // Under uneven scale the sphere is no longer a sphere, so the cube around it is transformed
    // instead. The result still encloses the shape but may be loose.
    if (w.flags & (cKRTransform::kNonUniform | cKRTransform::kGeneral)) {
        out = {{-d.radius, -d.radius, -d.radius}, {d.radius, d.radius, d.radius}};
        out.Transform(w);
        return;
    }
    // With uniform scale just the radius changes and rotation has no effect. Radius 2 at scale 3
    // centred on x = 10 spans 4 to 16.
    const float s = w.GetScale() * d.radius;
    out = {w.translation - Vector3f{s, s, s}, w.translation + Vector3f{s, s, s}};
}
void cKRSphereVolume::BoundsRigid(cKRBoundingBox& out, const sKRSphereData& d, const cKRRigidTransform& r) {
    // Turning a sphere about its own centre changes nothing, so moving the centre is enough and
    // the box stays tight.
    Vector3f c = d.centre;
    r.TransformPoint(c);
    const Vector3f e{d.radius, d.radius, d.radius};
    out = {c - e, c + e};
}

cKRRigidTransform cKRAxisBoxVolume::Rigid(const sKRAxisBoxData& d, const cKRRigidTransform* r) { return CentredRigid(d.centre, r); }
bool cKRAxisBoxVolume::Linear(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRAxisBoxData& d,
                              const cKRTransform* p) {
    return p ? KRLinearAgainstBox(kind, t, line, d.halfExtents, World(d, p)) : KRLinearAgainstAxisBox(kind, t, line, d);
}
void cKRAxisBoxVolume::Bounds(cKRBoundingBox& out, const sKRAxisBoxData& d, const cKRTransform* t) {
    // An unrotated box is its own bounding box, so no matrix work is needed here.
    if (!t) {
        out = {d.centre - d.halfExtents, d.centre + d.halfExtents};
        return;
    }
    BoxUnder(out, d.halfExtents, World(d, t));
}
void cKRAxisBoxVolume::BoundsRigid(cKRBoundingBox& out, const sKRAxisBoxData& d, const cKRRigidTransform& r) {
    BoxUnderRigid(out, d.halfExtents, Rigid(d, &r));
}

cKRRigidTransform cKROrientedBoxVolume::Rigid(const sKROrientedBoxData& d, const cKRRigidTransform* r) { return OwnRigid(d.place, r); }
bool cKROrientedBoxVolume::Linear(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKROrientedBoxData& d,
                                  const cKRTransform* p) {
    return p ? KRLinearAgainstBox(kind, t, line, d.halfExtents, World(d, p))
             : KRLinearAgainstOrientedBox(kind, t, line, d);
}
void cKROrientedBoxVolume::Bounds(cKRBoundingBox& out, const sKROrientedBoxData& d, const cKRTransform* t) {
    if (!t) {
        // Even without t this box has a rotation of its own, so it cannot take the plain centre
        // and extents route of the axis box.
        BoxUnderRigid(out, d.halfExtents, d.place);
        return;
    }
    BoxUnder(out, d.halfExtents, World(d, t));
}
void cKROrientedBoxVolume::BoundsRigid(cKRBoundingBox& out, const sKROrientedBoxData& d, const cKRRigidTransform& r) {
    BoxUnderRigid(out, d.halfExtents, Rigid(d, &r));
}

cKRRigidTransform cKRAxisConeVolume::Rigid(const sKRAxisConeData& d, const cKRRigidTransform* r) { return CentredRigid(d.centre, r); }
bool cKRAxisConeVolume::Linear(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRAxisConeData& d,
                               const cKRTransform* p) {
    return p ? KRLinearAgainstCone(kind, t, line, d.shape, World(d, p)) : KRLinearAgainstAxisCone(kind, t, line, d);
}
void cKRAxisConeVolume::Bounds(cKRBoundingBox& out, const sKRAxisConeData& d, const cKRTransform* t) {
    // out doubles as working storage: it holds the local box first and is then moved. Radius 1,
    // half height 2 and centre (5, 0, 0) give (4, -1, -2) to (6, 1, 2).
    ConeLocalBox(out, d.shape);
    if (!t) {
        out.min = out.min + d.centre;
        out.max = out.max + d.centre;
        return;
    }
    out.Transform(World(d, t));
}
void cKRAxisConeVolume::BoundsRigid(cKRBoundingBox& out, const sKRAxisConeData& d, const cKRRigidTransform& r) {
    ConeLocalBox(out, d.shape);
    out.TransformRigid(Rigid(d, &r));
}

cKRRigidTransform cKROrientedConeVolume::Rigid(const sKROrientedConeData& d, const cKRRigidTransform* r) { return OwnRigid(d.place, r); }
bool cKROrientedConeVolume::Linear(eKRLinearKind kind, float* t, const sKRLinearData& line,
                                   const sKROrientedConeData& d, const cKRTransform* p) {
    return p ? KRLinearAgainstCone(kind, t, line, d.shape, World(d, p))
             : KRLinearAgainstOrientedCone(kind, t, line, d);
}
void cKROrientedConeVolume::Bounds(cKRBoundingBox& out, const sKROrientedConeData& d, const cKRTransform* t) {
    ConeLocalBox(out, d.shape);
    if (!t) {
        // The own placement includes a rotation, so adding a centre would not do here as it does
        // for the axis cone.
        out.TransformRigid(d.place);
        return;
    }
    out.Transform(World(d, t));
}
void cKROrientedConeVolume::BoundsRigid(cKRBoundingBox& out, const sKROrientedConeData& d, const cKRRigidTransform& r) {
    ConeLocalBox(out, d.shape);
    out.TransformRigid(Rigid(d, &r));
}

void cKRTriangleTreeVolume::Bounds(cKRBoundingBox& out, const cKRTriangleMesh& d, const cKRTransform* t) {
    if (d.tree.nodes.empty()) {
        out = cKRBoundingBox::Empty();
        return;
    }
    // The first node is read as the root, so its box must enclose the whole mesh. Bounds come from
    // this one node and cost the same for a mesh of any size.
    const sKRBoxTreeNode& root = d.tree.nodes.front();
    if (!t) {
        out = {root.centre - root.halfExtents, root.centre + root.halfExtents};
        return;
    }
    // The root's centre is folded into the transform first, because BoxUnder expects a box centred
    // on the local origin.
    BoxUnder(out, root.halfExtents, KRCentredWorld(root.centre, t));
}
void cKRTriangleTreeVolume::BoundsRigid(cKRBoundingBox& out, const cKRTriangleMesh& d, const cKRRigidTransform& r) {
    if (d.tree.nodes.empty()) {
        out = cKRBoundingBox::Empty();
        return;
    }
    // Same root box as in Bounds, placed by a rigid transform. The mesh has no placement of its
    // own, so r alone turns and moves it.
    const sKRBoxTreeNode& root = d.tree.nodes.front();
    BoxUnderRigid(out, root.halfExtents, CentredRigid(root.centre, &r));
}
