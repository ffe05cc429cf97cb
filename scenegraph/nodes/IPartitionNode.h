#pragma once
#include "framework/com/KRUnknown.h"
#include "math/KRFrustum.h"
#include "scenegraph/nodes/IBoundedNode.h"

class cIKRIntersectionVolume;
class cIDisplayList;
class cIRenderableNode;
struct Matrix4f;

// What a partition walk calls for each member it offers: its first operation with a
// volume and the volume's transform, its second with a tester (a query volume that tests
// itself). 1 stops the walk.
class cISGVolumeVisitor : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xea5f7522;

    virtual int VisitVolume(cIBoundedNode* node, cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) = 0;
    virtual int VisitTester(cIBoundedNode* node, cIKRIntersectionVolume* tester) = 0;
};

// What a pick walk offers each member along a line: the callback may lower maxDistance
// and set result (an object of the caller's choosing, null when nothing is picked).
class cISGPickCallback {
public:
    virtual void Hit(void** result, float* maxDistance, cIBoundedNode* node, cIKRIntersectionVolume* linear) = 0;

protected:
    ~cISGPickCallback() = default;
};

// What a visibility walk fills: the view's clip matrix, an optional filter, and the
// renderable members that may be visible, added through their own view operation with
// the frustum-plane mask known so far (bit i set: inside plane i). Members that cull
// themselves read the view: its planes in the space the view transform carries world
// space into, the eye, and the node whose view it is.
class cISGDrawContext {
public:
    // The clip matrix of the view (world to clip space).
    virtual const Matrix4f& GetViewProjection() = 0;
    // False refuses the node; a context without a filter accepts every node.
    virtual bool Accepts(cIRenderableNode* node) = 0;
    // The display list collecting the view (no reference); null when none is.
    virtual cIDisplayList* GetDisplayList() = 0;
    // The node that opened the view (null when none did); it never draws itself into it.
    virtual cIRenderableNode* GetViewingNode() = 0;
    // The eye in world space.
    virtual Vector3f GetEyePosition() = 0;
    // World space into the space of the frustum planes.
    virtual const cKRTransform& GetViewTransform() = 0;
    virtual const tKRFrustumPlanes& GetFrustumPlanes() = 0;

protected:
    ~cISGDrawContext() = default;
};

// The operations of every spatial partition (scenes and loose octrees). Members are held
// without references; a member knows its container and its handle (SetPartition).
class cIPartitionNode : public cIBoundedNode {
public:
    static constexpr uint32_t kIID = 0x1c8e36aa;

    // Every member leaves; each is queued again at its scene.
    virtual void RemoveAll() = 0;
    virtual void RemovePartition(cIPartitionNode* partition) = 0;
    virtual void RemoveObject(cIBoundedNode* node) = 0;
    // Re-files a member partition; false when the caller must add it again.
    virtual bool UpdatePartition(cIPartitionNode* partition) = 0;
    // False when the partition does not fit.
    virtual bool AddPartition(cIPartitionNode* partition) = 0;
    // Re-files a member after a change; false when it no longer fits.
    virtual bool UpdateObject(cIBoundedNode* node) = 0;
    // False when the node does not fit.
    virtual bool AddObject(cIBoundedNode* node) = 0;
    // 1 when a visit answered 1 (and the walk stopped there), else 0.
    virtual int VisitVolume(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* volume,
                            const cKRTransform& volumeTransform) = 0;
    virtual int VisitTester(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* tester) = 0;
    virtual void PickLinear(float* maxDistance, void** result, cISGPickCallback* callback,
                            cIKRIntersectionVolume* linear) = 0;
    virtual void CollectVisible(cISGDrawContext* context) = 0;
};
