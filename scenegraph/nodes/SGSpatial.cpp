#include "scenegraph/nodes/SGSpatial.h"

#include "framework/log/BQDebugMessage.h"
#include "math/KRRigidComposer.h"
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

// A shape node of the current skeleton and the index of its world transform.
struct sSGIndexed {
    cICompositionTreeNode* node;
    uint32_t world;
};

// A node of the current skeleton whose children are being walked: its world held ready
// for composing each child, its own next sibling (where the walk goes on once its
// children are done) and its place in the visiting order (the index of its world).
struct sSGWalkLevel {
    cKRRigidComposer world;
    cICompositionTreeNode* next;
    uint32_t visit;
};

// The shared work lists of the refresh. The world transforms of the current skeleton's
// nodes, in visiting order, with each node's bone id beside it; the levels of the walk;
// the shape nodes, which wait for the skeleton's bones, and the bone entries, only put
// together when there are shapes to hand them to. Nested skeleton roots keep the visit
// number of their parent beside the root list, to be put in their parents' order. The
// world, bone and level buffers are used up to their size and doubled when full; nothing
// is allocated once the lists have grown.
struct sWorkLists {
    std::vector<cKRRigidTransform> worlds;
    std::vector<int32_t> worldBones;
    std::vector<sSGWalkLevel> levels;
    std::vector<sSGIndexed> shapes;
    std::vector<sSGBoneEntry> bones;
    std::vector<sSGBoneEntry> roots;
    std::vector<uint32_t> rootParents;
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

// Makes room for entry index of a buffer used up to its size; answers its data.
template <class tValue>
tValue* Room(std::vector<tValue>& buffer, size_t index) {
    if (index >= buffer.size()) buffer.resize(std::max(2 * buffer.size(), std::max(index + 1, kFirstSkeletonBones)));
    return buffer.data();
}

// A shape node waits for the skeleton's bones; any other node takes its world now.
void UpdateNode(sWorkLists& lists, cICompositionTreeNode* node, uint32_t maskBits, const cKRRigidTransform& world,
                uint32_t index) {
    if (Has(maskBits, kShapeRefNodeMaskBit))
        lists.shapes.push_back(sSGIndexed{node, index});
    else
        node->UpdateCachedSpatialData(world, nullptr, 0);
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
// roots go to the root list, shape nodes to the shape list (in the order a recursive walk
// would list them). Each node is asked for its view once. The buffers and their sizes are
// held in locals (fetched again only when one grows): the calls to the nodes would make
// the compiler read a shared list's bounds again after each. Answers the number of worlds
// written.
size_t Collect(sWorkLists& lists, cICompositionTreeNode* start, const cKRRigidTransform& startWorld) {
    const size_t firstNestedRoot = lists.roots.size();
    cKRRigidTransform* worlds = Room(lists.worlds, 0);
    int32_t* bones = Room(lists.worldBones, 0);
    size_t worldRoom = std::min(lists.worlds.size(), lists.worldBones.size());
    sSGWalkLevel* levels = Room(lists.levels, 0);
    sSGWalkLevel* levelsEnd = levels + lists.levels.size();
    sSGSpatialView view;
    start->GetSpatialView(&view);
    worlds[0] = startWorld;
    bones[0] = view.bone == kSGRootBone ? kSGRootBone : kSGNoBone;
    if (!view.refreshed) UpdateNode(lists, start, view.maskBits, worlds[0], 0);
    size_t count = 1;
    cICompositionTreeNode* node = view.firstChild;
    // The level whose children are being walked; the first is start's, whose next is null
    // so that the walk ends when it climbs back to start.
    sSGWalkLevel* top = levels;
    if (node) *top = sSGWalkLevel{cKRRigidComposer(cKRRigidLanes::Load(worlds[0])), nullptr, 0};
    while (node) {
        node->GetSpatialView(&view);
        if (count == worldRoom) {
            worlds = Room(lists.worlds, count);
            bones = Room(lists.worldBones, count);
            worldRoom = std::min(lists.worlds.size(), lists.worldBones.size());
        }
        // Kept in registers as well: a parent's level is built from them, not read back.
        const cKRRigidLanes lanes = view.local ? top->world.Compose(*view.local) : top->world.Parent();
        cKRRigidTransform& world = worlds[count];
        lanes.Store(world);
        if (view.bone == kSGRootBone) {
            Append(lists.roots, node, kSGNoBone, world);
            lists.rootParents.push_back(top->visit);
        } else {
            bones[count] = view.bone;
            // UpdateNode spelled out: a call per node costs more than its body.
            if (!view.refreshed) {
                if (Has(view.maskBits, kShapeRefNodeMaskBit))
                    lists.shapes.push_back(sSGIndexed{node, uint32_t(count)});
                else
                    node->UpdateCachedSpatialData(world, nullptr, 0);
            }
            ++count;
            if (view.firstChild) {
                if (top + 1 == levelsEnd) {
                    const size_t depth = size_t(top - levels) + 1;
                    levels = Room(lists.levels, depth);
                    levelsEnd = levels + lists.levels.size();
                    top = levels + depth - 1;
                }
                *++top = sSGWalkLevel{cKRRigidComposer(lanes), view.nextSibling, uint32_t(count - 1)};
                node = view.firstChild;
                continue;
            }
        }
        // On to the next sibling, else up to the nearest level that has one.
        node = view.nextSibling;
        while (!node && top != levels) node = (top--)->next;
    }
    OrderNestedRoots(lists, firstNestedRoot);
    return count;
}

// Hands the skeleton's bones (in visiting order) to its shape nodes and empties the
// skeleton's lists.
void FinishSkeleton(sWorkLists& lists, size_t count) {
    if (!lists.shapes.empty()) {
        for (size_t i = 0; i < count; ++i)
            if (lists.worldBones[i] != kSGNoBone) Append(lists.bones, nullptr, lists.worldBones[i], lists.worlds[i]);
        for (const sSGIndexed& shape : lists.shapes)
            shape.node->UpdateCachedSpatialData(lists.worlds[shape.world], lists.bones.data(),
                                                uint32_t(lists.bones.size()));
    }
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
        FinishSkeleton(lists, Collect(lists, root.node, root.world));
    }
    lists.roots.clear();
    lists.running = false;
}
