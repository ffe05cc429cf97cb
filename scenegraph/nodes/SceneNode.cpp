/*
 * Keeps a tree's partitions and bounded nodes filed by slot in two arrays and answers volume, pick
 * and visibility queries over them. A node that changes is put on one of two pending lists. The
 * Query methods and Pick flush those lists before they walk the arrays, so a walk sees current
 * filing. A flush offers each node to the child partitions first and keeps in the scene what none
 * of them takes. The arrays and lists hold plain pointers, and a filed member stores the scene and
 * its slot index, so array entry and member must change together.
 */
#include "scenegraph/nodes/SceneNode.h"

#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "scenegraph/nodes/IRenderableNode.h"
#include "scenegraph/nodes/PartitionChain.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"

#include <algorithm>
#include <cfloat>

namespace {

constexpr char kLogGroup[] = "KRSceneGraph";
constexpr int32_t kLogLevelError = 2;
constexpr int32_t kMessageLevel = 8;

bool Has(cICompositionTreeNode* node, uint32_t bit) { return node->TestMaskBit(bit) != 0; }

// Removes the first match only and keeps the order of the rest; a node that is not in the list is
// no error.
template <class T>
void Erase(std::vector<T*>& list, T* node) {
    auto found = std::find(list.begin(), list.end(), node);
    if (found != list.end()) list.erase(found);
}

cKRServiceRef<cIKRSceneGraphSystem> System() { return cKRServiceRef<cIKRSceneGraphSystem>(cIKRSceneGraphSystem::kServiceID); }

}  // namespace

cSceneNode::cSceneNode() {
    SetMaskBit(kPartitionNodeMaskBit, true);
    SetMaskBit(kSceneNodeMaskBit, true);
    // FlushPartition reads this mark as a request to recompute cached spatial data. The scene's
    // box is a constant, so the scene starts without the request.
    SetMaskBit(kCachedSpatialDataUpdateReqMaskBit, false);
    // Bone 0 makes the scene the boundary of every skeleton-root search.
    SetBoneID(kSGRootBone);
    // The scene registers under its cISceneNode address, and the destructor must pass that same
    // address. With several base classes a cast to another base could give a different pointer.
    // Without the service both steps are skipped.
    if (cKRServiceRef<cIKRSceneGraphSystem> system = System(); system)
        system->RegisterScene(static_cast<cISceneNode*>(this));
}

cSceneNode::~cSceneNode() {
    // The queue is dropped: every queued node is in the tree, which is leaving.
    DropQueue();
    // Every bounded node of the tree leaves its partition before the tree is taken apart
    // (the children of a dying node are removed without their detach walk), so that no
    // partition outlives the scene with members that are gone. Partitions that give up
    // their members queue them here again: the queue is dropped once more.
    for (cICompositionTreeNode* child = GetFirstChild(); child; child = child->GetNextSibling()) SGDetachSubtree(child);
    DropQueue();
    // What is still filed loses its pointer back to the scene here, while the arrays are intact.
    // Null entries are free slots.
    for (cIPartitionNode* partition : mPartitions)
        if (partition) partition->SetPartition(nullptr, 0);
    for (cIBoundedNode* node : mObjects)
        if (node) node->SetPartition(nullptr, 0);
    if (cKRServiceRef<cIKRSceneGraphSystem> system = System(); system)
        system->UnregisterScene(static_cast<cISceneNode*>(this));
}

// The marks are cleared through the queued pointers, so each queued node must still be alive here.
// Clearing the lists alone would leave nodes marked as queued when they are not.
void cSceneNode::DropQueue() {
    for (cIPartitionNode* partition : mPendingPartitions) partition->SetMaskBit(kPartitioningUpdateReqMaskBit, false);
    for (cIBoundedNode* node : mPendingObjects) node->SetMaskBit(kPartitioningUpdateReqMaskBit, false);
    mPendingPartitions.clear();
    mPendingObjects.clear();
}

bool cSceneNode::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cISceneNode::kIID) return KRAnswerInterface<cISceneNode>(this, out);
    // The spatial upkeep calls through it for one operation: no reference.
    if (iid == cISGSceneQueue::kIID) {
        *out = static_cast<cISGSceneQueue*>(this);
        return true;
    }
    // These ids are answered before the base class sees them, so that callers get the resource
    // part of the object. References taken through it still count on the node, because AddRef and
    // Release are overridden for both parts.
    if (iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID || iid == cISGResource::kIID ||
        iid == cISGResource::kPersistResource2IID)
        return KRAnswerInterface<cISGResource>(this, out);
    if (iid == cIKRPersistResource::kIID) return KRAnswerInterface<cIKRPersistResource>(this, out);
    return Partition::QueryInterface(iid, out);
}

