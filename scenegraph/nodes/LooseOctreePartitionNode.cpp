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
#include <cstddef>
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

// A cell's slots: the first inside the cell, beside what a walk reads of it (most cells
// hold one member), the rest on the heap once there are more.
class cOctreeSlotList {
public:
    cOctreeSlotList() = default;
    ~cOctreeSlotList() { FreeHeap(); }
    cOctreeSlotList(const cOctreeSlotList&) = delete;
    cOctreeSlotList& operator=(const cOctreeSlotList&) = delete;

    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    const sOctreeSlot* data() const { return mHeap ? mHeap : &mInline; }
    sOctreeSlot* data() { return mHeap ? mHeap : &mInline; }
    const sOctreeSlot& operator[](size_t index) const { return data()[index]; }
    sOctreeSlot& operator[](size_t index) { return data()[index]; }
    sOctreeSlot& back() { return data()[mSize - 1]; }
    const sOctreeSlot& back() const { return data()[mSize - 1]; }
    void pop_back() { --mSize; }
    void push_back(const sOctreeSlot& slot) {
        if (mSize == mCapacity) Grow();
        data()[mSize++] = slot;
    }
    // Takes the slots' values, back inside the cell when one is left.
    void assign(const std::vector<sOctreeSlot>& slots) {
        if (slots.size() > mCapacity) Grow(slots.size());
        if (slots.size() <= 1) FreeHeap();
        std::copy(slots.begin(), slots.end(), data());
        mSize = uint32_t(slots.size());
    }

private:
    static constexpr size_t kFirstHeapSlots = 4;
    void Grow(size_t atLeast = 0) {
        const size_t capacity = std::max({atLeast, kFirstHeapSlots, size_t(mCapacity) * 2});
        auto* heap = new sOctreeSlot[capacity];
        std::copy(data(), data() + mSize, heap);
        FreeHeap();
        mHeap = heap;
        mCapacity = uint32_t(capacity);
    }
    void FreeHeap() {
        delete[] mHeap;
        mHeap = nullptr;
        mCapacity = 1;
    }

    sOctreeSlot* mHeap = nullptr;
    uint32_t mSize = 0;
    uint32_t mCapacity = 1;
    sOctreeSlot mInline;
};

// A cell's slots hold its members side by side, so that a query tests their boxes without
// following the entries or touching the members. Slot 0 is the cell's first entry, and
// the others run against list order: a new entry, which goes right after the first in
// the list, is appended, and the last live slot takes over when the first leaves. A
// member leaving from the middle leaves a hole until holes outnumber the members.
//
// Only cells with members or with more than one child are stored (and the root): a child
// link passes over the cells between, whose centres follow from the linked cell's. A
// pooled cell starts half a line past a line start (after the page's header, then
// kCellBytes, a whole number of lines, apart): what a walk reads of every cell, its
// first slot included, lies in one line, and the children in the next.
struct sOctreeCell {
    static constexpr size_t kLineBytes = 64;
    static constexpr size_t kCellBytes = 3 * kLineBytes;
    static_assert(cKRNodePagePool::kPageHeader == kLineBytes / 2);

    sOctreeCell* parent = nullptr;
    sOctreeEntry* firstEntry = nullptr;
    uint32_t entryCount = 0;
    uint32_t holes = 0;
    // The walk's line.
    alignas(kLineBytes / 2) Vector3f centre;
    int16_t depth = 0;
    uint8_t childMask = 0;  // bit n: children[n] is set (a walk tests the bits, not the pointers)
    cOctreeSlotList slots;
    // The next line.
    alignas(kLineBytes / 2) std::array<sOctreeCell*, 8> children{};
};
static_assert(offsetof(sOctreeCell, centre) == sOctreeCell::kLineBytes / 2);
static_assert(offsetof(sOctreeCell, children) == sOctreeCell::kLineBytes * 3 / 2);
static_assert(offsetof(sOctreeCell, slots) + sizeof(cOctreeSlotList) <= offsetof(sOctreeCell, children));
static_assert(sizeof(sOctreeCell) <= sOctreeCell::kCellBytes);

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
    static cKRNodePagePool* const pool = new cKRNodePagePool(sOctreeCell::kCellBytes, kPoolPageShift);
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
    cell->slots.assign(slots);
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
    for (size_t depth = 0; depth < mChildSteps.size(); ++depth)
        mChildSteps[depth] = mSize / float(1u << uint32_t(depth + 1)) / 2.0f;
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

