#pragma once
#include "math/KRFrustum.h"
#include "scenegraph/nodes/ILooseOctreePartitionNode.h"
#include "scenegraph/nodes/PartitionNode.h"

#include <array>
#include <memory>
#include <vector>

struct sOctreeCell;
struct sOctreeEntry;
class cOctreeCellTest;

// A loose octree (class id and header tag 0xebfda967) over the cube of edge `size` about
// its local origin. Each object whose box lies inside the cube is stored once, at the
// deepest cell (at most depth 8) whose loose box (twice the cell's nominal edge) holds the
// object's bounding sphere; the object's handle is the address of its entry. Child
// partitions get the first chance at every object offered. Queries walk only the cells
// they reach. Cells and entries come from two process-wide node pools; empty cells
// without children are returned at once, and cells with no members and one child are
// not stored (a link to the child passes over them, and every walk tests them as if
// stored). Members are held without references.
//
// Only the partition part is persisted: a read octree has size 0 until SetSize, and its
// members come back through partitioning updates.
class cLooseOctreePartitionNode final : public cPartitionNodeT<cILooseOctreePartitionNode> {
    using Base = cPartitionNodeT<cILooseOctreePartitionNode>;

public:
    static constexpr uint32_t kCLSID = 0xebfda967;
    static constexpr char kClassName[] = "cLooseOctreePartitionNode";
    static constexpr uint32_t kVersion = 1;
    static constexpr int16_t kMaxDepth = 8;

    static cIKRUnknown* Create() { return static_cast<cILooseOctreePartitionNode*>(new cLooseOctreePartitionNode); }

    bool QueryInterface(uint32_t iid, void** out) override;
    bool IsSupportedInterface(uint32_t iid) override;
    // Octrees are not cloned: nothing is made and out is left alone.
    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override;

    void SetSize(float size) override;

    void UpdateCachedSpatialData(const cKRRigidTransform& world, const sSGBoneEntry* bones, uint32_t count) override;
    void GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) override;
    void GetWorldBox(cKRBoundingBox* out) override;
    bool IntersectsVolume(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) override;
    bool IntersectsQuery(cIKRIntersectionVolume* query) override;
    bool IntersectNearest(float* distance, cIKRIntersectionVolume* query) override;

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

    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    // For inspection: the cell that holds the object (false when the octree does not),
    // the number of cells (those links pass over included; stored ones only), the child
    // partitions (null entries are free slots), the size.
    bool GetObjectCell(cIBoundedNode* node, int* depth, Vector3f* centre) const;
    size_t GetCellCount() const;
    size_t GetStoredCellCount() const;
    const std::vector<cIPartitionNode*>& GetPartitions() const { return mPartitions; }
    float GetSize() const { return mSize; }
    // For tests: false walks every query depth first and offers every member of the cells
    // reached, as the octree did before members were filtered by their boxes.
    void SetQueryFilter(bool on) { mQueryFilter = on; }
    // For tests: every cell's slots hold its entries' members in list order.
    bool SlotsFollowEntries() const;
    // For tests: true stores every cell down to each member, cells with no members and one
    // child included, from the next filing or removal on; the walks answer the same.
    void KeepChainCells(bool on) { mKeepChains = on; }
    // The bytes of the pools' cells and entries one object costs at most (its entry and
    // the cells down to the depth limit).
    static size_t GetEntryBytes();
    static size_t GetCellBytes();

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }

