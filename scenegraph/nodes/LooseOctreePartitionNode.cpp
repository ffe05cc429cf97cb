#include "scenegraph/nodes/LooseOctreePartitionNode.h"

#include "framework/com/KRNodePool.h"
#include "framework/log/BQDebugMessage.h"
#include "math/IKRLinearVolume.h"
#include "math/KRFrustum.h"
#include "math/KRLinearTests.h"
#include "scenegraph/nodes/IRenderableNode.h"
#include "scenegraph/nodes/OctreeCellTest.h"
#include "scenegraph/nodes/PartitionChain.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

// A member as a query sees it: its box in local space, widened for the query tests'
// rounding (all space for a member not confined to its box). A null object is a hole.
struct sOctreeSlot {
    Vector3f low;
    Vector3f high;
    cIBoundedNode* object = nullptr;
};

// A cell's slots hold its members side by side, so that a query tests their boxes without
// following the entries or touching the members. Slot 0 is the cell's first entry, and
// the others run against list order: a new entry, which goes right after the first in
// the list, is appended, and the last live slot takes over when the first leaves. A
// member leaving from the middle leaves a hole until holes outnumber the members.
struct sOctreeCell {
    sOctreeCell* parent = nullptr;
    std::array<sOctreeCell*, 8> children{};
    sOctreeEntry* firstEntry = nullptr;
    uint32_t entryCount = 0;
    uint32_t holes = 0;
    int16_t depth = 0;
    uint8_t childMask = 0;  // bit n: children[n] is set (a walk tests the bits, not the pointers)
    Vector3f centre;
    std::vector<sOctreeSlot> slots;
};

struct sOctreeEntry {
    cIBoundedNode* object = nullptr;
    sOctreeCell* cell = nullptr;
    sOctreeEntry* next = nullptr;
    sOctreeEntry* prev = nullptr;
    uint32_t slot = 0;  // in the cell's slots
};

// A cell a query reached: its place among the reached cells (the root first, then each
// level's cells, each cell's children together in index order) and the members it offers.
struct cLooseOctreePartitionNode::sOctreeReached {
    sOctreeCell* cell = nullptr;
    uint32_t parent = 0;
    uint32_t childBegin = 0;
    uint32_t childEnd = 0;
    uint32_t foundBegin = 0;
    uint32_t foundEnd = 0;
};

// A member a query offers, with the reached cell and its position in the cell's list.
struct cLooseOctreePartitionNode::sOctreeFound {
    cIBoundedNode* object = nullptr;
    uint32_t record = 0;
    uint32_t position = 0;
};

struct cLooseOctreePartitionNode::sOctreeGathered {
    std::vector<sOctreeReached> reached;
    std::vector<sOctreeFound> found;
    std::vector<uint32_t> order;  // the found members in the order of a depth-first walk
    std::vector<uint32_t> stack;

    // Empties the lists, keeping their room for the next query.
    void Clear() {
        reached.clear();
        found.clear();
        order.clear();
        stack.clear();
    }
    // Fills order: each cell's members before its children's.
    void FindWalkOrder() {
        order.reserve(found.size());
        stack.assign(1, 0);
        while (!stack.empty()) {
            const sOctreeReached& cell = reached[stack.back()];
            stack.pop_back();
            for (uint32_t f = cell.foundBegin; f < cell.foundEnd; ++f) order.push_back(f);
            for (uint32_t c = cell.childEnd; c > cell.childBegin; --c) stack.push_back(c - 1);
        }
    }
};

// The line of a pick in the octree's local space, and the nearest distance it counts from.
struct cLooseOctreePartitionNode::sLocalLine {
    Vector3f origin;
    Vector3f direction;
    float minDistance = 0.0f;
};

