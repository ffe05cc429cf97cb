#include "scenegraph/nodes/SGSpatial.h"

#include "framework/log/BQDebugMessage.h"
#include "scenegraph/nodes/IBoundedNode.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/ISGSpatialScene.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kStaleBit = kCachedSpatialDataUpdateReqMaskBit;
constexpr uint32_t kQueuedBit = kPartitioningUpdateReqMaskBit;
constexpr size_t kFirstSkeletonBones = 50;

bool Has(uint32_t bits, uint32_t bit) { return (bits >> bit) & 1u; }

cISGSceneQueue* QueueOf(cICompositionTreeNode* scene) {
    void* queue = nullptr;
    return scene && scene->QueryInterface(cISGSceneQueue::kIID, &queue) ? static_cast<cISGSceneQueue*>(queue)
                                                                          : nullptr;
}

cISGPartitionMembers* MembersOf(cICompositionTreeNode* partition) {
    void* members = nullptr;
    return partition && partition->QueryInterface(cISGPartitionMembers::kIID, &members)
               ? static_cast<cISGPartitionMembers*>(members)
               : nullptr;
}

void TellQueueChanged(cICompositionTreeNode* node) {
    cKRTypedValueOf<0> empty{{kKRTypedNone}};
    node->BroadcastMessage(kSGMsgPartitioningUpdateReqStateChanged, 0, &empty);
}

void Queue(cICompositionTreeNode* node, cISGSceneQueue* queue) {
    queue->QueuePartitioningUpdate(node);
    node->SetMaskBit(kQueuedBit, true);
    TellQueueChanged(node);
}

// The scene queue of a walk, looked up on first need: finding the scene climbs to the
// root, which a walk over nodes that need no queue never pays.
class cLazySceneQueue {
public:
    explicit cLazySceneQueue(cICompositionTreeNode* root) : mRoot(root) {}
    cISGSceneQueue* Get() {
        if (mRoot) mQueue = QueueOf(std::exchange(mRoot, nullptr)->GetScene());
        return mQueue;
    }

private:
    cICompositionTreeNode* mRoot;
    cISGSceneQueue* mQueue = nullptr;
};

