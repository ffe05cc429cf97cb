/*
 * Gives spheres, boxes, cones and triangle meshes one common set of intersection, bounding and
 * support-point slots. cKRShapeVolumeT implements the virtual slots once and asks its Derived
 * class for what differs: the bare shape, its world transform, its line test and its bounds.
 * cKRPrimitiveVolumeT adds support points for the convex shapes, drawing on two more rules, Rigid
 * and LocalSupport. These rules are static and take a data block, so a volume can also apply
 * another class's rules to a block it is handed, without creating a second object.
 */
#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "math/IKRShapeVolume.h"
#include "math/KRVolumePairTests.h"

// The six shape volumes. Each holds its data block and a reference count (0 from the
// factory; creation takes the first reference). The creator fills the block through
// GetData before the first query; a tree's mesh also needs its BuildTree. One thread uses a
// volume at a time; the count is not atomic.

// Shared slot bodies. Derived supplies the shape rules as static functions on its data.
template <class Derived, class Interface, class Data>
class cKRShapeVolumeT : public cKRUnknownOf<Interface> {
public:
    // Goes through cIKRIntersectionVolume, as QueryInterface does for the unknown interface, so
    // both give the same pointer. No reference has been taken yet on the object returned.
    static cIKRUnknown* Create() { return static_cast<cIKRIntersectionVolume*>(new Derived); }

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Clone(uint32_t iid, void** out) override;
    uint32_t GetClassID() override { return Derived::kCLSID; }

    // In the slots that take a data block, p places the receiver, while the block already holds
    // the other side's centre or placement in world space.
    bool IntersectOrientedCone(const cKRTransform& p, const sKROrientedConeData* data) override;
    bool IntersectAxisCone(const cKRTransform& p, const sKRAxisConeData* data) override;
    bool IntersectSphere(const cKRTransform& p, const sKRSphereData* data) override;
    bool IntersectOrientedBox(const cKRTransform& p, const sKROrientedBoxData* data) override;
    bool IntersectAxisBox(const cKRTransform& p, const sKRAxisBoxData* data) override;
    bool Intersect(const cKRTransform& p, cIKRIntersectionVolume* other) override;
    // A bare shape carries dimensions or mesh data but no centre or rotation, so q must supply its
    // complete placement, centre included. The receiver has no p here and stays where its block
    // puts it.
    bool IntersectTriangleTree(const cKRTriangleMesh* data, const cKRTransform& q) override;
    bool IntersectCone(const sKRConeShape* data, const cKRTransform& q) override;
    bool IntersectSphere(const float* radius, const cKRTransform& q) override;
    bool IntersectBox(const Vector3f* halfExtents, const cKRTransform& q) override;
    bool Intersect(cIKRIntersectionVolume* other, const cKRTransform& q) override;
    // Here both sides are placed: p acts on top of the receiver's own placement, whereas q is the
    // whole placement of the bare shape.
    bool IntersectTriangleTree(const cKRTransform& p, const cKRTriangleMesh* data, const cKRTransform& q) override;
    bool IntersectCone(const cKRTransform& p, const sKRConeShape* data, const cKRTransform& q) override;
    bool IntersectSphere(const cKRTransform& p, const float* radius, const cKRTransform& q) override;
    bool IntersectBox(const cKRTransform& p, const Vector3f* halfExtents, const cKRTransform& q) override;
    bool Intersect(const cKRTransform& p, cIKRIntersectionVolume* other, const cKRTransform& q) override;
    // The line data is taken as it stands; p moves the shape and not the line.
    bool IntersectSegment(const cKRTransform& p, const sKRLinearData* data) override;
    bool IntersectRay(const cKRTransform& p, const sKRLinearData* data) override;
    bool IntersectLine(const cKRTransform& p, const sKRLinearData* data) override;
    bool IntersectLinear(const cKRTransform& p, cIKRIntersectionVolume* linear) override;
    bool IntersectSegment(const sKRLinearData* data) override;
    bool IntersectRay(const sKRLinearData* data) override;
    bool IntersectLine(const sKRLinearData* data) override;
    bool IntersectLinear(cIKRIntersectionVolume* linear) override;
    bool HitSegment(float* t, const cKRTransform& p, const sKRLinearData* data) override;
    bool HitRay(float* t, const cKRTransform& p, const sKRLinearData* data) override;
    bool HitLine(float* t, const cKRTransform& p, const sKRLinearData* data) override;
    bool Hit(float* t, const cKRTransform& p, cIKRIntersectionVolume* linear) override;
    bool HitSegment(float* t, const sKRLinearData* data) override;
    bool HitRay(float* t, const sKRLinearData* data) override;
    bool HitLine(float* t, const sKRLinearData* data) override;
    bool Hit(float* t, cIKRIntersectionVolume* linear) override;
    // The address of t tells Bounds that a transform was given; the overload without one passes
    // null, which lets a shape take a shorter route from its own placement.
    void GetBoundingBox(cKRBoundingBox& out, const cKRTransform& t) override { Derived::Bounds(out, mData, &t); }
    void GetBoundingBox(cKRBoundingBox& out, const cKRRigidTransform& r) override { Derived::BoundsRigid(out, mData, r); }
    void GetBoundingBox(cKRBoundingBox& out) override { Derived::Bounds(out, mData, nullptr); }
    // The pointer leads into this object and ends with it. The caller must cast it to exactly the
    // Data type of this class, since the void pointer carries no check. Writes take effect on the
    // next query.
    void* GetData() override { return &mData; }
    // Typed access to the same block as GetData, for code that knows the concrete class.
    Data& Block() { return mData; }

protected:
    ~cKRShapeVolumeT() override = default;
    // The receiver's world transform: own placement, then P when given.
    cKRTransform World(const cKRTransform* p) const { return Derived::World(mData, p); }
    // The receiver goes in as the first shape of the pair and other as the second. A null p means
    // own placement only. other.shape is a borrowed pointer that must stay valid for the length of
    // the call.
    bool Against(const cKRTransform* p, const sKRShapeRef& other, const cKRTransform& q) const {
        return KRTestShapePair(Derived::Shape(mData), World(p), other, q);
    }
    // The other volume's placed slot for this kind (its slots 11-14 or 16-19).
    bool SendTo(cIKRShapeVolume* other, const cKRTransform* p, const cKRTransform& world) const;
    // Common end of the segment, ray and line slots. t is null when the caller wants no hit
    // parameter, p is null for own placement, and data is dereferenced here, so it must not be
    // null.
    bool Linear(eKRLinearKind kind, float* t, const cKRTransform* p, const sKRLinearData* data) const {
        return Derived::Linear(kind, t, *data, mData, p);
    }