namespace {

constexpr char kLogGroup[] = "KRSceneGraph";
constexpr int32_t kLogLevelError = 2;
constexpr int32_t kMessageLevel = 8;
constexpr uint32_t kPoolPageShift = 15;
constexpr uint32_t kChildCount = 8;
constexpr uint32_t kAxisCount = 3;
constexpr uint8_t kAllPlanesInside = cKRFrustum::kFrustumAllInside;
constexpr uint32_t kLineClassID = 0x3ce57cc0;
constexpr uint32_t kSegmentClassID = 0x3ce57f31;
constexpr float kSegmentEnd = 1.0f;
static_assert(cOctreeCellTest::kDepthCount == cLooseOctreePartitionNode::kMaxDepth + 1);

// The pools shared by every octree of the process. They live as long as the process: an
// octree destroyed during static destruction still returns its cells.
cKRNodePagePool& CellPool() {
    static cKRNodePagePool* const pool = new cKRNodePagePool(sizeof(sOctreeCell), kPoolPageShift);
    return *pool;
}

cKRNodePagePool& EntryPool() {
    static cKRNodePagePool* const pool = new cKRNodePagePool(sizeof(sOctreeEntry), kPoolPageShift);
    return *pool;
}

template <class T>
T* NewFrom(cKRNodePagePool& pool) {
    void* memory = pool.AllocateNode();
    if (!memory) throw std::bad_alloc();
    return new (memory) T();
}

template <class T>
void FreeTo(cKRNodePagePool& pool, T* node) {
    node->~T();
    pool.FreeNode(node);
}

float& At(Vector3f& v, uint32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float At(const Vector3f& v, uint32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

Vector3f Uniform(float value) { return {value, value, value}; }

sOctreeSlot LooseOctreeSlotOf(cIBoundedNode* node, const cKRBoundingBox& localBox) {
    sOctreeSlot slot{localBox.min, localBox.max, node};
    if (!node->IsConfinedToWorldBox() || !cOctreeCellTest::WidenMember(&slot.low, &slot.high)) {
        slot.low = Uniform(-std::numeric_limits<float>::infinity());
        slot.high = Uniform(std::numeric_limits<float>::infinity());
    }
    return slot;
}

// Rebuilds the slots without holes, in the order the cell's entries give.
void LooseOctreeCompactSlots(sOctreeCell* cell) {
    std::vector<sOctreeSlot> slots(cell->entryCount);
    sOctreeEntry* entry = cell->firstEntry;
    for (uint32_t position = 0; position < cell->entryCount; ++position, entry = entry->next) {
        const uint32_t index = position == 0 ? 0 : cell->entryCount - position;
        slots[index] = cell->slots[entry->slot];
        entry->slot = index;
    }
    cell->slots.swap(slots);
    cell->holes = 0;
}

// Takes the departed entry's slot out; the cell's entries are already updated.
void LooseOctreeRemoveSlot(sOctreeCell* cell, uint32_t index) {
    cell->slots[index].object = nullptr;
    ++cell->holes;
    auto dropTrailingHoles = [cell] {
        while (!cell->slots.empty() && !cell->slots.back().object) {
            cell->slots.pop_back();
            --cell->holes;
        }
    };
    dropTrailingHoles();
    if (index == 0 && cell->entryCount > 0) {
        // The next entry in the list, the last live slot, becomes the first.
        sOctreeEntry* first = cell->firstEntry;
        assert(first->slot == cell->slots.size() - 1);
        cell->slots[0] = cell->slots.back();
        cell->slots.pop_back();
        --cell->holes;
        first->slot = 0;
        dropTrailingHoles();
    }
    if (cell->holes > cell->entryCount) LooseOctreeCompactSlots(cell);
}

// How many members ahead a gathered query fetches, and how many lines of each: a node
// keeps what its tests read in its first lines.
constexpr size_t kLooseOctreeFetchAhead = 8;
constexpr size_t kLooseOctreeMemberLines = 4;
constexpr size_t kLooseOctreeLineBytes = 64;

void LogRefusedHandle(const char* what) {
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kLogLevelError, "loose octree: %s is not a member here: ignored\n", what);
}

}  // namespace

cLooseOctreePartitionNode::cLooseOctreePartitionNode() {
    SetMaskBit(kPartitionNodeMaskBit, true);
    mRoot = NewFrom<sOctreeCell>(CellPool());
    mHead = NewFrom<sOctreeEntry>(EntryPool());
    mTail = NewFrom<sOctreeEntry>(EntryPool());
    mHead->next = mTail;
    mTail->prev = mHead;
}

cLooseOctreePartitionNode::~cLooseOctreePartitionNode() {
    RemoveAll();
    FreeTo(CellPool(), mRoot);
    FreeTo(EntryPool(), mHead);
    FreeTo(EntryPool(), mTail);
}

bool cLooseOctreePartitionNode::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == cILooseOctreePartitionNode::kIID) return KRAnswerInterface<cILooseOctreePartitionNode>(this, out);
    return Base::QueryInterface(iid, out);
}

