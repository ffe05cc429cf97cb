#pragma once
#include "scenegraph/nodes/ITransformNode.h"

class cIKRIntersectionVolume;
struct cKRBoundingBox;

// Transform nodes with bounds, which can live in a spatial partition.
class cIBoundedNode : public cITransformNode {
public:
    static constexpr uint32_t kIID = 0x7d14eb66;

    virtual void SetIncludeInPartition(bool include) = 0;
    // The partition that holds the node and its handle there (an index, or the address of
    // the partition's entry: pointer-sized). Null and 0 when the node leaves.
    virtual void SetPartition(cIBoundedNode* partition, uintptr_t handle) = 0;
    virtual const cIBoundedNode* GetPartition() const = 0;
    virtual cIBoundedNode* GetPartition() = 0;
    // Whether the bounds cover all space.
    virtual bool IsInfinite() = 0;
    virtual void GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) = 0;
    virtual void GetWorldBox(cKRBoundingBox* out) = 0;
    // The bounds, placed by the world transform, against a volume placed by its own.
    virtual bool IntersectsVolume(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) = 0;
    // The query volume tests itself against the placed bounds.
    virtual bool IntersectsQuery(cIKRIntersectionVolume* query) = 0;
    // True, with distance lowered, when the query meets the bounds nearer than distance.
    virtual bool IntersectNearest(float* distance, cIKRIntersectionVolume* query) = 0;
    virtual uintptr_t GetPartitionHandle() = 0;
    // True when the volume and query tests meet nothing that the world box misses (rounding
    // aside) and every change of the bounds queues the node for partitioning: a partition
    // may then keep the box and skip the node for queries the box misses.
    virtual bool IsConfinedToWorldBox() = 0;
};
