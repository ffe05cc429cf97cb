#pragma once
#include "math/IKRIntersectionVolume.h"
#include "math/KRLinearTests.h"
#include "math/KRTransform.h"
#include "math/KRTriangleMesh.h"
#include "math/KRVolumeData.h"

// Lines, rays and segments as query volumes. Plain tests take a shape's full data; the
// with-T tests take its shape part, placed by T. Hit forms write the first crossing's
// parameter. A test against another linear volume, or any volume without shape slots,
// answers false.
class cIKRLinearVolume : public cIKRIntersectionVolume {
public:
    static constexpr uint32_t kIID = 0xfce591cb;

    // Both stored vectors mapped out of A's frame into B's.
    virtual void ChangeFrame(const cKRTransform& a, const cKRTransform& b) = 0;
    virtual void Transform(const cKRTransform& t) = 0;
    virtual void InverseTransform(const cKRTransform& t) = 0;
    virtual bool IntersectOrientedCone(const sKROrientedConeData* data) = 0;
    virtual bool IntersectAxisCone(const sKRAxisConeData* data) = 0;
    virtual bool IntersectSphere(const sKRSphereData* data) = 0;
    virtual bool IntersectOrientedBox(const sKROrientedBoxData* data) = 0;
    virtual bool IntersectAxisBox(const sKRAxisBoxData* data) = 0;
    virtual bool Intersect(cIKRIntersectionVolume* volume) = 0;
    virtual bool IntersectTriangleTree(const cKRTriangleMesh* data, const cKRTransform& t) = 0;
    virtual bool IntersectCone(const sKRConeShape* data, const cKRTransform& t) = 0;
    virtual bool IntersectSphere(const float* radius, const cKRTransform& t) = 0;
    virtual bool IntersectBox(const Vector3f* halfExtents, const cKRTransform& t) = 0;
    virtual bool Intersect(cIKRIntersectionVolume* volume, const cKRTransform& t) = 0;
    virtual bool HitOrientedCone(float* t, const sKROrientedConeData* data) = 0;
    virtual bool HitAxisCone(float* t, const sKRAxisConeData* data) = 0;
    virtual bool HitSphere(float* t, const sKRSphereData* data) = 0;
    virtual bool HitOrientedBox(float* t, const sKROrientedBoxData* data) = 0;
    virtual bool HitAxisBox(float* t, const sKRAxisBoxData* data) = 0;
    virtual bool Hit(float* t, cIKRIntersectionVolume* volume) = 0;
    virtual bool HitTriangleTree(float* t, const cKRTriangleMesh* data, const cKRTransform& place) = 0;
    virtual bool HitCone(float* t, const sKRConeShape* data, const cKRTransform& place) = 0;
    virtual bool HitSphere(float* t, const float* radius, const cKRTransform& place) = 0;
    virtual bool HitBox(float* t, const Vector3f* halfExtents, const cKRTransform& place) = 0;
    virtual bool Hit(float* t, cIKRIntersectionVolume* volume, const cKRTransform& place) = 0;
    virtual Vector3f GetDirection() = 0;
    virtual Vector3f GetOrigin() = 0;
    virtual bool ContainsPoint(const Vector3f& point) = 0;
    virtual Vector3f GetPoint(float t) = 0;
    virtual sKRLinearData* GetData() = 0;
};