bool cLooseOctreePartitionNode::IsSupportedInterface(uint32_t iid) {
    return iid == cILooseOctreePartitionNode::kIID || Base::IsSupportedInterface(iid);
}

bool cLooseOctreePartitionNode::Clone(uint32_t, uint32_t, void**, cSGCloneContext*) { return false; }

void cLooseOctreePartitionNode::SetSize(float size) {
    RemoveAll();
    mHalfExtents = Uniform(size / 2.0f);
    mSize = size;
    SGInvalidateSpatialData(this);
}

void cLooseOctreePartitionNode::UpdateCachedSpatialData(const cKRRigidTransform& world, const sSGBoneEntry* bones,
                                                        uint32_t count) {
    cKRRigidTransform inverse = world;
    inverse.Invert();
    mLocalFrame = SGTransformOf(inverse);
    Base::UpdateCachedSpatialData(world, bones, count);
}

void cLooseOctreePartitionNode::GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) {
    cKRTransform place = SGTransformOf(CachedWorld());
    place.Compose(transform);
    *out = {-mHalfExtents, mHalfExtents};
    out->Transform(place);
}

void cLooseOctreePartitionNode::GetWorldBox(cKRBoundingBox* out) {
    const cKRRigidTransform& world = CachedWorld();
    *out = {-mHalfExtents, mHalfExtents};
    out->TransformRigid(world);
}

bool cLooseOctreePartitionNode::IntersectsVolume(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) {
    return SGVolumeMeetsBox(volume, volumeTransform, mHalfExtents, SGTransformOf(CachedWorld()));
}

bool cLooseOctreePartitionNode::IntersectsQuery(cIKRIntersectionVolume* query) {
    return SGQueryMeetsBox(query, mHalfExtents, SGTransformOf(CachedWorld()));
}

bool cLooseOctreePartitionNode::IntersectNearest(float* distance, cIKRIntersectionVolume* query) {
    float t = 0.0f;
    if (!distance || !SGQueryHitsBox(query, mHalfExtents, SGTransformOf(CachedWorld()), &t) || !(t < *distance))
        return false;
    *distance = t;
    return true;
}

bool cLooseOctreePartitionNode::Fits(cIBoundedNode* node, cKRBoundingBox* localBox) {
    CachedWorld();  // brings the local frame up to date
    node->GetWorldBox(localBox, mLocalFrame);
    const cKRBoundingBox cube{-mHalfExtents, mHalfExtents};
    return cube.Contains(*localBox);
}

Vector3f cLooseOctreePartitionNode::ChildCentre(const sOctreeCell* cell, uint32_t index) const {
    const float half = mSize / float(1u << uint32_t(cell->depth + 1));
    Vector3f centre;
    for (uint32_t axis = 0; axis < kAxisCount; ++axis)
        At(centre, axis) = At(cell->centre, axis) + ((index >> axis) & 1u ? half / 2.0f : -half / 2.0f);
    return centre;
}