    // Value-initialised, so a plain struct starts from defined values until the creator fills it
    // in.
    Data mData{};
};

// The convex shapes add support points.
template <class Derived, class Data>
class cKRPrimitiveVolumeT : public cKRShapeVolumeT<Derived, cIKRPrimitiveVolume, Data> {
public:
    // Three placements of the same question: a full transform that may scale, a rigid one, and the
    // volume's own. direction is in world space and need not have unit length; the result is a
    // world point.
    void GetSupportPoint(Vector3f& out, const cKRTransform& t, const Vector3f& direction) override;
    void GetSupportPoint(Vector3f& out, const cKRRigidTransform& r, const Vector3f& direction) override;
    void GetSupportPoint(Vector3f& out, const Vector3f& direction) override;
};

// Local support points. A sphere's direction shorter than the tolerance gives (r, 0, 0); a
// box's zero component takes +e; a cone gives its apex, its base centre or a rim point.
Vector3f KRSphereSupport(float radius, const Vector3f& d);
Vector3f KRBoxSupport(const Vector3f& halfExtents, const Vector3f& d);
// The cone's axis is local z, with the apex at +halfHeight and the base circle at -halfHeight, so
// the origin lies midway between them and not at the centre of mass.
Vector3f KRConeSupport(const sKRConeShape& cone, const Vector3f& d);

