/*
 * Declares one reference-counted volume template whose kind and class id are compile-time
 * parameters, and names its three uses. An object comes from Create or Clone, is filled in through
 * the pointer from GetData, and then answers yes/no, hit and point queries or is moved between
 * frames. All of these work on the same stored data, so a move changes the results of later
 * queries.
 */
#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "math/IKRLinearVolume.h"

// The three linear volumes: line (origin, direction), ray (origin, direction) and segment
// (start, end). Each holds its six floats and a reference count (0 from the factory); the
// owner writes the floats through GetData before the first query. Not atomic.
template <eKRLinearKind Kind, uint32_t ClassID>
class cKRLinearVolumeT final : public cKRUnknownOf<cIKRLinearVolume> {
public:
    static constexpr uint32_t kCLSID = ClassID;
    // The object has no owner yet; the first successful QueryInterface or AddRef takes it on.
    static cIKRUnknown* Create() { return static_cast<cIKRLinearVolume*>(new cKRLinearVolumeT); }

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Clone(uint32_t iid, void** out) override;
    uint32_t GetClassID() override { return kCLSID; }

    void ChangeFrame(const cKRTransform& a, const cKRTransform& b) override;
    void Transform(const cKRTransform& t) override;
    void InverseTransform(const cKRTransform& t) override;
    bool IntersectOrientedCone(const sKROrientedConeData* data) override;
    bool IntersectAxisCone(const sKRAxisConeData* data) override;
    bool IntersectSphere(const sKRSphereData* data) override;
    bool IntersectOrientedBox(const sKROrientedBoxData* data) override;
    bool IntersectAxisBox(const sKRAxisBoxData* data) override;
    bool Intersect(cIKRIntersectionVolume* volume) override;
    bool IntersectTriangleTree(const cKRTriangleMesh* data, const cKRTransform& t) override;
    bool IntersectCone(const sKRConeShape* data, const cKRTransform& t) override;
    bool IntersectSphere(const float* radius, const cKRTransform& t) override;
    bool IntersectBox(const Vector3f* halfExtents, const cKRTransform& t) override;
    bool Intersect(cIKRIntersectionVolume* volume, const cKRTransform& t) override;
    bool HitOrientedCone(float* t, const sKROrientedConeData* data) override;
    bool HitAxisCone(float* t, const sKRAxisConeData* data) override;
    bool HitSphere(float* t, const sKRSphereData* data) override;
    bool HitOrientedBox(float* t, const sKROrientedBoxData* data) override;
    bool HitAxisBox(float* t, const sKRAxisBoxData* data) override;
    bool Hit(float* t, cIKRIntersectionVolume* volume) override;
    bool HitTriangleTree(float* t, const cKRTriangleMesh* data, const cKRTransform& place) override;
    bool HitCone(float* t, const sKRConeShape* data, const cKRTransform& place) override;
    bool HitSphere(float* t, const float* radius, const cKRTransform& place) override;
    bool HitBox(float* t, const Vector3f* halfExtents, const cKRTransform& place) override;
    bool Hit(float* t, cIKRIntersectionVolume* volume, const cKRTransform& place) override;
    Vector3f GetDirection() override { return KRLinearDirection(Kind, mData); }
    Vector3f GetOrigin() override { return mData.first; }
    bool ContainsPoint(const Vector3f& point) override;
    // t is not clamped to the kind's range: a ray from (1,0,0) with direction (0,0,2) gives
    // (1,0,3) at 1.5 and (1,0,-2) at -1.
    Vector3f GetPoint(float t) override { return mData.first + GetDirection() * t; }
    // Points at the live member: writes take effect in the next query, and the pointer dies with
    // the object.
    sKRLinearData* GetData() override { return &mData; }

private:
    // Private, so outside code cannot put a volume on the stack or delete it through this type;
    // its life is ruled by the reference count.
    ~cKRLinearVolumeT() override = default;

    // second is an end point for a segment and a direction otherwise, so a translation must move
    // it in the first case alone.
    sKRLinearData mData{};
};

using cKRLinearVolume1 = cKRLinearVolumeT<eKRLinearKind::kLine, 0x3ce57cc0>;
using cKRLinearVolume2 = cKRLinearVolumeT<eKRLinearKind::kRay, 0x7ce57eff>;
using cKRLinearVolume3 = cKRLinearVolumeT<eKRLinearKind::kSegment, 0x3ce57f31>;