sOctreeCell* cLooseOctreePartitionNode::ChildFor(sOctreeCell* cell, const Vector3f& centre, float radius) {
    const float half = mSize / float(1u << uint32_t(cell->depth + 1));
    uint32_t index = 0;
    for (uint32_t axis = 0; axis < kAxisCount; ++axis)
        if (At(centre, axis) > At(cell->centre, axis)) index |= 1u << axis;
    const Vector3f childCentre = ChildCentre(cell, index);
    for (uint32_t axis = 0; axis < kAxisCount; ++axis) {
        const float low = At(childCentre, axis) - half;
        const float high = At(childCentre, axis) + half;
        if (!(low <= At(centre, axis) - radius && high >= At(centre, axis) + radius)) return nullptr;
    }
    sOctreeCell*& child = cell->children[index];
    if (!child) {
        child = NewFrom<sOctreeCell>(CellPool());
        cell->childMask = uint8_t(cell->childMask | (1u << index));
        child->parent = cell;
        child->depth = int16_t(cell->depth + 1);
        child->centre = childCentre;
    }
    return child;
}

void cLooseOctreePartitionNode::Insert(cIBoundedNode* node, const cKRBoundingBox& localBox) {
    const Vector3f extent = localBox.max - localBox.min;
    const Vector3f centre = localBox.min + extent * 0.5f;
    const float radius = 0.5f * std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
    sOctreeCell* cell = mRoot;
    while (cell->depth < kMaxDepth)
        if (sOctreeCell* child = ChildFor(cell, centre, radius))
            cell = child;
        else
            break;
    auto* entry = NewFrom<sOctreeEntry>(EntryPool());
    entry->object = node;
    entry->cell = cell;
    // A cell's entries stay together: a new one goes right after the cell's first.
    sOctreeEntry* after = cell->firstEntry ? cell->firstEntry : mHead;
    entry->prev = after;
    entry->next = after->next;
    after->next->prev = entry;
    after->next = entry;
    if (!cell->firstEntry) cell->firstEntry = entry;
    ++cell->entryCount;
    entry->slot = uint32_t(cell->slots.size());
    cell->slots.push_back(LooseOctreeSlotOf(node, localBox));
    node->SetPartition(this, reinterpret_cast<uintptr_t>(entry));
}

void cLooseOctreePartitionNode::File(cIBoundedNode* node, const cKRBoundingBox& localBox) {
    for (cIPartitionNode* child : mPartitions)
        if (child && child->AddObject(node)) return;
    Insert(node, localBox);
}

bool cLooseOctreePartitionNode::AddObject(cIBoundedNode* node) {
    cKRBoundingBox box;
    if (!Fits(node, &box)) return false;
    File(node, box);
    return true;
}

bool cLooseOctreePartitionNode::UpdateObject(cIBoundedNode* node) {
    cKRBoundingBox box;
    const bool fits = Fits(node, &box);
    RemoveObject(node);
    if (!fits) return false;
    File(node, box);
    return true;
}

void cLooseOctreePartitionNode::RemoveObject(cIBoundedNode* node) {
    if (node->GetPartition() != this) return LogRefusedHandle("an object");
    auto* entry = reinterpret_cast<sOctreeEntry*>(node->GetPartitionHandle());
    if (!entry || entry->object != node) return LogRefusedHandle("an object's entry");
    sOctreeCell* cell = entry->cell;
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    if (--cell->entryCount == 0)
        cell->firstEntry = nullptr;
    else if (cell->firstEntry == entry)
        cell->firstEntry = entry->next;
    LooseOctreeRemoveSlot(cell, entry->slot);
    FreeTo(EntryPool(), entry);
    node->SetPartition(nullptr, 0);
    Prune(cell);
}

void cLooseOctreePartitionNode::Prune(sOctreeCell* cell) {
    auto childless = [](const sOctreeCell* c) {
        return std::all_of(c->children.begin(), c->children.end(), [](const sOctreeCell* x) { return !x; });
    };
    while (cell->parent && cell->entryCount == 0 && childless(cell)) {
        sOctreeCell* parent = cell->parent;
        for (uint32_t index = 0; index < kChildCount; ++index)
            if (parent->children[index] == cell) {
                parent->children[index] = nullptr;
                parent->childMask = uint8_t(parent->childMask & ~(1u << index));
            }
        FreeTo(CellPool(), cell);
        cell = parent;
    }
}