uint32_t cSceneNode::GetRefCount() { return Partition::GetRefCount(); }

bool cSceneNode::IsSupportedInterface(uint32_t iid) {
    return iid == cISceneNode::kIID || iid == cISGResource::kIID || Partition::IsSupportedInterface(iid);
}

bool cSceneNode::Accept(cISGNodeVisitor* visitor) { return visitor && visitor->VisitSceneNode(this); }

bool cSceneNode::Clone(uint32_t, uint32_t, void**, cSGCloneContext*) { return false; }

void cSceneNode::GetWorldBox(cKRBoundingBox* out, const cKRTransform&) { GetWorldBox(out); }

void cSceneNode::GetWorldBox(cKRBoundingBox* out) {
    // The limits are finite, but max minus min overflows float to infinity, so code that needs a
    // size or centre should ask IsInfinite first.
    out->min = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    out->max = {FLT_MAX, FLT_MAX, FLT_MAX};
}

bool cSceneNode::IntersectNearest(float* distance, cIKRIntersectionVolume*) {
    // Any query already lies inside all space, so the nearest distance is zero and the query
    // volume is not looked at.
    if (distance) *distance = 0.0f;
    return true;
}

void cSceneNode::PutPartition(cIPartitionNode* partition) {
    partition->SetPartition(this, PutInSlot(mPartitions, mFreePartitionSlots, partition));
}

void cSceneNode::PutObject(cIBoundedNode* node) { node->SetPartition(this, PutInSlot(mObjects, mFreeObjectSlots, node)); }

void cSceneNode::RemovePartition(cIPartitionNode* partition) {
    const uintptr_t slot = partition->GetPartitionHandle();
    // An unfiled member has handle 0, which is also a valid index, so the handle alone proves
    // nothing. The container, the range and the slot's content must all agree, or the call does
    // nothing; without this an unfiled partition could free another member's slot.
    if (partition->GetPartition() != this || slot >= mPartitions.size() || mPartitions[slot] != partition) return;
    FreeSlot(mPartitions, mFreePartitionSlots, uint32_t(slot));
    partition->SetPartition(nullptr, 0);
}

void cSceneNode::RemoveObject(cIBoundedNode* node) {
    const uintptr_t slot = node->GetPartitionHandle();
    if (node->GetPartition() != this || slot >= mObjects.size() || mObjects[slot] != node) return;
    FreeSlot(mObjects, mFreeObjectSlots, uint32_t(slot));
    node->SetPartition(nullptr, 0);
}

bool cSceneNode::UpdatePartition(cIPartitionNode* partition) {
    // Answering false after the removal makes FlushPartition call AddPartition, which files the
    // partition afresh from the root. Changed bounds may now fit inside a sibling or enclose one.
    RemovePartition(partition);
    return false;
}

// Each member is taken out first and then asks to be partitioned again, so it has no container
// when the next flush reaches it and is filed as if new.
void cSceneNode::RemoveAll() {
    for (size_t i = 0; i < mPartitions.size(); ++i)
        if (cIPartitionNode* partition = mPartitions[i]) {
            RemovePartition(partition);
            SGRequestPartitioning(partition);
        }
    for (size_t i = 0; i < mObjects.size(); ++i)
        if (cIBoundedNode* node = mObjects[i]) {
            RemoveObject(node);
            SGRequestPartitioning(node);
        }
}

bool cSceneNode::AddPartition(cIPartitionNode* partition) {
    if (!SGMayFilePartition(this, partition)) {
        cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "scene: a scene, or a partition that holds this one, is not filed in it\n");
        return false;
    }
    // The first child in slot order that accepts the partition keeps it, and that child may pass
    // it further down in the same way.
    for (cIPartitionNode* child : mPartitions)
        if (child && child->AddPartition(partition)) return true;
    // The new partition may enclose existing ones: they move into it.
    for (size_t i = 0; i < mPartitions.size(); ++i) {
        cIPartitionNode* child = mPartitions[i];
        if (!child) continue;
        // The child is detached before it is offered, so the new partition sees it as unfiled. If
        // it is refused, it gets the same slot back, which its array entry never left.
        child->SetPartition(nullptr, 0);
        if (partition->AddPartition(child))
            FreeSlot(mPartitions, mFreePartitionSlots, uint32_t(i));
        else
            child->SetPartition(this, i);
    }
    // The new partition enters the array only after the loop above, which would otherwise offer it
    // to itself.
    PutPartition(partition);
    // The new partition may take objects the scene holds: they are filed again.
    for (cIBoundedNode* node : mObjects)
        if (node) SGRequestPartitioning(node);
    return true;
}

