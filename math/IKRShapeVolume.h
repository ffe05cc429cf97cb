#pragma once
#include "math/IKRIntersectionVolume.h"
#include "math/KRBoundingBox.h"
#include "math/KRLinearTests.h"
#include "math/KRRigidTransform.h"
#include "math/KRTransform.h"
#include "math/KRTriangleMesh.h"
#include "math/KRVolumeData.h"

// The shape volumes (triangle tree, sphere, axis and oriented cone, axis and oriented box).
// A pair test is asked of one volume with the other as argument; the first turns the
// request around and calls the other's slot for the first's kind, passing its shape data
// and placement (double dispatch). P places the receiver, Q the other side; "data" is the
// other volume's data block. Pairs the library has no test for answer false.
class cIKRShapeVolume : public cIKRIntersectionVolume {
public:
    static constexpr uint32_t kIID = 0x5ce57549;

    // Receiver placed by P; the other placed by its own data.
    virtual bool IntersectOrientedCone(const cKRTransform& p, const sKROrientedConeData* data) = 0;
    virtual bool IntersectAxisCone(const cKRTransform& p, const sKRAxisConeData* data) = 0;
    virtual bool IntersectSphere(const cKRTransform& p, const sKRSphereData* data) = 0;
    virtual bool IntersectOrientedBox(const cKRTransform& p, const sKROrientedBoxData* data) = 0;
    virtual bool IntersectAxisBox(const cKRTransform& p, const sKRAxisBoxData* data) = 0;
    // Both placed by their own data (P places the receiver only when it is a tree).
    virtual bool Intersect(const cKRTransform& p, cIKRIntersectionVolume* other) = 0;
    // Receiver by its own data; the other's shape placed by Q.
    virtual bool IntersectTriangleTree(const cKRTriangleMesh* data, const cKRTransform& q) = 0;
    virtual bool IntersectCone(const sKRConeShape* data, const cKRTransform& q) = 0;
    virtual bool IntersectSphere(const float* radius, const cKRTransform& q) = 0;
    virtual bool IntersectBox(const Vector3f* halfExtents, const cKRTransform& q) = 0;
    virtual bool Intersect(cIKRIntersectionVolume* other, const cKRTransform& q) = 0;
    // Receiver placed by P, the other's shape by Q.
    virtual bool IntersectTriangleTree(const cKRTransform& p, const cKRTriangleMesh* data, const cKRTransform& q) = 0;
    virtual bool IntersectCone(const cKRTransform& p, const sKRConeShape* data, const cKRTransform& q) = 0;
    virtual bool IntersectSphere(const cKRTransform& p, const float* radius, const cKRTransform& q) = 0;
    virtual bool IntersectBox(const cKRTransform& p, const Vector3f* halfExtents, const cKRTransform& q) = 0;
    virtual bool Intersect(const cKRTransform& p, cIKRIntersectionVolume* other, const cKRTransform& q) = 0;
    // Against a linear volume's data, the receiver placed by P or by its own data; the Hit
    // forms also write the parameter of the first crossing.
    virtual bool IntersectSegment(const cKRTransform& p, const sKRLinearData* data) = 0;
    virtual bool IntersectRay(const cKRTransform& p, const sKRLinearData* data) = 0;
    virtual bool IntersectLine(const cKRTransform& p, const sKRLinearData* data) = 0;
    virtual bool IntersectLinear(const cKRTransform& p, cIKRIntersectionVolume* linear) = 0;
    virtual bool IntersectSegment(const sKRLinearData* data) = 0;
    virtual bool IntersectRay(const sKRLinearData* data) = 0;
    virtual bool IntersectLine(const sKRLinearData* data) = 0;
    virtual bool IntersectLinear(cIKRIntersectionVolume* linear) = 0;
    virtual bool HitSegment(float* t, const cKRTransform& p, const sKRLinearData* data) = 0;
    virtual bool HitRay(float* t, const cKRTransform& p, const sKRLinearData* data) = 0;
    virtual bool HitLine(float* t, const cKRTransform& p, const sKRLinearData* data) = 0;
    virtual bool Hit(float* t, const cKRTransform& p, cIKRIntersectionVolume* linear) = 0;
    virtual bool HitSegment(float* t, const sKRLinearData* data) = 0;
    virtual bool HitRay(float* t, const sKRLinearData* data) = 0;
    virtual bool HitLine(float* t, const sKRLinearData* data) = 0;
    virtual bool Hit(float* t, cIKRIntersectionVolume* linear) = 0;
    // World boxes: own placement followed by T or R, or the own placement alone.
    virtual void GetBoundingBox(cKRBoundingBox& out, const cKRTransform& t) = 0;
    virtual void GetBoundingBox(cKRBoundingBox& out, const cKRRigidTransform& r) = 0;
    virtual void GetBoundingBox(cKRBoundingBox& out) = 0;
    virtual void* GetData() = 0;
};

// The convex shapes, which also answer support points: the point farthest along a
// direction, the volume placed by its own placement followed by T or R, or by its own.
class cIKRPrimitiveVolume : public cIKRShapeVolume {
public:
    static constexpr uint32_t kIID = 0xbd166dd5;

    virtual void GetSupportPoint(Vector3f& out, const cKRTransform& t, const Vector3f& direction) = 0;
    virtual void GetSupportPoint(Vector3f& out, const cKRRigidTransform& r, const Vector3f& direction) = 0;
    virtual void GetSupportPoint(Vector3f& out, const Vector3f& direction) = 0;
};