void cLooseOctreePartitionNode::RemovePartition(cIPartitionNode* partition) {
    const uintptr_t slot = partition->GetPartitionHandle();
    if (partition->GetPartition() != this || slot >= mPartitions.size() || mPartitions[slot] != partition)
        return LogRefusedHandle("a partition");
    FreeSlot(mPartitions, mFreePartitionSlots, uint32_t(slot));
    partition->SetPartition(nullptr, 0);
}

bool cLooseOctreePartitionNode::UpdatePartition(cIPartitionNode* partition) {
    RemovePartition(partition);
    return false;
}

bool cLooseOctreePartitionNode::AddPartition(cIPartitionNode* partition) {
    if (!SGMayFilePartition(this, partition)) return false;
    cKRBoundingBox box;
    if (!Fits(partition, &box)) return false;
    for (cIPartitionNode* child : mPartitions)
        if (child && child->AddPartition(partition)) return true;
    for (size_t i = 0; i < mPartitions.size(); ++i) {
        cIPartitionNode* child = mPartitions[i];
        if (!child) continue;
        child->SetPartition(nullptr, 0);
        if (partition->AddPartition(child))
            FreeSlot(mPartitions, mFreePartitionSlots, uint32_t(i));
        else
            child->SetPartition(this, i);
    }
    partition->SetPartition(this, PutInSlot(mPartitions, mFreePartitionSlots, partition));
    // The new partition may take stored objects: they are filed again.
    for (sOctreeEntry* entry = mHead->next; entry != mTail; entry = entry->next) SGRequestPartitioning(entry->object);
    return true;
}

void cLooseOctreePartitionNode::RemoveAll() {
    for (size_t i = 0; i < mPartitions.size(); ++i)
        if (cIPartitionNode* partition = mPartitions[i]) {
            RemovePartition(partition);
            SGRequestPartitioning(partition);
        }
    while (mHead->next != mTail) {
        cIBoundedNode* node = mHead->next->object;
        SGRequestPartitioning(node);
        RemoveObject(node);
    }
}

void cLooseOctreePartitionNode::FetchMember(const cIBoundedNode* node) {
    for (size_t line = 0; line < kLooseOctreeMemberLines; ++line)
        __builtin_prefetch(reinterpret_cast<const char*>(node) + line * kLooseOctreeLineBytes);
}

float cLooseOctreePartitionNode::LooseHalfEdge(const sOctreeCell* cell) const {
    return mSize / float(1u << uint32_t(cell->depth));
}

uint32_t cLooseOctreePartitionNode::ChildrenMet(const sOctreeCell* cell, const cOctreeCellTest& test,
                                                std::array<sOctreeCell*, 8>& met) const {
    // A child's centre follows from its parent's, as ChildCentre places it: the test needs
    // no read of the child, and only the children met are fetched, all at once.
    if (cell->childMask == 0) return 0;
    const float half = mSize / float(1u << uint32_t(cell->depth + 1));
    const Vector3f low = cell->centre + Uniform(-half / 2.0f);
    const Vector3f high = cell->centre + Uniform(half / 2.0f);
    uint32_t count = 0;
    for (uint32_t meets = test.MeetsChildren(low, high, cell->depth + 1) & cell->childMask; meets != 0;
         meets &= meets - 1) {
        sOctreeCell* child = cell->children[uint32_t(std::countr_zero(meets))];
        assert(child && child->centre == ChildCentre(cell, uint32_t(std::countr_zero(meets))));
        __builtin_prefetch(child);
        __builtin_prefetch(reinterpret_cast<const char*>(child) + kLooseOctreeLineBytes);  // the slots
        met[count++] = child;
    }
    return count;
}

int cLooseOctreePartitionNode::sQueryWalk::Offer(cIBoundedNode* node) const {
    return volumeTransform ? visitor->VisitVolume(node, volume, *volumeTransform) : visitor->VisitTester(node, volume);
}

