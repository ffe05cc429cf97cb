#pragma once
#include "scenegraph/nodes/IPartitionNode.h"

class cISGResource;

// The root of a scene ("_scen"): a partition that keeps every bounded node of its tree
// findable by space. Nodes that change ask to be re-filed; the scene queues them and files
// them all before its next query.
class cISceneNode : public cIPartitionNode {
public:
    static constexpr uint32_t kIID = 0x0516c708;

    // The scene's resource interface, no reference (two entries, one behaviour).
    virtual cISGResource* GetSGResource() = 0;
    virtual cISGResource* GetSGResourceInterface() = 0;
    // The queries: each files the queued nodes first, then walks the scene.
    virtual int QueryVolume(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* volume,
                            const cKRTransform& volumeTransform) = 0;
    virtual int QueryTester(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* tester) = 0;
    // What the callback picked (null when nothing).
    virtual void* Pick(float* maxDistance, cISGPickCallback* callback, cIKRIntersectionVolume* linear) = 0;
    virtual void QueryVisible(cISGDrawContext* context) = 0;
    virtual void FlushPartitioningUpdates() = 0;
    virtual void QueuePartitioningUpdate(cICompositionTreeNode* node) = 0;
    virtual void UnqueuePartitioningUpdate(cICompositionTreeNode* node) = 0;
};
