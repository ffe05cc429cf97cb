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
#include <cassert>
#include <cfloat>
#include <cmath>
#include <new>

struct sOctreeCell {
    sOctreeCell* parent = nullptr;
    std::array<sOctreeCell*, 8> children{};
    sOctreeEntry* firstEntry = nullptr;
    uint32_t entryCount = 0;
    int16_t depth = 0;
    Vector3f centre;
};

struct sOctreeEntry {
    cIBoundedNode* object = nullptr;
    sOctreeCell* cell = nullptr;
    sOctreeEntry* next = nullptr;
    sOctreeEntry* prev = nullptr;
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
        std::replace(parent->children.begin(), parent->children.end(), cell, static_cast<sOctreeCell*>(nullptr));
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

float cLooseOctreePartitionNode::LooseHalfEdge(const sOctreeCell* cell) const {
    return mSize / float(1u << uint32_t(cell->depth));
}

uint32_t cLooseOctreePartitionNode::ChildrenMet(const sOctreeCell* cell, const cOctreeCellTest& test,
                                                std::array<sOctreeCell*, 8>& met) const {
    // A child's centre follows from its parent's, as it was placed: the test needs no
    // read of the child, and only the children met are fetched, all at once.
    uint32_t count = 0;
    for (uint32_t index = 0; index < kChildCount; ++index)
        if (sOctreeCell* child = cell->children[index]; child && test.Meets(ChildCentre(cell, index), cell->depth + 1)) {
            __builtin_prefetch(child);
            assert(child->centre == ChildCentre(cell, index));
            met[count++] = child;
        }
    return count;
}

int cLooseOctreePartitionNode::VisitCellVolume(sOctreeCell* cell, const cOctreeCellTest& test,
                                               cISGVolumeVisitor* visitor, cIKRIntersectionVolume* volume,
                                               const cKRTransform& volumeTransform) {
    sOctreeEntry* entry = cell->firstEntry;
    for (uint32_t i = 0; i < cell->entryCount; ++i, entry = entry->next)
        if (visitor->VisitVolume(entry->object, volume, volumeTransform) == 1) return 1;
    std::array<sOctreeCell*, 8> met;
    const uint32_t count = ChildrenMet(cell, test, met);
    for (uint32_t i = 0; i < count; ++i)
        if (VisitCellVolume(met[i], test, visitor, volume, volumeTransform) == 1) return 1;
    return 0;
}

int cLooseOctreePartitionNode::VisitCellTester(sOctreeCell* cell, const cOctreeCellTest& test,
                                               cISGVolumeVisitor* visitor, cIKRIntersectionVolume* tester) {
    sOctreeEntry* entry = cell->firstEntry;
    for (uint32_t i = 0; i < cell->entryCount; ++i, entry = entry->next)
        if (visitor->VisitTester(entry->object, tester) == 1) return 1;
    std::array<sOctreeCell*, 8> met;
    const uint32_t count = ChildrenMet(cell, test, met);
    for (uint32_t i = 0; i < count; ++i)
        if (VisitCellTester(met[i], test, visitor, tester) == 1) return 1;
    return 0;
}

int cLooseOctreePartitionNode::VisitVolume(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* volume,
                                           const cKRTransform& volumeTransform) {
    for (cIPartitionNode* child : mPartitions)
        if (child && child->IntersectsVolume(volume, volumeTransform) &&
            child->VisitVolume(visitor, volume, volumeTransform) == 1)
            return 1;
    const cKRTransform world = SGTransformOf(CachedWorld());
    const cOctreeCellTest test(volume, volumeTransform, world, mSize);
    if (!test.Meets(mRoot->centre, mRoot->depth)) return 0;
    return VisitCellVolume(mRoot, test, visitor, volume, volumeTransform);
}

int cLooseOctreePartitionNode::VisitTester(cISGVolumeVisitor* visitor, cIKRIntersectionVolume* tester) {
    for (cIPartitionNode* child : mPartitions)
        if (child && child->IntersectsQuery(tester) && child->VisitTester(visitor, tester) == 1) return 1;
    const cKRTransform world = SGTransformOf(CachedWorld());
    const cOctreeCellTest test(tester, world, mSize);
    if (!test.Meets(mRoot->centre, mRoot->depth)) return 0;
    return VisitCellTester(mRoot, test, visitor, tester);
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

size_t cLooseOctreePartitionNode::GetEntryBytes() { return sizeof(sOctreeEntry); }

size_t cLooseOctreePartitionNode::GetCellBytes() { return sizeof(sOctreeCell); }