int cLooseOctreePartitionNode::VisitCell(sOctreeCell* cell, const cOctreeCellTest& test, const sQueryWalk& walk,
                                         size_t fromPosition) {
    // The slots in list order: the first, then from the last down. Members the query box
    // surely misses are not offered; the box is tested as it is at each step.
    for (size_t i = fromPosition, n = cell->slots.size(); i < n; ++i) {
        const size_t index = i == 0 ? 0 : n - i;
        if (index >= cell->slots.size()) continue;
        const sOctreeSlot& slot = cell->slots[index];
        if (slot.object && !test.Misses(slot.low, slot.high) && walk.Offer(slot.object) == 1) return 1;
    }
    std::array<sOctreeCell*, 8> met;
    const uint32_t count = ChildrenMet(cell, test, met);
    for (uint32_t i = 0; i < count; ++i)
        if (VisitCell(met[i], test, walk) == 1) return 1;
    return 0;
}

int cLooseOctreePartitionNode::VisitCells(const cOctreeCellTest& test, const sQueryWalk& walk) {
    if (!test.Meets(mRoot->centre, mRoot->depth)) return 0;
    if (!test.Filters()) return VisitCell(mRoot, test, walk);
    // The lists are kept for the next query. A visitor that queries this octree during the
    // offers finds none kept and gathers into lists of its own.
    std::unique_ptr<sOctreeGathered> gathered = std::move(mKeptGathered);
    if (!gathered) gathered = std::make_unique<sOctreeGathered>();
    gathered->Clear();
    Gather(test, gathered.get());
    gathered->FindWalkOrder();
    const int result = OfferGathered(*gathered, test, walk);
    mKeptGathered = std::move(gathered);
    return result;
}

int cLooseOctreePartitionNode::OfferGathered(const sOctreeGathered& gathered, const cOctreeCellTest& test,
                                             const sQueryWalk& walk) {
    const std::vector<uint32_t>& order = gathered.order;
    for (size_t k = 0; k < order.size(); ++k) {
        if (k + kLooseOctreeFetchAhead < order.size())
            FetchMember(gathered.found[order[k + kLooseOctreeFetchAhead]].object);
        const sOctreeFound& found = gathered.found[order[k]];
        if (walk.Offer(found.object) == 1) return 1;
        // A visitor changed the query box: the rest is walked as the box is now.
        if (test.QueryChanged()) return ResumeWalk(gathered, found.record, found.position + 1, test, walk);
    }
    return 0;
}

void cLooseOctreePartitionNode::Gather(const cOctreeCellTest& test, sOctreeGathered* out) const {
    std::vector<sOctreeReached>& reached = out->reached;
    reached.push_back({mRoot, 0, 0, 0, 0, 0});
    // Level by level: the cells of a level do not depend on each other, so their fetches
    // overlap where a depth-first walk waits for each in turn.
    for (size_t begin = 0, end = 1; begin < end; begin = end, end = reached.size()) {
        for (size_t r = begin; r < end; ++r)
            if (!reached[r].cell->slots.empty()) __builtin_prefetch(reached[r].cell->slots.data());
        for (size_t r = begin; r < end; ++r) {
            const sOctreeCell* cell = reached[r].cell;
            reached[r].foundBegin = uint32_t(out->found.size());
            for (size_t i = 0, n = cell->slots.size(); i < n; ++i) {
                const sOctreeSlot& slot = cell->slots[i == 0 ? 0 : n - i];
                if (slot.object && !test.Misses(slot.low, slot.high))
                    out->found.push_back({slot.object, uint32_t(r), uint32_t(i)});
            }
            reached[r].foundEnd = uint32_t(out->found.size());
            std::array<sOctreeCell*, 8> met;
            const uint32_t count = ChildrenMet(cell, test, met);
            reached[r].childBegin = uint32_t(reached.size());
            for (uint32_t i = 0; i < count; ++i) reached.push_back({met[i], uint32_t(r), 0, 0, 0, 0});
            reached[r].childEnd = uint32_t(reached.size());
        }
    }
}

