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

// A node of the current skeleton known by the index of its world transform in the
// skeleton's world list.
struct sSGIndexed {
    cICompositionTreeNode* node;
    int32_t bone;
    uint32_t world;
};

// The shared work lists of the refresh. Every world transform of the current skeleton is
// written once, by the composition itself, into the world list; the walk, the bones and
// the shape nodes keep indices into it, and the bone entries are only put together when
// the skeleton has shape nodes to hand them to. The pending stack keeps its three columns
// apart so that turning a run of children round moves single words. The lists keep their
// capacity between refreshes, so a refresh allocates nothing once they have grown.
struct sWorkLists {
    std::vector<cKRRigidTransform> worlds;
    std::vector<sSGIndexed> boneIndices;
    std::vector<sSGIndexed> shapes;
    std::vector<sSGBoneEntry> bones;
    std::vector<sSGBoneEntry> roots;
    std::vector<cICompositionTreeNode*> pendingNodes;
    std::vector<int32_t> pendingBones;
    std::vector<uint32_t> pendingWorlds;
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

// Filled field by field in place: a whole entry built aside and copied in would be read
// back wide from narrow stores just made, which stalls.
void AppendIndexed(std::vector<sSGIndexed>& list, cICompositionTreeNode* node, int32_t bone, uint32_t world) {
    sSGIndexed& entry = list.emplace_back();
    entry.node = node;
    entry.bone = bone;
    entry.world = world;
}

void Push(sWorkLists& lists, cICompositionTreeNode* node, int32_t bone, uint32_t world) {
    lists.pendingNodes.push_back(node);
    lists.pendingBones.push_back(bone);
    lists.pendingWorlds.push_back(world);
}

template <class tValue>
void ReverseFrom(std::vector<tValue>& list, size_t from) {
    std::reverse(list.begin() + ptrdiff_t(from), list.end());
}

// Refreshes the nodes of one skeleton below (and with) start, in pre-order; nested
// skeleton roots go to the root list, bones to the bone list, shape nodes to the shape
// list (in the order a recursive walk would list them). Each node's bone id and mask
// bits are read once.
void Collect(sWorkLists& lists, cICompositionTreeNode* start, const cKRRigidTransform& startWorld) {
    lists.worlds.clear();
    lists.worlds.push_back(startWorld);
    if (start->GetBoneID() == kSGRootBone) AppendIndexed(lists.boneIndices, nullptr, kSGRootBone, 0);
    Push(lists, start, kSGNoBone, 0);
    while (!lists.pendingNodes.empty()) {
        cICompositionTreeNode* const node = lists.pendingNodes.back();
        const int32_t bone = lists.pendingBones.back();
        const uint32_t world = lists.pendingWorlds.back();
        lists.pendingNodes.pop_back();
        lists.pendingBones.pop_back();
        lists.pendingWorlds.pop_back();
        if (bone != kSGNoBone) AppendIndexed(lists.boneIndices, nullptr, bone, world);
        if (Has(node->GetMaskBits(), kShapeRefNodeMaskBit))
            AppendIndexed(lists.shapes, node, kSGNoBone, world);
        else
            node->UpdateCachedSpatialData(lists.worlds[world], nullptr, 0);
        // The children go on the stack in order, then their run is turned round so that
        // the first child is taken first. The node's rotation matrix serves all of them.
        cICompositionTreeNode* child = node->GetFirstChild();
        if (!child) continue;
        Matrix3f rotation;
        Quaternionf::ToMatrix3(rotation, lists.worlds[world].rotation);
        const size_t from = lists.pendingNodes.size();
        for (; child; child = child->GetNextSibling()) {
            const uint32_t childWorld = uint32_t(lists.worlds.size());
            lists.worlds.emplace_back();
            child->ApplyLocalRigidTransformRotated(&lists.worlds[childWorld], lists.worlds[world], rotation);
            const int32_t childBone = child->GetBoneID();
            if (childBone == kSGRootBone)
                Append(lists.roots, child, kSGNoBone, lists.worlds[childWorld]);
            else
                Push(lists, child, childBone, childWorld);
        }
        ReverseFrom(lists.pendingNodes, from);
        ReverseFrom(lists.pendingBones, from);
        ReverseFrom(lists.pendingWorlds, from);
    }
}

// Hands the skeleton's bones to its shape nodes and empties the skeleton's lists.
void FinishSkeleton(sWorkLists& lists) {
    if (!lists.shapes.empty()) {
        for (const sSGIndexed& bone : lists.boneIndices)
            Append(lists.bones, nullptr, bone.bone, lists.worlds[bone.world]);
        for (const sSGIndexed& shape : lists.shapes)
            shape.node->UpdateCachedSpatialData(lists.worlds[shape.world], lists.bones.data(),
                                                uint32_t(lists.bones.size()));
    }
    lists.boneIndices.clear();
    lists.bones.clear();
    lists.shapes.clear();
}

}  // namespace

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
        Collect(lists, root.node, root.world);
        FinishSkeleton(lists);
    }
    lists.roots.clear();
    lists.running = false;
}