// Pushes the children so that the first is taken first.
void PushChildren(std::vector<cICompositionTreeNode*>& stack, cICompositionTreeNode* node) {
    const size_t from = stack.size();
    for (cICompositionTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        stack.push_back(child);
    std::reverse(stack.begin() + ptrdiff_t(from), stack.end());
}

// MarkStale (stopping at stale subtrees) or the attach walk (marking every node).
void MarkWalk(cICompositionTreeNode* root, bool stopAtStale) {
    cLazySceneQueue scene(root);
    std::vector<cICompositionTreeNode*> stack{root};
    while (!stack.empty()) {
        cICompositionTreeNode* node = stack.back();
        stack.pop_back();
        const uint32_t bits = node->GetMaskBits();
        if (stopAtStale && Has(bits, kStaleBit)) continue;
        node->SetMaskBit(kStaleBit, true);
        if (Has(bits, kBoundedNodeMaskBit) && !Has(bits, kQueuedBit))
            if (cISGSceneQueue* queue = scene.Get()) Queue(node, queue);
        if (Has(bits, kPartitionNodeMaskBit))
            if (cISGPartitionMembers* members = MembersOf(node)) members->RemoveAll();
        PushChildren(stack, node);
    }
}

void LeavePartition(cICompositionTreeNode* node, uint32_t bits) {
    cKRAutoRef<cIBoundedNode> bounded;
    if (!node->QueryInterface(cIBoundedNode::kIID, bounded.ReceiveVoid())) return;
    cISGPartitionMembers* members = MembersOf(bounded->GetPartition());
    if (!members) return;
    if (Has(bits, kPartitionNodeMaskBit))
        members->RemovePartition(node);
    else
        members->RemoveObject(node);
}

void DetachWalk(cICompositionTreeNode* root) {
    cLazySceneQueue scene(root);
    std::vector<cICompositionTreeNode*> stack{root};
    while (!stack.empty()) {
        cICompositionTreeNode* node = stack.back();
        stack.pop_back();
        node->SetMaskBit(kStaleBit, true);
        const uint32_t bits = node->GetMaskBits();
        if (Has(bits, kBoundedNodeMaskBit)) {
            cISGSceneQueue* queue = Has(bits, kQueuedBit) ? scene.Get() : nullptr;
            if (queue) {
                queue->UnqueuePartitioningUpdate(node);
                node->SetMaskBit(kQueuedBit, false);
                TellQueueChanged(node);
            }
            LeavePartition(node, bits);
            // A partition that leaves the tree gives up its members: they are filed again
            // at the scene (those inside the leaving subtree are unqueued as the walk
            // reaches them).
            if (Has(bits, kPartitionNodeMaskBit))
                if (cISGPartitionMembers* members = MembersOf(node)) members->RemoveAll();
        }
        PushChildren(stack, node);
    }
}

// The shared work lists of the refresh: the bones of the current skeleton, the shape
// nodes waiting for them, and the skeleton roots still to process.
struct sWorkLists {
    std::vector<sSGBoneEntry> bones;
    std::vector<sSGBoneEntry> shapes;
    std::vector<sSGBoneEntry> roots;
    bool running = false;
};

sWorkLists& WorkLists() {
    static sWorkLists lists = [] {
        sWorkLists made;
        made.bones.reserve(kFirstSkeletonBones);
        return made;
    }();
    return lists;
}

void Append(std::vector<sSGBoneEntry>& list, cICompositionTreeNode* node, int32_t bone,
            const cKRRigidTransform& world) {
    list.push_back(sSGBoneEntry{node, bone, world});
}

// Refreshes the nodes of one skeleton below (and with) start, in pre-order; nested
// skeleton roots go to the root list, bones to the bone list, shape nodes to the shape
// list (in the order a recursive walk would list them).
void Collect(sWorkLists& lists, cICompositionTreeNode* start, const cKRRigidTransform& startWorld) {
    struct sPending {
        cICompositionTreeNode* node;
        cKRRigidTransform world;
    };
    std::vector<sPending> stack{{start, startWorld}};
    std::vector<sPending> children;
    while (!stack.empty()) {
        const sPending item = stack.back();
        stack.pop_back();
        const int32_t bone = item.node->GetBoneID();
        if (item.node != start && bone != kSGNoBone) Append(lists.bones, nullptr, bone, item.world);
        if (item.node->TestMaskBit(kShapeRefNodeMaskBit))
            Append(lists.shapes, item.node, kSGNoBone, item.world);
        else
            item.node->UpdateCachedSpatialData(item.world, nullptr, 0);
        children.clear();
        for (cICompositionTreeNode* child = item.node->GetFirstChild(); child; child = child->GetNextSibling()) {
            sPending next{child, {}};
            child->ApplyLocalRigidTransform(&next.world, item.world);
            if (child->GetBoneID() == kSGRootBone)
                Append(lists.roots, child, kSGNoBone, next.world);
            else
                children.push_back(next);
        }
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

}  // namespace

cKRRigidTransform SGIdentityTransform() { return cKRRigidTransform{}; }

cKRRigidTransform SGCompose(const cKRRigidTransform& first, const cKRRigidTransform& second) {
    cKRRigidTransform out = first;
    out.Compose(second);
    return out;
}

cICompositionTreeNode* SGFindSkeletonRoot(cICompositionTreeNode* node) {
    const int32_t bone = node->GetBoneID();
    if (bone == kSGNoBone || bone == kSGRootBone) return node;
    for (cICompositionTreeNode* up = node->GetParent(); up; up = up->GetParent()) {
        if (up->GetBoneID() != kSGRootBone) continue;
        return up->TestMaskBit(kSceneNodeMaskBit) ? node : up;
    }
    return node;
}

void SGInvalidateSpatialData(cICompositionTreeNode* node) {
    if (node->TestMaskBit(kStaleBit)) return;
    MarkWalk(SGFindSkeletonRoot(node), true);
}

void SGAttachSubtree(cICompositionTreeNode* node) {
    MarkWalk(SGFindSkeletonRoot(node), false);
}

void SGDetachSubtree(cICompositionTreeNode* node) {
    DetachWalk(SGFindSkeletonRoot(node));
}

void SGRequestPartitioning(cICompositionTreeNode* node) {
    if (node->TestMaskBit(kQueuedBit)) return;
    if (cISGSceneQueue* queue = QueueOf(node->GetScene())) Queue(node, queue);
}

void SGUpdateSpatialData(cICompositionTreeNode* node) {
    sWorkLists& lists = WorkLists();
    assert(!lists.running && "UpdateSpatialData re-entered");
    if (lists.running) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log("KRSceneGraph", 2, "spatial update re-entered: refused\n");
        return;
    }
    lists.running = true;
    while (node->GetParent() && node->GetParent()->TestMaskBit(kStaleBit)) node = node->GetParent();
    cKRRigidTransform parentWorld;
    if (cICompositionTreeNode* parent = node->GetParent()) parent->GetWorldRigidTransform(&parentWorld);
    cKRRigidTransform world;
    node->ApplyLocalRigidTransform(&world, parentWorld);
    Append(lists.roots, node, kSGNoBone, world);
    // The root list grows while it is worked through: index, not iterators.
    for (size_t i = 0; i < lists.roots.size(); ++i) {
        const sSGBoneEntry root = lists.roots[i];
        if (root.node->GetBoneID() == kSGRootBone) Append(lists.bones, nullptr, kSGRootBone, root.world);
        Collect(lists, root.node, root.world);
        for (const sSGBoneEntry& shape : lists.shapes)
            shape.node->UpdateCachedSpatialData(shape.world, lists.bones.data(), uint32_t(lists.bones.size()));
        lists.bones.clear();
        lists.shapes.clear();
    }
    lists.roots.clear();
    lists.running = false;
}