int cLooseOctreePartitionNode::ResumeWalk(const sOctreeGathered& gathered, uint32_t record, size_t fromPosition,
                                          const cOctreeCellTest& test, const sQueryWalk& walk) {
    const std::vector<sOctreeReached>& reached = gathered.reached;
    if (VisitCell(reached[record].cell, test, walk, fromPosition) == 1) return 1;
    // Each cell above goes on with the children it met before the change, as a
    // depth-first walk would.
    for (uint32_t child = record; child != 0;) {
        const uint32_t parent = reached[child].parent;
        for (uint32_t sibling = child + 1; sibling < reached[parent].childEnd; ++sibling)
            if (VisitCell(reached[sibling].cell, test, walk) == 1) return 1;
        child = parent;
    }
    return 0;
}

int cLooseOctreePartitionNode::VisitVolume(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* volume,
                                           const cKRTransform& volumeTransform) {
    for (cIPartitionNode* child : mPartitions)
        if (child && child->IntersectsVolume(volume, volumeTransform) &&
            child->VisitVolume(visitor, volume, volumeTransform) == 1)
            return 1;
    const cKRTransform world = SGTransformOf(CachedWorld());
    cOctreeCellTest test(volume, volumeTransform, world, mSize);
    if (!mQueryFilter) test.StopFiltering();
    return VisitCells(test, {visitor, volume, &volumeTransform});
}

int cLooseOctreePartitionNode::VisitTester(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* tester) {
    for (cIPartitionNode* child : mPartitions)
        if (child && child->IntersectsQuery(tester) && child->VisitTester(visitor, tester) == 1) return 1;
    const cKRTransform world = SGTransformOf(CachedWorld());
    cOctreeCellTest test(tester, world, mSize);
    if (!mQueryFilter) test.StopFiltering();
    return VisitCells(test, {visitor, tester, nullptr});
}

void cLooseOctreePartitionNode::PickCell(sOctreeCell* cell, const sLocalLine& line, float* maxDistance, void** result,
                                         cISGPickCallback* callback, cIKRIntersectionVolume* linear) {
    sOctreeEntry* entry = cell->firstEntry;
    for (uint32_t i = 0; i < cell->entryCount; ++i, entry = entry->next)
        callback->Hit(result, maxDistance, entry->object, linear);
    struct sKept {
        sOctreeCell* cell;
        float entry;
    };
    std::array<sKept, kChildCount> kept{};
    uint32_t count = 0;
    for (sOctreeCell* child : cell->children) {
        if (!child) continue;
        float tmin = 0.0f, tmax = 0.0f;
        if (!KRClipLineToBox(tmin, tmax, Uniform(LooseHalfEdge(child)), line.origin - child->centre, line.direction))
            continue;
        if (tmin <= *maxDistance && tmax >= line.minDistance) kept[count++] = {child, tmin};
    }
    // Nearest first; of two at the same distance the one examined later goes first.
    std::reverse(kept.begin(), kept.begin() + count);
    std::stable_sort(kept.begin(), kept.begin() + count, [](const sKept& a, const sKept& b) { return a.entry < b.entry; });
    for (uint32_t i = 0; i < count; ++i) {
        PickCell(kept[i].cell, line, maxDistance, result, callback, linear);
        if (kept[i].entry > *maxDistance) break;
    }
}

void cLooseOctreePartitionNode::PickLinear(float* maxDistance, void** result, cISGPickCallback* callback,
                                           cIKRIntersectionVolume* linear) {
    for (cIPartitionNode* child : mPartitions)
        if (child && child->IntersectsQuery(linear)) child->PickLinear(maxDistance, result, callback, linear);
    auto* line = dynamic_cast<cIKRLinearVolume*>(linear);
    if (!line) return;
    const cKRRigidTransform& world = CachedWorld();
    if (!SGQueryMeetsBox(linear, Uniform(LooseHalfEdge(mRoot)), SGTransformOf(world))) return;
    sLocalLine local;
    local.origin = line->GetOrigin();
    world.InverseTransformPoint(local.origin);
    local.direction = line->GetDirection();
    world.InverseRotateVector(local.direction);
    if (linear->GetClassID() == kLineClassID) local.minDistance = -FLT_MAX;
    if (linear->GetClassID() == kSegmentClassID && *maxDistance > kSegmentEnd) *maxDistance = kSegmentEnd;
    PickCell(mRoot, local, maxDistance, result, callback, linear);
}