// A sphere has a centre but no orientation. Its rules pass the bare radius on and leave the centre
// to the transform.
class cKRSphereVolume final : public cKRPrimitiveVolumeT<cKRSphereVolume, sKRSphereData> {
public:
    static constexpr uint32_t kCLSID = 0x7ce57a3c;
    static constexpr eKRShapeKind kKind = eKRShapeKind::kSphere;
    // Returns a pointer into d, so d must outlive the reference. The pointer's type has to agree
    // with the cast SendTo makes for the same kind: a float for a sphere, a Vector3f for a box, an
    // sKRConeShape for a cone.
    static sKRShapeRef Shape(const sKRSphereData& d) { return {kKind, &d.radius}; }
    static cKRTransform World(const sKRSphereData& d, const cKRTransform* p) { return KRCentredWorld(d.centre, p); }
    static cKRRigidTransform Rigid(const sKRSphereData& d, const cKRRigidTransform* r);
    static bool Linear(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRSphereData& d,
                       const cKRTransform* p);
    static void Bounds(cKRBoundingBox& out, const sKRSphereData& d, const cKRTransform* t);
    static void BoundsRigid(cKRBoundingBox& out, const sKRSphereData& d, const cKRRigidTransform& r);
    // Works in the local frame without the centre; GetSupportPoint adds that when it transforms
    // the point back.
    static Vector3f LocalSupport(const sKRSphereData& d, const Vector3f& dir) { return KRSphereSupport(d.radius, dir); }
};

// A box stored as centre and half extents with no rotation. It is axis-aligned only at its own
// placement: once p or r turns it, it is handled as a general box.
class cKRAxisBoxVolume final : public cKRPrimitiveVolumeT<cKRAxisBoxVolume, sKRAxisBoxData> {
public:
    static constexpr uint32_t kCLSID = 0x3ce553fa;
    static constexpr eKRShapeKind kKind = eKRShapeKind::kBox;
    // Needed because the constructor below would otherwise suppress the default one, which Create
    // and Clone rely on.
    cKRAxisBoxVolume() = default;
    // Built in place without the component system (octree cells): half extents = size / 2.
    cKRAxisBoxVolume(const Vector3f& size, const Vector3f& centre) { mData = {size * 0.5f, centre}; }
    ~cKRAxisBoxVolume() override = default;
    static sKRShapeRef Shape(const sKRAxisBoxData& d) { return {kKind, &d.halfExtents}; }
    static cKRTransform World(const sKRAxisBoxData& d, const cKRTransform* p) { return KRCentredWorld(d.centre, p); }
    static cKRRigidTransform Rigid(const sKRAxisBoxData& d, const cKRRigidTransform* r);
    static bool Linear(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRAxisBoxData& d,
                       const cKRTransform* p);
    static void Bounds(cKRBoundingBox& out, const sKRAxisBoxData& d, const cKRTransform* t);
    static void BoundsRigid(cKRBoundingBox& out, const sKRAxisBoxData& d, const cKRRigidTransform& r);
    static Vector3f LocalSupport(const sKRAxisBoxData& d, const Vector3f& dir) { return KRBoxSupport(d.halfExtents, dir); }
};

// A box with its own rigid placement instead of a bare centre. It reports the same kind as the
// axis box, so the pair test sees no difference between them beyond the world transform.
class cKROrientedBoxVolume final : public cKRPrimitiveVolumeT<cKROrientedBoxVolume, sKROrientedBoxData> {
public:
    static constexpr uint32_t kCLSID = 0x7ce6d2e1;
    static constexpr eKRShapeKind kKind = eKRShapeKind::kBox;
    static sKRShapeRef Shape(const sKROrientedBoxData& d) { return {kKind, &d.halfExtents}; }
    // Starts from the stored placement, rotation included, where the axis box has just a centre to
    // fold in.
    static cKRTransform World(const sKROrientedBoxData& d, const cKRTransform* p) { return KRRigidWorld(d.place, p); }
    static cKRRigidTransform Rigid(const sKROrientedBoxData& d, const cKRRigidTransform* r);
    static bool Linear(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKROrientedBoxData& d,
                       const cKRTransform* p);
    static void Bounds(cKRBoundingBox& out, const sKROrientedBoxData& d, const cKRTransform* t);
    static void BoundsRigid(cKRBoundingBox& out, const sKROrientedBoxData& d, const cKRRigidTransform& r);
    static Vector3f LocalSupport(const sKROrientedBoxData& d, const Vector3f& dir) { return KRBoxSupport(d.halfExtents, dir); }
};