// This does not fail: the scene itself keeps what no child partition accepts.
bool cSceneNode::AddObject(cIBoundedNode* node) {
    for (cIPartitionNode* child : mPartitions)
        if (child && child->AddObject(node)) return true;
    PutObject(node);
    return true;
}

bool cSceneNode::UpdateObject(cIBoundedNode* node) {
    // The slot is remembered because SetPartition clears the handle. The array entry stays until a
    // child has accepted the node, so a refusal needs only the old slot restored. The check before
    // freeing covers a node whose handle does not belong to this array.
    const uintptr_t slot = node->GetPartitionHandle();
    node->SetPartition(nullptr, 0);
    for (cIPartitionNode* child : mPartitions)
        if (child && child->AddObject(node)) {
            if (slot < mObjects.size() && mObjects[slot] == node) FreeSlot(mObjects, mFreeObjectSlots, uint32_t(slot));
            return true;
        }
    node->SetPartition(this, slot);
    return true;
}

void cSceneNode::QueuePartitioningUpdate(cICompositionTreeNode* node) {
    // A partition is itself a bounded node, so the mask bit is tested first to send it to the
    // partition list. Nothing here looks for duplicates: a node queued twice is filed twice.
    if (Has(node, kPartitionNodeMaskBit)) {
        if (auto* partition = dynamic_cast<cIPartitionNode*>(node)) return mPendingPartitions.push_back(partition);
    } else if (auto* bounded = dynamic_cast<cIBoundedNode*>(node)) {
        return mPendingObjects.push_back(bounded);
    }
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kLogLevelError, "scene: a node without bounds asked to be partitioned: not queued\n");
}

void cSceneNode::UnqueuePartitioningUpdate(cICompositionTreeNode* node) {
    if (Has(node, kPartitionNodeMaskBit)) {
        if (auto* partition = dynamic_cast<cIPartitionNode*>(node)) Erase(mPendingPartitions, partition);
    } else if (auto* bounded = dynamic_cast<cIBoundedNode*>(node)) {
        Erase(mPendingObjects, bounded);
    }
}

void cSceneNode::FlushPartition(cIPartitionNode* partition) {
    // The spatial data is brought up to date before filing, because containment is decided from
    // the partition's bounds.
    if (Has(partition, kCachedSpatialDataUpdateReqMaskBit)) SGUpdateSpatialData(partition);
    auto* container = dynamic_cast<cIPartitionNode*>(partition->GetPartition());
    // A container that can keep the partition answers true. Otherwise, or with no container, the
    // search restarts at the scene. A refusal by AddPartition is not retried: the mark is cleared
    // below and the partition stays unfiled.
    if (!container || !container->UpdatePartition(partition)) AddPartition(partition);
    partition->SetMaskBit(kPartitioningUpdateReqMaskBit, false);
}

void cSceneNode::FlushObject(cIBoundedNode* node) {
    auto* container = dynamic_cast<cIPartitionNode*>(node->GetPartition());
    // A node that should be filed is updated in its container or added from the root; one that
    // should not be is only taken out of the container it has.
    if (Has(node, kIncludeInPartitionMaskBit)) {
        if (!node->IsInfinite()) {
            if (!container || !container->UpdateObject(node)) AddObject(node);
        } else if (!container) {
            // Infinite bounds never go into a child partition.
            PutObject(node);
        }
    } else if (container) {
        container->RemoveObject(node);
    }
    if (Has(node, kCachedSpatialDataUpdateReqMaskBit)) SGUpdateSpatialData(node);
    node->SetMaskBit(kPartitioningUpdateReqMaskBit, false);
}

void cSceneNode::FlushPartitioningUpdates() {
    // Filing may queue further nodes (a new partition re-files the scene's objects): the
    // lists are walked by index as they grow, so no queued node is dropped with its mark set.
    for (size_t i = 0; i < mPendingPartitions.size(); ++i) FlushPartition(mPendingPartitions[i]);
    mPendingPartitions.clear();
    // Objects come second so that they are offered to partitions already in place. The objects
    // that AddPartition queues again land in this list and are filed in the same flush.
    for (size_t i = 0; i < mPendingObjects.size(); ++i) FlushObject(mPendingObjects[i]);
    mPendingObjects.clear();
    // Compaction changes handles, so it waits until both lists have been worked through.
    Compact(mPartitions, mFreePartitionSlots);
    Compact(mObjects, mFreeObjectSlots);
}

