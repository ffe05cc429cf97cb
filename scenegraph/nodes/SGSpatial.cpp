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

// A node of the current skeleton whose children are being walked: its world (by index),
// R(its world rotation) for composing each child, its own next sibling (where the walk
// goes on once its children are done) and its place in the skeleton's visiting order.
struct sSGWalkLevel {
    Matrix3f rotation;
    cICompositionTreeNode* next;
    uint32_t world;
    uint32_t visit;
};

// The shared work lists of the refresh. Every world transform of the current skeleton is
// written once, by the composition itself, into the world list; the bones and the shape
// nodes keep indices into it, and the bone entries are only put together when the
// skeleton has shape nodes to hand them to. Nested skeleton roots keep the visit number of
// their parent beside the root list, to be put in their parents' order. The lists keep
// their capacity between refreshes, so a refresh allocates nothing once they have grown.
struct sWorkLists {
    std::vector<cKRRigidTransform> worlds;
    std::vector<sSGIndexed> boneIndices;
    std::vector<sSGIndexed> shapes;
    std::vector<sSGBoneEntry> bones;
    std::vector<sSGBoneEntry> roots;
    std::vector<uint32_t> rootParents;
    std::vector<sSGWalkLevel> levels;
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

// A visited node: its bone is listed, a shape node waits for the skeleton's bones, any
// other node takes its world now.
void VisitNode(sWorkLists& lists, cICompositionTreeNode* node, const sSGSpatialView& view, int32_t bone,
               uint32_t world) {
    if (bone != kSGNoBone) AppendIndexed(lists.boneIndices, nullptr, bone, world);
    if (Has(view.maskBits, kShapeRefNodeMaskBit))
        AppendIndexed(lists.shapes, node, kSGNoBone, world);
    else
        node->UpdateCachedSpatialData(lists.worlds[world], nullptr, 0);
}

// Enters the children of the node just visited; false when it has none.
bool Descend(sWorkLists& lists, const sSGSpatialView& view, uint32_t world, uint32_t visit) {
    if (!view.firstChild) return false;
    sSGWalkLevel& level = lists.levels.emplace_back();
    Quaternionf::ToMatrix3(level.rotation, lists.worlds[world].rotation);
    level.next = view.nextSibling;
    level.world = world;
    level.visit = visit;
    return true;
}

// The nested skeleton roots found in one skeleton are listed as the walk reaches them;
// they are handed on in the order of their parents' visits (siblings in list order), as
// when every node lists its nested children on its visit. Mostly in order already.
void OrderNestedRoots(sWorkLists& lists, size_t from) {
    if (std::is_sorted(lists.rootParents.begin(), lists.rootParents.end())) {
        lists.rootParents.clear();
        return;
    }
    std::vector<std::pair<uint32_t, sSGBoneEntry>> keyed;
    keyed.reserve(lists.rootParents.size());
    for (size_t i = 0; i < lists.rootParents.size(); ++i)
        keyed.emplace_back(lists.rootParents[i], lists.roots[from + i]);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) lists.roots[from + i] = keyed[i].second;
    lists.rootParents.clear();
}

// Refreshes the nodes of one skeleton below (and with) start, in pre-order, following the
// tree's own links: one level per node whose children are being walked. Nested skeleton
// roots go to the root list, bones to the bone list, shape nodes to the shape list (in
// the order a recursive walk would list them). Each node is asked for its view once.
void Collect(sWorkLists& lists, cICompositionTreeNode* start, const cKRRigidTransform& startWorld) {
    lists.worlds.clear();
    lists.worlds.push_back(startWorld);
    lists.levels.clear();
    const size_t firstNestedRoot = lists.roots.size();
    sSGSpatialView view;
    start->GetSpatialView(&view);
    if (view.bone == kSGRootBone) AppendIndexed(lists.boneIndices, nullptr, kSGRootBone, 0);
    VisitNode(lists, start, view, kSGNoBone, 0);
    uint32_t visits = 0;
    cICompositionTreeNode* node = nullptr;
    if (Descend(lists, view, 0, visits)) {
        lists.levels.back().next = nullptr;  // the walk ends when it climbs back to start
        node = view.firstChild;
    }
    while (node) {
        const sSGWalkLevel& parent = lists.levels.back();
        node->GetSpatialView(&view);
        const uint32_t world = uint32_t(lists.worlds.size());
        cKRRigidTransform& composed = lists.worlds.emplace_back();
        if (view.local)
            cKRRigidTransform::ComposeIntoRotated(composed, *view.local, lists.worlds[parent.world], parent.rotation);
        else
            composed = lists.worlds[parent.world];
        if (view.bone == kSGRootBone) {
            Append(lists.roots, node, kSGNoBone, composed);
            lists.rootParents.push_back(parent.visit);
            lists.worlds.pop_back();
        } else {
            VisitNode(lists, node, view, view.bone, world);
            if (Descend(lists, view, world, ++visits)) {
                node = view.firstChild;
                continue;
            }
        }
        // On to the next sibling, else up to the nearest level that has one.
        node = view.nextSibling;
        while (!node && !lists.levels.empty()) {
            node = lists.levels.back().next;
            lists.levels.pop_back();
        }
    }
    OrderNestedRoots(lists, firstNestedRoot);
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
