#pragma once
#include "scenegraph/nodes/ISceneNode.h"
#include "scenegraph/nodes/PartitionNode.h"
#include "scenegraph/persist/SGResource.h"

#include <vector>

// A scene: the root partition of a tree and a scene-graph resource of its own ("_scen",
// type 0x25232b11). It holds child partitions (which take the nodes inside them) and the
// objects no child partition holds, among them every node with infinite bounds; members
// are held without references, by slot (a member's handle is its index). Nodes that
// change are queued and filed before the next query. The scene registers with the
// scene-graph system for its whole life. Members are never stored: they are found again
// from the tree's nodes.
//
// The node is one object with one reference count (the node's); the resource part's
// count is not used. Its persisted-object interface is the resource's.
class cSceneNode final : public cPartitionNodeT<cISceneNode>, public cSGResource, public cISGSceneQueue {
    using Partition = cPartitionNodeT<cISceneNode>;

public:
    static constexpr uint32_t kCLSID = 0x25232b11;
    static constexpr char kClassName[] = "cSceneNode";
    static constexpr uint32_t kVersion = 4;
    // A member array is compacted when its size is below this many times its free count
    // (more than 15 percent free); float32 as the format has it.
    static constexpr float kCompactionFactor = 6.6666665f;

    static cIKRUnknown* Create() { return static_cast<cISceneNode*>(new cSceneNode); }

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return Partition::AddRef(); }
    uint32_t Release() override { return Partition::Release(); }
    uint32_t GetRefCount() override;
    bool IsSupportedInterface(uint32_t iid) override;
    bool Accept(cISGNodeVisitor* visitor) override;
    // Scenes are not cloned: nothing is made and out is left alone.
    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override;

    // A scene is never a member of a partition, and its bounds are all space.
    void SetPartition(cIBoundedNode*, uintptr_t) override {}
    bool IsInfinite() override { return true; }
    void GetWorldBox(cKRBoundingBox* out, const cKRTransform&) override;
    void GetWorldBox(cKRBoundingBox* out) override;
    bool IntersectsVolume(cIKRIntersectionVolume*, const cKRTransform&) override { return true; }
    bool IntersectsQuery(cIKRIntersectionVolume*) override { return true; }
    bool IntersectNearest(float* distance, cIKRIntersectionVolume*) override;

    void RemoveAll() override;
    void RemovePartition(cIPartitionNode* partition) override;
    void RemoveObject(cIBoundedNode* node) override;
    bool UpdatePartition(cIPartitionNode* partition) override;
    bool AddPartition(cIPartitionNode* partition) override;
    bool UpdateObject(cIBoundedNode* node) override;
    bool AddObject(cIBoundedNode* node) override;
    int VisitVolume(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* volume,
                    const cKRTransform& volumeTransform) override;
    int VisitTester(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* tester) override;
    void PickLinear(float* maxDistance, void** result, cISGPickCallback* callback,
                    cIKRIntersectionVolume* linear) override;
    void CollectVisible(cISGDrawContext* context) override;

    cISGResource* GetSGResource() override { return this; }
    cISGResource* GetSGResourceInterface() override { return this; }
    int QueryVolume(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* volume,
                    const cKRTransform& volumeTransform) override;
    int QueryTester(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* tester) override;
    void* Pick(float* maxDistance, cISGPickCallback* callback, cIKRIntersectionVolume* linear) override;
    void QueryVisible(cISGDrawContext* context) override;
    void FlushPartitioningUpdates() override;
    void QueuePartitioningUpdate(cICompositionTreeNode* node) override;
    void UnqueuePartitioningUpdate(cICompositionTreeNode* node) override;

    // What the scene holds, for inspection: the member arrays (null entries are free
    // slots) and the queued nodes.
    const std::vector<cIPartitionNode*>& GetPartitions() const { return mPartitions; }
    const std::vector<cIBoundedNode*>& GetObjects() const { return mObjects; }
    size_t GetPendingCount() const { return mPendingPartitions.size() + mPendingObjects.size(); }

    // The resource name, else the node name.
    const char* GetName() override;
    using Partition::SetName;
    using cSGResource::SetName;
    cIKRPersistObject* GetSerializable() override { return static_cast<cISGResource*>(this); }
    cIKRPersistObject* GetPersistObject() override { return static_cast<cISGResource*>(this); }
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    cIKRPersistObject* GetIdentity() override { return static_cast<cISGResource*>(this); }
    const char* GetNameSuffix() override { return "_scen"; }
    const char* GetTypeCode() override { return "5sc"; }

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }

private:
    cSceneNode();
    ~cSceneNode() override;

    // Puts a member into its array by slot reuse and tells it its handle.
    void PutPartition(cIPartitionNode* partition);
    void PutObject(cIBoundedNode* node);
    // Forgets every queued node (their queue marks cleared).
    void DropQueue();
    void FlushPartition(cIPartitionNode* partition);
    void FlushObject(cIBoundedNode* node);
    // Drops the free slots of an array when more than 15 percent are free, telling the
    // moved members their new index.
    template <class T>
    void Compact(std::vector<T*>& members, std::vector<uint32_t>& freeSlots);

    std::vector<cIPartitionNode*> mPartitions;
    std::vector<uint32_t> mFreePartitionSlots;
    std::vector<cIBoundedNode*> mObjects;
    std::vector<uint32_t> mFreeObjectSlots;
    std::vector<cIPartitionNode*> mPendingPartitions;
    std::vector<cIBoundedNode*> mPendingObjects;
};