Vector3f cLooseOctreePartitionNode::ChildCentre(const Vector3f& centre, int depth, uint32_t index) const {
    const float step = mChildSteps[size_t(depth)];
    Vector3f child;
    for (uint32_t axis = 0; axis < kAxisCount; ++axis)
        At(child, axis) = At(centre, axis) + ((index >> axis) & 1u ? step : -step);
    return child;
}

inline cLooseOctreePartitionNode::sOctreePlace cLooseOctreePartitionNode::StepToward(const sOctreePlace& cell,
                                                                              const Vector3f& point) const {
    const float step = mChildSteps[size_t(cell.depth)];
    const Vector3f& c = cell.centre;
    return {{c.x + (point.x > c.x ? step : -step), c.y + (point.y > c.y ? step : -step),
             c.z + (point.z > c.z ? step : -step)},
            cell.depth + 1};
}

uint32_t cLooseOctreePartitionNode::IndexToward(const Vector3f& centre, const Vector3f& point) {
    uint32_t index = 0;
    for (uint32_t axis = 0; axis < kAxisCount; ++axis)
        if (At(point, axis) > At(centre, axis)) index |= 1u << axis;
    return index;
}

bool cLooseOctreePartitionNode::FitsChild(const sOctreePlace& cell, const sOctreeSphere& sphere,
                                          sOctreePlace* child) const {
    if (cell.depth >= kMaxDepth) return false;
    const float half = mSize / float(1u << uint32_t(cell.depth + 1));
    const Vector3f childCentre = ChildCentre(cell.centre, cell.depth, IndexToward(cell.centre, sphere.centre));
    for (uint32_t axis = 0; axis < kAxisCount; ++axis) {
        const float low = At(childCentre, axis) - half;
        const float high = At(childCentre, axis) + half;
        if (!(low <= At(sphere.centre, axis) - sphere.radius && high >= At(sphere.centre, axis) + sphere.radius))
            return false;
    }
    *child = {childCentre, cell.depth + 1};
    return true;
}

sOctreeCell* cLooseOctreePartitionNode::NewChild(sOctreeCell* cell, uint32_t index, const sOctreePlace& place) {
    sOctreeCell* child = NewFrom<sOctreeCell>(CellPool());
    child->parent = cell;
    child->depth = int16_t(place.depth);
    child->centre = place.centre;
    cell->children[index] = child;
    cell->childMask = uint8_t(cell->childMask | (1u << index));
    return child;
}

sOctreeCell* cLooseOctreePartitionNode::FollowLink(sOctreeCell* cell, uint32_t index, const sOctreePlace& first,
                                                   const sOctreeSphere& sphere) {
    sOctreeCell* child = cell->children[index];
    // Along the cells the link passes over, while the object goes the link's way.
    sOctreePlace at = first;
    while (at.depth < child->depth) {
        const uint32_t linkIndex = IndexToward(at.centre, child->centre);
        sOctreePlace next;
        if (FitsChild(at, sphere, &next) && IndexToward(at.centre, sphere.centre) == linkIndex) {
            at = next;
            continue;
        }
        // The object stays here or turns off the link: the cell is stored from now on.
        sOctreeCell* split = NewChild(cell, index, at);
        split->children[linkIndex] = child;
        split->childMask = uint8_t(1u << linkIndex);
        child->parent = split;
        return split;
    }
    assert(at.centre == child->centre);
    return child;
}

sOctreeCell* cLooseOctreePartitionNode::CellFor(const sOctreeSphere& sphere) {
    sOctreeCell* cell = mRoot;
    sOctreePlace first;
    while (FitsChild({cell->centre, cell->depth}, sphere, &first)) {
        const uint32_t index = IndexToward(cell->centre, sphere.centre);
        if (cell->children[index]) {
            cell = FollowLink(cell, index, first, sphere);
            continue;
        }
        // A new branch: without chains, straight to the deepest cell the object fits.
        sOctreePlace place = first;
        for (sOctreePlace next; !mKeepChains && FitsChild(place, sphere, &next);) place = next;
        cell = NewChild(cell, index, place);
    }
    return cell;
}