// A cone whose axis stays along z at its own placement. The stored centre is the midpoint of the
// axis, so with half height 2 the apex lies 2 above it and the base 2 below.
class cKRAxisConeVolume final : public cKRPrimitiveVolumeT<cKRAxisConeVolume, sKRAxisConeData> {
public:
    static constexpr uint32_t kCLSID = 0xbd18b3f9;
    static constexpr eKRShapeKind kKind = eKRShapeKind::kCone;
    // Radius and half height travel together as one sKRConeShape, without the centre, so the axis
    // cone and the oriented cone can share the same slots.
    static sKRShapeRef Shape(const sKRAxisConeData& d) { return {kKind, &d.shape}; }
    static cKRTransform World(const sKRAxisConeData& d, const cKRTransform* p) { return KRCentredWorld(d.centre, p); }
    static cKRRigidTransform Rigid(const sKRAxisConeData& d, const cKRRigidTransform* r);
    static bool Linear(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKRAxisConeData& d,
                       const cKRTransform* p);
    static void Bounds(cKRBoundingBox& out, const sKRAxisConeData& d, const cKRTransform* t);
    static void BoundsRigid(cKRBoundingBox& out, const sKRAxisConeData& d, const cKRRigidTransform& r);
    static Vector3f LocalSupport(const sKRAxisConeData& d, const Vector3f& dir) { return KRConeSupport(d.shape, dir); }
};

// The cone with a full rigid placement, which lets its axis point anywhere. Apart from that
// placement it follows the same shape and support rules as the axis cone.
class cKROrientedConeVolume final : public cKRPrimitiveVolumeT<cKROrientedConeVolume, sKROrientedConeData> {
public:
    static constexpr uint32_t kCLSID = 0x7d18b3eb;
    static constexpr eKRShapeKind kKind = eKRShapeKind::kCone;
    static sKRShapeRef Shape(const sKROrientedConeData& d) { return {kKind, &d.shape}; }
    static cKRTransform World(const sKROrientedConeData& d, const cKRTransform* p) { return KRRigidWorld(d.place, p); }
    static cKRRigidTransform Rigid(const sKROrientedConeData& d, const cKRRigidTransform* r);
    static bool Linear(eKRLinearKind kind, float* t, const sKRLinearData& line, const sKROrientedConeData& d,
                       const cKRTransform* p);
    static void Bounds(cKRBoundingBox& out, const sKROrientedConeData& d, const cKRTransform* t);
    static void BoundsRigid(cKRBoundingBox& out, const sKROrientedConeData& d, const cKRRigidTransform& r);
    static Vector3f LocalSupport(const sKROrientedConeData& d, const Vector3f& dir) { return KRConeSupport(d.shape, dir); }
};

// Derives straight from the shared template and not from the convex one, since a mesh need not be
// convex and offers no support points. That is why it has no Rigid or LocalSupport rule.
class cKRTriangleTreeVolume final : public cKRShapeVolumeT<cKRTriangleTreeVolume, cIKRShapeVolume, cKRTriangleMesh> {
public:
    static constexpr uint32_t kCLSID = 0xfcfe5320;
    static constexpr eKRShapeKind kKind = eKRShapeKind::kTree;
    // The whole mesh is the shape here, vertices and tree together, so the block itself is passed
    // and not one of its fields.
    static sKRShapeRef Shape(const cKRTriangleMesh& d) { return {kKind, &d}; }
    // Mesh data has no placement of its own, so its world transform is p alone, or a default
    // transform when p is null.
    static cKRTransform World(const cKRTriangleMesh&, const cKRTransform* p) { return p ? *p : cKRTransform{}; }
    static bool Linear(eKRLinearKind kind, float* t, const sKRLinearData& line, const cKRTriangleMesh& d,
                       const cKRTransform* p) {
        // p is handed on as it is, null included, instead of being turned into a world transform
        // first as the other shapes do.
        return KRLinearAgainstMesh(kind, t, line, d, p);
    }
    // An empty mesh has no root box: its bounds are the empty accumulation.
    static void Bounds(cKRBoundingBox& out, const cKRTriangleMesh& d, const cKRTransform* t);
    static void BoundsRigid(cKRBoundingBox& out, const cKRTriangleMesh& d, const cKRRigidTransform& r);
};