private:
    cLooseOctreePartitionNode();
    ~cLooseOctreePartitionNode() override;

    // The member's box in local space, when it lies inside the cube.
    bool Fits(cIBoundedNode* node, cKRBoundingBox* localBox);
    // A cell, stored or passed over by a link: its centre and depth.
    struct sOctreePlace {
        Vector3f centre;
        int depth = 0;
    };
    // An object's bounding sphere in local space.
    struct sOctreeSphere {
        Vector3f centre;
        float radius = 0.0f;
    };
    // Offers the object to the child partitions, else stores it at the deepest cell.
    void File(cIBoundedNode* node, const cKRBoundingBox& localBox);
    void Insert(cIBoundedNode* node, const cKRBoundingBox& localBox);
    // The deepest cell the sphere fits, stored on the way.
    sOctreeCell* CellFor(const sOctreeSphere& sphere);
    // The sphere fits the child of the cell toward its centre: where that child is.
    bool FitsChild(const sOctreePlace& cell, const sOctreeSphere& sphere, sOctreePlace* child) const;
    // Goes along the cell's link of the index, whose first cell the sphere fits, as far as
    // the sphere goes the link's way: the linked child, or the cell passed over where the
    // sphere stops or turns off, stored now.
    sOctreeCell* FollowLink(sOctreeCell* cell, uint32_t index, const sOctreePlace& first, const sOctreeSphere& sphere);
    sOctreeCell* NewChild(sOctreeCell* cell, uint32_t index, const sOctreePlace& place);
    // Where the child of the index (bit n set: the positive half of axis n) is centred.
    Vector3f ChildCentre(const Vector3f& centre, int depth, uint32_t index) const;
    // The child of the cell on the point's side, as ChildCentre places it.
    sOctreePlace StepToward(const sOctreePlace& cell, const Vector3f& point) const;
    // The index of the child on the point's side of the centre.
    static uint32_t IndexToward(const Vector3f& centre, const Vector3f& point);
    // Returns empty cells, and passes over those left with no members and one child.
    void Prune(sOctreeCell* cell);
    // The loose half edge of cells at the depth.
    float LooseHalfEdge(int depth) const;
    // Visits each cell from the parent's child on the way to the cell down to the cell,
    // while visit (given an sOctreePlace) answers true; whether every visit did.
    template <class Visit>
    bool ForLinkCells(const sOctreeCell* parent, const sOctreeCell* cell, Visit visit) const;
    // The cells after the first that the link from the parent to the cell passes over,
    // and the cell, meet the test. asPrepared: no visitor has run since the test was made,
    // so its box is taken as prepared (the walks' tests answer the same).
    bool LinkMeets(const sOctreeCell* parent, const sOctreeCell* cell, const cOctreeCellTest& test,
                   bool asPrepared = false) const;
    bool PassedOverMeet(const sOctreeCell* parent, const sOctreeCell* cell, const cOctreeCellTest& test,
                        bool asPrepared) const;
    size_t CountCells(bool passedOver) const;
    // The walks visit a cell already met; the children met go to met, in index order.
    uint32_t ChildrenMet(const sOctreeCell* cell, const cOctreeCellTest& test, std::array<sOctreeCell*, 8>& met,
                         bool asPrepared = false) const;
    // A query walk: the visitor's volume method (with the volume's transform) or, without a
    // transform, its tester method.
    struct sQueryWalk {
        cISGVolumeVisitor* visitor;
        cIKRIntersectionVolume* volume;
        const cKRTransform* volumeTransform;
        int Offer(cIBoundedNode* node) const;
    };
    struct sOctreeReached;
    struct sOctreeFound;
    struct sOctreeGathered;
    // Walks the cells the test meets from the root, offering their members in list order
    // and each cell's members before its children's. A query whose box filters members is
    // gathered first, level by level, and its members are fetched ahead of their offers.
    int VisitCells(const cOctreeCellTest& test, const sQueryWalk& walk);
    // The depth-first walk from the cell, its members from the list position on.
    int VisitCell(sOctreeCell* cell, const cOctreeCellTest& test, const sQueryWalk& walk, size_t fromPosition = 0);
    void Gather(const cOctreeCellTest& test, sOctreeGathered* out) const;
    // Offers the gathered members in walk order.
    int OfferGathered(const sOctreeGathered& gathered, const cOctreeCellTest& test, const sQueryWalk& walk);
    // Goes on from the gathered cell's list position as the depth-first walk would.
    int ResumeWalk(const sOctreeGathered& gathered, uint32_t record, size_t fromPosition, const cOctreeCellTest& test,
                   const sQueryWalk& walk);
    static void FetchMember(const cIBoundedNode* node);
    struct sLocalLine;
    // The line meets the cell's loose box within the distances a pick keeps; entry: where.
    bool LineMeetsCell(const sLocalLine& line, const sOctreePlace& cell, float maxDistance, float* entry) const;
    bool FrustumMeetsCell(const tKRFrustumPlanes& planes, uint8_t mask, const sOctreePlace& cell) const;
    void PickCell(sOctreeCell* cell, const sLocalLine& line, float* maxDistance, void** result,
                  cISGPickCallback* callback, cIKRIntersectionVolume* linear);
    void CollectCell(sOctreeCell* cell, const tKRFrustumPlanes& planes, uint8_t mask, cISGDrawContext* context);

    cKRTransform mLocalFrame;
    Vector3f mHalfExtents;
    std::vector<uint32_t> mFreePartitionSlots;
    std::vector<cIPartitionNode*> mPartitions;
    sOctreeCell* mRoot = nullptr;
    float mSize = 0.0f;
    std::array<float, kMaxDepth> mChildSteps{};  // per depth: from a cell's centre to its children's, along each axis
    sOctreeEntry* mHead = nullptr;
    sOctreeEntry* mTail = nullptr;
    bool mQueryFilter = true;
    bool mKeepChains = false;
    std::unique_ptr<sOctreeGathered> mKeptGathered;  // the last query's lists, kept for their room
};