void cLooseOctreePartitionNode::Insert(cIBoundedNode* node, const cKRBoundingBox& localBox) {
    const Vector3f extent = localBox.max - localBox.min;
    const sOctreeSphere sphere{localBox.min + extent * 0.5f,
                               0.5f * std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z)};
    sOctreeCell* cell = CellFor(sphere);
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
    while (cell != mRoot && cell->entryCount == 0) {
        sOctreeCell* parent = cell->parent;
        const auto slot = std::find(parent->children.begin(), parent->children.end(), cell);
        assert(slot != parent->children.end());
        const auto index = uint32_t(slot - parent->children.begin());
        if (cell->childMask == 0) {
            // Empty: gone, and its parent may now be empty or pass its one child on.
            parent->children[index] = nullptr;
            parent->childMask = uint8_t(parent->childMask & ~(1u << index));
            FreeTo(CellPool(), cell);
            cell = parent;
            continue;
        }
        if (!mKeepChains && std::popcount(cell->childMask) == 1) {
            // A cell with no members and one child: its parent links to the child.
            sOctreeCell* only = cell->children[uint32_t(std::countr_zero(cell->childMask))];
            parent->children[index] = only;
            only->parent = parent;
            FreeTo(CellPool(), cell);
        }
        return;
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

float cLooseOctreePartitionNode::LooseHalfEdge(int depth) const { return mSize / float(1u << uint32_t(depth)); }

template <class Visit>
bool cLooseOctreePartitionNode::ForLinkCells(const sOctreeCell* parent, const sOctreeCell* cell, Visit visit) const {
    sOctreePlace at{parent->centre, parent->depth};
    while (at.depth < cell->depth) {
        at = StepToward(at, cell->centre);
        if (!visit(at)) return false;
    }
    return true;
}

bool cLooseOctreePartitionNode::PassedOverMeet(const sOctreeCell* parent, const sOctreeCell* cell,
                                               const cOctreeCellTest& test, bool asPrepared) const {
    // The link's first cell was met with its siblings; each cell after it is tested as
    // that cell's parent would test it. (ForLinkCells spelled out: asked of every cell a
    // query reaches.)
    sOctreePlace at = StepToward({parent->centre, parent->depth}, cell->centre);
    while (at.depth < cell->depth) {
        at = StepToward(at, cell->centre);
        if (!(asPrepared ? test.MeetsAsPrepared(at.centre, at.depth) : test.Meets(at.centre, at.depth))) return false;
    }
    return true;
}

// Inline: asked of every cell a query reaches, and most links pass over no cell.
inline bool cLooseOctreePartitionNode::LinkMeets(const sOctreeCell* parent, const sOctreeCell* cell,
                                                 const cOctreeCellTest& test, bool asPrepared) const {
    return cell->depth == parent->depth + 1 || PassedOverMeet(parent, cell, test, asPrepared);
}

uint32_t cLooseOctreePartitionNode::ChildrenMet(const sOctreeCell* cell, const cOctreeCellTest& test,
                                                std::array<sOctreeCell*, 8>& met, bool asPrepared) const {
    // A child's centre follows from its parent's, as ChildCentre places it: the test needs
    // no read of the child, and only the children met are fetched, all at once.
    if (cell->childMask == 0) return 0;
    const float step = mChildSteps[size_t(cell->depth)];
    const Vector3f low = cell->centre + Uniform(-step);
    const Vector3f high = cell->centre + Uniform(step);
    uint32_t count = 0;
    const uint32_t bits = asPrepared ? test.MeetsChildrenAsPrepared(low, high, cell->depth + 1)
                                     : test.MeetsChildren(low, high, cell->depth + 1);
    for (uint32_t meets = bits & cell->childMask; meets != 0; meets &= meets - 1) {
        const auto index = uint32_t(std::countr_zero(meets));
        sOctreeCell* child = cell->children[index];
        assert(child && (child->depth > cell->depth + 1 ||
                         child->centre == ChildCentre(cell->centre, cell->depth, index)));
        __builtin_prefetch(reinterpret_cast<const char*>(child) + offsetof(sOctreeCell, centre));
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
        if (LinkMeets(cell, met[i], test) && VisitCell(met[i], test, walk) == 1) return 1;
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
    // No visitor runs while the query gathers: the box stays as the test was prepared for.
    assert(!test.QueryChanged());
    constexpr bool kAsPrepared = true;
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
            if (r != 0 && !LinkMeets(reached[reached[r].parent].cell, cell, test, kAsPrepared)) {
                reached[r].foundEnd = reached[r].foundBegin;
                reached[r].childBegin = reached[r].childEnd = uint32_t(reached.size());
                continue;
            }
            for (size_t i = 0, n = cell->slots.size(); i < n; ++i) {
                const sOctreeSlot& slot = cell->slots[i == 0 ? 0 : n - i];
                if (slot.object && !test.MissesAsPrepared(slot.low, slot.high))
                    out->found.push_back({slot.object, uint32_t(r), uint32_t(i)});
            }
            reached[r].foundEnd = uint32_t(out->found.size());
            std::array<sOctreeCell*, 8> met;
            const uint32_t count = ChildrenMet(cell, test, met, kAsPrepared);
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
            if (LinkMeets(reached[parent].cell, reached[sibling].cell, test) &&
                VisitCell(reached[sibling].cell, test, walk) == 1)
                return 1;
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

bool cLooseOctreePartitionNode::LineMeetsCell(const sLocalLine& line, const sOctreePlace& cell, float maxDistance,
                                              float* entry) const {
    float tmax = 0.0f;
    return KRClipLineToBox(*entry, tmax, Uniform(LooseHalfEdge(cell.depth)), line.origin - cell.centre,
                           line.direction) &&
           *entry <= maxDistance && tmax >= line.minDistance;
}

bool cLooseOctreePartitionNode::FrustumMeetsCell(const tKRFrustumPlanes& planes, uint8_t mask,
                                                 const sOctreePlace& cell) const {
    return mask == kAllPlanesInside ||
           cKRFrustum::TestBox(planes, mask, Uniform(LooseHalfEdge(cell.depth)), cell.centre) != 1;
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
    for (uint32_t index = 0; index < kChildCount; ++index) {
        sOctreeCell* child = cell->children[index];
        if (!child) continue;
        // The link's first cell: the child itself, or the first cell the link passes over.
        const sOctreePlace first{ChildCentre(cell->centre, cell->depth, index), cell->depth + 1};
        float tmin = 0.0f;
        if (LineMeetsCell(line, first, *maxDistance, &tmin)) kept[count++] = {child, tmin};
    }
    // Nearest first; of two at the same distance the one examined later goes first.
    std::reverse(kept.begin(), kept.begin() + count);
    std::stable_sort(kept.begin(), kept.begin() + count, [](const sKept& a, const sKept& b) { return a.entry < b.entry; });
    for (uint32_t i = 0; i < count; ++i) {
        // Each cell the link passes over has one child, which goes on only if it is kept.
        float tmin = 0.0f;
        if (ForLinkCells(cell, kept[i].cell, [&](const sOctreePlace& at) {
                return at.depth == cell->depth + 1 || LineMeetsCell(line, at, *maxDistance, &tmin);
            }))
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
    if (!SGQueryMeetsBox(linear, Uniform(LooseHalfEdge(mRoot->depth)), SGTransformOf(world))) return;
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
    if (!FrustumMeetsCell(planes, mask, {cell->centre, cell->depth})) return;
    sOctreeEntry* entry = cell->firstEntry;
    for (uint32_t i = 0; i < cell->entryCount; ++i, entry = entry->next) {
        cIBoundedNode* node = entry->object;
        if (!node->TestMaskBit(kRenderableNodeMaskBit) || !node->TestMaskBit(kAddToDisplayListMaskBit)) continue;
        auto* renderable = dynamic_cast<cIRenderableNode*>(node);
        if (renderable && context->Accepts(renderable)) renderable->AddToView(context, char(mask));
    }
    for (sOctreeCell* child : cell->children)
        if (child && ForLinkCells(cell, child, [&](const sOctreePlace& at) {
                // The cells the link passes over are tested as the child tests itself.
                return at.depth == child->depth || FrustumMeetsCell(planes, mask, at);
            }))
            CollectCell(child, planes, mask, context);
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

size_t cLooseOctreePartitionNode::CountCells(bool passedOver) const {
    size_t count = 0;
    std::vector<const sOctreeCell*> stack{mRoot};
    while (!stack.empty()) {
        const sOctreeCell* cell = stack.back();
        stack.pop_back();
        ++count;
        for (const sOctreeCell* child : cell->children)
            if (child) {
                stack.push_back(child);
                if (passedOver) count += size_t(child->depth - cell->depth - 1);
            }
    }
    return count;
}

size_t cLooseOctreePartitionNode::GetCellCount() const { return CountCells(true); }

size_t cLooseOctreePartitionNode::GetStoredCellCount() const { return CountCells(false); }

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

size_t cLooseOctreePartitionNode::GetCellBytes() { return sOctreeCell::kCellBytes; }