void cLooseOctreePartitionNode::CollectCell(sOctreeCell* cell, const tKRFrustumPlanes& planes, uint8_t mask,
                                            cISGDrawContext* context) {
    if (mask != kAllPlanesInside && cKRFrustum::TestBox(planes, mask, Uniform(LooseHalfEdge(cell)), cell->centre) == 1)
        return;
    sOctreeEntry* entry = cell->firstEntry;
    for (uint32_t i = 0; i < cell->entryCount; ++i, entry = entry->next) {
        cIBoundedNode* node = entry->object;
        if (!node->TestMaskBit(kRenderableNodeMaskBit) || !node->TestMaskBit(kAddToDisplayListMaskBit)) continue;
        auto* renderable = dynamic_cast<cIRenderableNode*>(node);
        if (renderable && context->Accepts(renderable)) renderable->AddToView(context, char(mask));
    }
    for (sOctreeCell* child : cell->children)
        if (child) CollectCell(child, planes, mask, context);
}

void cLooseOctreePartitionNode::CollectVisible(cISGDrawContext* context) {
    for (cIPartitionNode* child : mPartitions)
        if (child) child->CollectVisible(context);
    Matrix4f world;
    CachedWorld().GetMatrix4(world);
    Matrix4f clip;
    Matrix4f::Multiply(clip, world, context->GetViewProjection());
    tKRFrustumPlanes planes{};
    cKRFrustum::SetFromMatrix(planes, clip);
    CollectCell(mRoot, planes, 0, context);
}

void cLooseOctreePartitionNode::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cLooseOctreePartitionNode::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    return serializer->ReadClassHeader(&header) && ReadPartitionPart(serializer);
}

bool cLooseOctreePartitionNode::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    return serializer->WriteClassHeader(header) && WritePartitionPart(serializer);
}

bool cLooseOctreePartitionNode::GetObjectCell(cIBoundedNode* node, int* depth, Vector3f* centre) const {
    if (!node || node->GetPartition() != this) return false;
    const auto* entry = reinterpret_cast<const sOctreeEntry*>(node->GetPartitionHandle());
    if (!entry || entry->object != node) return false;
    *depth = entry->cell->depth;
    *centre = entry->cell->centre;
    return true;
}

size_t cLooseOctreePartitionNode::GetCellCount() const {
    size_t count = 0;
    std::vector<const sOctreeCell*> stack{mRoot};
    while (!stack.empty()) {
        const sOctreeCell* cell = stack.back();
        stack.pop_back();
        ++count;
        for (const sOctreeCell* child : cell->children)
            if (child) stack.push_back(child);
    }
    return count;
}

bool cLooseOctreePartitionNode::SlotsFollowEntries() const {
    std::vector<const sOctreeCell*> stack{mRoot};
    while (!stack.empty()) {
        const sOctreeCell* cell = stack.back();
        stack.pop_back();
        std::vector<cIBoundedNode*> live;
        for (size_t i = 0, n = cell->slots.size(); i < n; ++i)
            if (cIBoundedNode* object = cell->slots[i == 0 ? 0 : n - i].object) live.push_back(object);
        const sOctreeEntry* entry = cell->firstEntry;
        if (live.size() != cell->entryCount || (cell->slots.size() != live.size() + cell->holes)) return false;
        for (uint32_t i = 0; i < cell->entryCount; ++i, entry = entry->next)
            if (entry->cell != cell || entry->object != live[i] || cell->slots[entry->slot].object != entry->object)
                return false;
        for (const sOctreeCell* child : cell->children)
            if (child) stack.push_back(child);
    }
    return true;
}

size_t cLooseOctreePartitionNode::GetEntryBytes() { return sizeof(sOctreeEntry) + sizeof(sOctreeSlot); }

size_t cLooseOctreePartitionNode::GetCellBytes() { return sizeof(sOctreeCell); }