template <class T>
void cSceneNode::Compact(std::vector<T*>& members, std::vector<uint32_t>& freeSlots) {
    // With one free slot, 6 members compact (6 is below 6.67) and 10 do not. With no free slot the
    // right side is 0 and nothing happens.
    if (!(float(members.size()) < kCompactionFactor * float(freeSlots.size()))) return;
    freeSlots.clear();
    const auto firstFree = std::find(members.begin(), members.end(), nullptr);
    // Members before the first free slot keep their index, so only those after it are told a new
    // one. From a, null, b, c the array becomes a, b, c; b is told 1 and c is told 2.
    const size_t from = size_t(firstFree - members.begin());
    members.erase(std::remove(firstFree, members.end(), nullptr), members.end());
    for (size_t i = from; i < members.size(); ++i) members[i]->SetPartition(this, i);
}

int cSceneNode::VisitVolume(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* volume,
                            const cKRTransform& volumeTransform) {
    // A result of 1 from a visitor or child ends the whole walk and is passed up; other results
    // let it go on. The volume test here only skips child partitions: the scene's own objects go
    // to the visitor untested.
    for (cIPartitionNode* child : mPartitions)
        if (child && child->IntersectsVolume(volume, volumeTransform) &&
            child->VisitVolume(visitor, volume, volumeTransform) == 1)
            return 1;
    for (size_t i = 0; i < mObjects.size(); ++i)
        if (cIBoundedNode* node = mObjects[i])
            if (visitor->VisitVolume(node, volume, volumeTransform) == 1) return 1;
    return 0;
}

int cSceneNode::VisitTester(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* tester) {
    for (cIPartitionNode* child : mPartitions)
        if (child && child->IntersectsQuery(tester) && child->VisitTester(visitor, tester) == 1) return 1;
    for (size_t i = 0; i < mObjects.size(); ++i)
        if (cIBoundedNode* node = mObjects[i])
            if (visitor->VisitTester(node, tester) == 1) return 1;
    return 0;
}

// There is no early stop. The same distance and result pointers go to every child and callback, so
// what one hit writes is what the next one reads.
void cSceneNode::PickLinear(float* maxDistance, void** result, cISGPickCallback* callback,
                            cIKRIntersectionVolume* linear) {
    for (cIPartitionNode* child : mPartitions)
        if (child && child->IntersectsQuery(linear)) child->PickLinear(maxDistance, result, callback, linear);
    for (size_t i = 0; i < mObjects.size(); ++i)
        if (cIBoundedNode* node = mObjects[i]) callback->Hit(result, maxDistance, node, linear);
}

void cSceneNode::CollectVisible(cISGDrawContext* context) {
    for (cIPartitionNode* child : mPartitions)
        if (child) child->CollectVisible(context);
    for (size_t i = 0; i < mObjects.size(); ++i) {
        cIBoundedNode* node = mObjects[i];
        // The two mask bits are tested before the costlier dynamic_cast. Drawing is then up to the
        // context's Accepts and the node's own AddToView, whose answer is not used.
        if (!node || !Has(node, kRenderableNodeMaskBit) || !Has(node, kAddToDisplayListMaskBit)) continue;
        auto* renderable = dynamic_cast<cIRenderableNode*>(node);
        if (renderable && context->Accepts(renderable)) renderable->AddToView(context, 0);
    }
}

int cSceneNode::QueryVolume(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* volume,
                            const cKRTransform& volumeTransform) {
    // Filing is put off until a query needs it. Calling VisitVolume directly skips this step and
    // may miss or misplace nodes that are still queued.
    if (GetPendingCount()) FlushPartitioningUpdates();
    return VisitVolume(visitor, volume, volumeTransform);
}

int cSceneNode::QueryTester(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* tester) {
    if (GetPendingCount()) FlushPartitioningUpdates();
    return VisitTester(visitor, tester);
}

void* cSceneNode::Pick(float* maxDistance, cISGPickCallback* callback, cIKRIntersectionVolume* linear) {
    if (GetPendingCount()) FlushPartitioningUpdates();
    // Null is returned when no callback wrote a result.
    void* result = nullptr;
    PickLinear(maxDistance, &result, callback, linear);
    return result;
}

void cSceneNode::QueryVisible(cISGDrawContext* context) {
    if (GetPendingCount()) FlushPartitioningUpdates();
    CollectVisible(context);
}

const char* cSceneNode::GetName() {
    const char* resourceName = cSGResource::GetName();
    return resourceName && *resourceName ? resourceName : Partition::GetName();
}

void cSceneNode::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cSceneNode::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    // The order must match Write: class header, resource part, partition part. The first part that
    // fails stops the read, and the parts before it stay applied.
    return serializer->ReadClassHeader(&header) && cSGResource::Read(serializer) && ReadPartitionPart(serializer);
}

bool cSceneNode::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    return serializer->WriteClassHeader(header) && cSGResource::Write(serializer) && WritePartitionPart(serializer);
}
