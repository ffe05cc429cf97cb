#pragma once
#include <cstdint>

class cICompositionTreeNode;

// What the spatial updates of tree nodes ask of the scene at the root of their tree: the
// queue of nodes waiting to be filed into the scene's partitions. A scene answers it
// through QueryInterface (the id is this library's own; no reference is added by callers
// that only call through it for the length of one operation).
class cISGSceneQueue {
public:
    static constexpr uint32_t kIID = 0x5e7c0001;
    virtual void QueuePartitioningUpdate(cICompositionTreeNode* node) = 0;
    virtual void UnqueuePartitioningUpdate(cICompositionTreeNode* node) = 0;

protected:
    ~cISGSceneQueue() = default;
};

// What the spatial updates ask of a partition node (mask bit 6) and of the partition that
// holds a bounded node: giving up members.
class cISGPartitionMembers {
public:
    static constexpr uint32_t kIID = 0x5e7c0002;
    // Gives up every member; each is queued again at its scene.
    virtual void RemoveAll() = 0;
    virtual void RemovePartition(cICompositionTreeNode* partition) = 0;
    virtual void RemoveObject(cICompositionTreeNode* node) = 0;

protected:
    ~cISGPartitionMembers() = default;
};
