/*
 * Checks how a scene files its nodes into partitions and how its queries walk them. Boxes are
 * added to a scene, in several tests with a loose octree beside them, and filing waits until
 * FlushPartitioningUpdates or the next query. A node the octree refuses stays in the scene's own
 * slot list. After adding or moving nodes, a flush or a query must therefore come before a
 * partition, cell or slot is read. Visitors and a pick callback record what the walks offer, and
 * the last test holds four query kinds against a plain loop over the nodes.
 */
#include "math/KRLinearVolume.h"
#include "scenegraph/nodes/LooseOctreePartitionNode.h"
#include "scenegraph/nodes/SGVolumeHitVisitor.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/tests/SpatialTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace spatialtest;

class SceneNodeTest : public SpatialFixture {
protected:
    static cKRAutoRef<cSceneNode> NewScene() {
        cKRAutoRef<cSceneNode> scene;
        scene.Adopt(static_cast<cSceneNode*>(static_cast<cISceneNode*>(cSceneNode::Create())));
        scene->AddRef();
        return scene;
    }
    // The size is the edge of the root cube, which is centred on the octree's origin: 64 covers
    // -32 to 32 on each axis.
    static cKRAutoRef<cLooseOctreePartitionNode> NewOctree(float size) {
        cKRAutoRef<cLooseOctreePartitionNode> octree;
        octree.Adopt(static_cast<cLooseOctreePartitionNode*>(
            static_cast<cILooseOctreePartitionNode*>(cLooseOctreePartitionNode::Create())));
        octree->AddRef();
        octree->SetSize(size);
        return octree;
    }
    // The translation is set before the node joins the parent, and filing still waits for a flush
    // or query. A cube's bounding sphere has radius half times the square root of 3, so half 1
    // gives about 1.73; tests that need an exact radius set flat extents afterwards.
    static cKRAutoRef<BoxNode> AddBox(cICompositionTreeNode* parent, const Vector3f& at, float half) {
        cKRAutoRef<BoxNode> node = BoxNode::Make({half, half, half});
        node->SetTranslation(at);
        parent->AddChild(node);
        return node;
    }
};

// Records the nodes a walk offers and whether each meets the volume; 0 keeps it going.
class CollectingVisitor final : public cKRUnknownOf<cISGVolumeVisitor> {
public:
    // False for any input, and nothing is written through out, so callers get no other interface
    // from this visitor.
    bool QueryInterface(uint32_t, void** out) override { return out && false; }
    // With an inner visitor set, its answer goes back unchanged and can end the walk, and met
    // stays empty. Without one, the node is tested here and 0 lets the walk go on to every
    // candidate.
    int VisitVolume(cIBoundedNode* node, cIKRIntersectionVolume* volume, const cKRTransform& t) override {
        offered.push_back(node);
        if (inner) return inner->VisitVolume(node, volume, t);
        if (node->IntersectsVolume(volume, t)) met.insert(node);
        return 0;
    }
    int VisitTester(cIBoundedNode* node, cIKRIntersectionVolume* tester) override {
        offered.push_back(node);
        if (inner) return inner->VisitTester(node, tester);
        if (node->IntersectsQuery(tester)) met.insert(node);
        return 0;
    }
    // Not owned: whoever sets it must keep the visitor alive for as long as this one is used.
    cISGVolumeVisitor* inner = nullptr;
    // In the order of the walk and with repeats kept, so its size shows how far a walk got before
    // it stopped.
    std::vector<cIBoundedNode*> offered;
    std::set<cIBoundedNode*> met;
};

// Picks the nearest node by the nodes' own nearest-hit test.
class NearestPick final : public cISGPickCallback {
public:
    // The same maxDistance is passed to each node in turn. The test lowers it on a nearer hit, so
    // a farther node offered later fails and leaves the earlier result in place. The result is
    // stored as a cIBoundedNode pointer.
    void Hit(void** result, float* maxDistance, cIBoundedNode* node, cIKRIntersectionVolume* linear) override {
        if (node->IntersectNearest(maxDistance, linear)) *result = node;
    }
};

// The depth and cell centre each sphere settles at in an octree of edge 64.
TEST_F(SceneNodeTest, ObjectsSinkToTheDeepestCellTheirSphereFits) {
    struct sCase {
        Vector3f centre;
        float radius;
        int depth;
        Vector3f cell;
    };
    // A cell at depth d has edge 64 / 2^d, and a sphere sinks while its radius is at most half
    // that edge. Radius 1 stops at depth 5 (edge 2, half 1); radius 0.1 stops at depth 8 (half
    // 0.125), since depth 9 offers only 0.0625. A centre on the plane between two cells goes to
    // the lower one: at depth 5, 10 lies between the cells centred at 9 and 11 and settles in 9.
    const sCase cases[] = {
        {{10, 10, 10}, 1.0f, 5, {9, 9, 9}},
        {{10, 10, 10}, 0.5f, 6, {9.5f, 9.5f, 9.5f}},
        {{0, 0, 0}, 1.0f, 5, {-1, -1, -1}},
        {{1, 1, 1}, 0.1f, 8, {0.875f, 0.875f, 0.875f}},
        {{0, 0, 0}, 100.0f, 0, {0, 0, 0}},
    };
    cKRAutoRef<cSceneNode> scene = NewScene();
    cKRAutoRef<cLooseOctreePartitionNode> octree = NewOctree(64);
    scene->AddChild(octree);
    for (const sCase& c : cases) {
        // A flat box whose bounding sphere has exactly the case's radius.
        cKRAutoRef<BoxNode> node = AddBox(scene, c.centre, 0);
        node->SetHalfExtents({c.radius, 0, 0});
        scene->FlushPartitioningUpdates();
        int depth = -1;
        Vector3f cell;
        // Half the root's edge is 32, so a larger sphere fits no cell and the scene keeps the
        // node. The depth and cell of such a row are not compared.
        if (c.radius > 32) {
            EXPECT_EQ(node->GetPartition(), static_cast<cIBoundedNode*>(scene.Get()));
        } else {
            // Asserted, because the depth and cell checked below mean something only when the
            // octree holds the node.
            ASSERT_TRUE(octree->GetObjectCell(node, &depth, &cell)) << c.radius;
            EXPECT_EQ(depth, c.depth) << c.radius;
            EXPECT_NEAR(cell.x, c.cell.x, 1e-5f);
            EXPECT_NEAR(cell.y, c.cell.y, 1e-5f);
            EXPECT_NEAR(cell.z, c.cell.z, 1e-5f);
        }
        // Removing the child empties its cells at once, without a flush, so the next case starts
        // from a bare root.
        scene->RemoveChild(node);
        EXPECT_EQ(octree->GetCellCount(), 1u) << "pruned to the root";
    }
}

TEST_F(SceneNodeTest, RemovalPrunesEmptyCellsUpToTheFirstThatStillHoldsEntries) {
    cKRAutoRef<cSceneNode> scene = NewScene();
    cKRAutoRef<cLooseOctreePartitionNode> octree = NewOctree(64);
    scene->AddChild(octree);
    cKRAutoRef<BoxNode> shallow = AddBox(scene, {10, 10, 10}, 0);  // radius 1: depth 5
    shallow->SetHalfExtents({1, 0, 0});
    // Its sphere has radius 0.05 times the square root of 3, about 0.087, which is too large for
    // depth 9 (0.0625) and so stops at depth 8.
    cKRAutoRef<BoxNode> deep = AddBox(scene, {10.2f, 10.2f, 10.2f}, 0.05f);               // deeper, same branch
    scene->FlushPartitioningUpdates();
    EXPECT_GT(octree->GetCellCount(), 6u);
    // Leaving the partition is deferred like a move, so the node is still filed until the flush
    // below. Pruning must then stop at the cell that holds the shallow node.
    deep->SetIncludeInPartition(false);
    scene->FlushPartitioningUpdates();
    EXPECT_EQ(deep->GetPartition(), nullptr);
    EXPECT_EQ(octree->GetCellCount(), 6u) << "root and depths 1 to 5";
    scene->RemoveChild(shallow);
    EXPECT_EQ(octree->GetCellCount(), 1u);
}

TEST_F(SceneNodeTest, ObjectsOutsideTheCubeAndInfiniteObjectsStayWithTheScene) {
    cKRAutoRef<cSceneNode> scene = NewScene();
    cKRAutoRef<cLooseOctreePartitionNode> octree = NewOctree(64);
    scene->AddChild(octree);
    // The centre at 40 lies beyond the cube's face at 32, so the octree refuses the node although
    // its radius would fit.
    cKRAutoRef<BoxNode> outside = AddBox(scene, {40, 0, 0}, 1);
    cKRAutoRef<BoxNode> infinite = AddBox(scene, {0, 0, 0}, 1);
    // Same place and size as the node added next, so only the infinite flag can account for the
    // different partition.
    infinite->SetInfinite(true);
    cKRAutoRef<BoxNode> inside = AddBox(scene, {0, 0, 0}, 1);
    scene->FlushPartitioningUpdates();
    EXPECT_EQ(outside->GetPartition(), static_cast<cIBoundedNode*>(scene.Get()));
    EXPECT_EQ(infinite->GetPartition(), static_cast<cIBoundedNode*>(scene.Get()));
    EXPECT_EQ(inside->GetPartition(), static_cast<cIBoundedNode*>(octree.Get()));
    // Moving out of the cube hands the node back to the scene.
    inside->SetTranslation({-50, 0, 0});
    scene->FlushPartitioningUpdates();
    EXPECT_EQ(inside->GetPartition(), static_cast<cIBoundedNode*>(scene.Get()));
    // A read octree has size 0 and takes only a point at its origin.
    cKRAutoRef<cLooseOctreePartitionNode> empty = NewOctree(0);
    cKRAutoRef<BoxNode> point = BoxNode::Make({0, 0, 0});
    EXPECT_TRUE(empty->AddObject(point));
    EXPECT_FALSE(empty->AddObject(outside));
    empty->RemoveObject(point);
}

// Freed slots are reused last first; compaction waits until more than 15 percent are free.
TEST_F(SceneNodeTest, SlotsAreReusedLastFirstAndCompactedPastFifteenPercentFree) {
    cKRAutoRef<cSceneNode> scene = NewScene();
    std::vector<cKRAutoRef<BoxNode>> nodes;
    for (int i = 0; i < 100; ++i) nodes.push_back(AddBox(scene, {float(i), 0, 0}, 0.5f));
    scene->FlushPartitioningUpdates();
    ASSERT_EQ(scene->GetObjects().size(), 100u);
    const uintptr_t a = nodes[10]->GetPartitionHandle();
    const uintptr_t b = nodes[20]->GetPartitionHandle();
    // Slot a is freed first and slot b second. Node 20 is added back first and must get b, the
    // slot freed last; taking the oldest free slot first would swap the two handles.
    scene->RemoveObject(nodes[10]);
    scene->RemoveObject(nodes[20]);
    scene->AddObject(nodes[20]);
    scene->AddObject(nodes[10]);
    EXPECT_EQ(nodes[20]->GetPartitionHandle(), b);
    EXPECT_EQ(nodes[10]->GetPartitionHandle(), a);

    // Takes out nodes 0, 6, 12 and so on up to 84, which leaves node 99 for the sixteenth removal.
    // The size of GetObjects counts free slots too, so it stays at 100 until compaction.
    for (int i = 0; i < 15; ++i) nodes[size_t(i) * 6]->SetIncludeInPartition(false);
    scene->FlushPartitioningUpdates();
    EXPECT_EQ(scene->GetObjects().size(), 100u) << "15 of 100 free: kept";
    nodes[99]->SetIncludeInPartition(false);
    scene->FlushPartitioningUpdates();
    ASSERT_EQ(scene->GetObjects().size(), 84u) << "16 of 100 free: compacted";
    // Compaction moves nodes to new slots, so each handle must be rewritten to match; a stale one
    // would make a later removal hit the wrong slot.
    for (size_t i = 0; i < scene->GetObjects().size(); ++i)
        EXPECT_EQ(scene->GetObjects()[i]->GetPartitionHandle(), i);
}

// A query files what moved first, and only then; the hit visitor stops at the first node
// that meets the volume.
TEST_F(SceneNodeTest, TheHitVisitorStopsAtTheFirstNodeThatMeetsTheVolume) {
    cKRAutoRef<cSceneNode> scene = NewScene();
    std::vector<cKRAutoRef<BoxNode>> nodes;
    for (int i = 0; i < 3; ++i) nodes.push_back(AddBox(scene, {float(i) * 10, 0, 0}, 1));
    scene->FlushPartitioningUpdates();
    cKRAutoRef<cISGVolumeHitVisitor> hit;
    ASSERT_TRUE(KRCreateInstance(cSGVolumeHitVisitor::kCLSID, hit.Receive()));
    cKRAutoRef<CollectingVisitor> counter(new CollectingVisitor);
    counter->inner = hit;
    // Scene objects are offered in slot order.
    cKRAutoRef<cKRSphereVolume> second = Sphere({10, 0, 0}, 0.5f);
    // The first box spans -1 to 1 and misses the sphere around 10, the second meets it and answers
    // 1, and the third is never offered.
    EXPECT_EQ(scene->QueryVolume(counter, second, cKRTransform{}), 1);
    EXPECT_EQ(counter->offered.size(), 2u);
    // TakeFlag clears the flag as it reads it, so the second call answers false. GetFlag, used
    // further down, leaves it set.
    EXPECT_TRUE(hit->TakeFlag());
    EXPECT_FALSE(hit->TakeFlag());
    counter->offered.clear();
    // The sphere spans 4.5 to 5.5 on x, in the gap between the boxes that end at 1 and begin at 9,
    // so all three are offered and none is met.
    cKRAutoRef<cKRSphereVolume> none = Sphere({5, 0, 0}, 0.5f);
    EXPECT_EQ(scene->QueryVolume(counter, none, cKRTransform{}), 0) << "1 only when a visit answered 1";
    EXPECT_EQ(counter->offered.size(), 3u);
    EXPECT_FALSE(hit->GetFlag());
    EXPECT_EQ(scene->QueryTester(counter, second), 1);
    EXPECT_TRUE(hit->GetFlag());
    // A moved node is re-filed by the next query.
    nodes[0]->SetTranslation({50, 0, 0});
    EXPECT_EQ(scene->GetPendingCount(), 1u);
    hit->ClearFlag();
    cKRAutoRef<cKRSphereVolume> moved = Sphere({50, 0, 0}, 0.5f);
    // No flush comes before this query: the hit at 50 and the empty pending list show that the
    // query did the filing itself.
    EXPECT_EQ(scene->QueryVolume(hit, moved, cKRTransform{}), 1);
    EXPECT_EQ(scene->GetPendingCount(), 0u);
}

// A scene is never filed in a partition, and a partition never inside itself or inside one it
// holds (a damaged record can make a scene its own descendant): visits then end.
TEST_F(SceneNodeTest, APartitionIsNotFiledInsideItselfOrWhatItHolds) {
    cKRAutoRef<cSceneNode> outer = NewScene();
    cKRAutoRef<cSceneNode> inner = NewScene();
    cKRAutoRef<cLooseOctreePartitionNode> big = NewOctree(64);
    cKRAutoRef<cLooseOctreePartitionNode> small = NewOctree(4);
    EXPECT_FALSE(outer->AddPartition(outer));
    EXPECT_FALSE(outer->AddPartition(inner)) << "a scene is never a member of a partition";
    EXPECT_TRUE(outer->AddPartition(big));
    EXPECT_FALSE(big->AddPartition(big));
    EXPECT_FALSE(big->AddPartition(outer));
    EXPECT_TRUE(big->AddPartition(small));
    EXPECT_EQ(small->GetPartition(), static_cast<cIBoundedNode*>(big.Get()));
    EXPECT_FALSE(small->AddPartition(big)) << "the big octree holds the small one";
    cKRAutoRef<CollectingVisitor> counter(new CollectingVisitor);
    cKRAutoRef<cKRSphereVolume> anywhere = Sphere({0, 0, 0}, 1000.0f);
    // The counter answers 0 to each node, so these walks run through the nested partitions to
    // their end instead of being cut short by a hit.
    EXPECT_EQ(outer->VisitVolume(counter, anywhere, cKRTransform{}), 0);
    EXPECT_EQ(outer->VisitTester(counter, anywhere), 0);
    big->RemovePartition(small);
    outer->RemovePartition(big);
}

// A segment pick counts to its end at most: the caller's distance comes back as 1.
TEST_F(SceneNodeTest, ASegmentPickWorksWithDistanceOne) {
    cKRAutoRef<cSceneNode> scene = NewScene();
    cKRAutoRef<cLooseOctreePartitionNode> octree = NewOctree(64);
    scene->AddChild(octree);
    cKRAutoRef<BoxNode> node = AddBox(scene, {5, 0, 0}, 1);
    cKRAutoRef<cKRLinearVolume3> segment = NewVolume<cKRLinearVolume3>();
    *segment->GetData() = {{0, 0, 0}, {10, 0, 0}};
    NearestPick pick;
    float distance = 5;
    // The callback stored a cIBoundedNode pointer as void, so the expected address must go through
    // the same type; with several bases, another cast could give a different address.
    EXPECT_EQ(scene->Pick(&distance, &pick, segment), static_cast<void*>(static_cast<cIBoundedNode*>(node.Get())));
    // Distance is a fraction of the segment: the near face at x = 4 on a segment of length 10
    // gives 0.4.
    EXPECT_NEAR(distance, 0.4f, 1e-5f);
    float far = 5;
    cKRAutoRef<BoxNode> gone = node;
    scene->RemoveChild(node);
    EXPECT_EQ(scene->Pick(&far, &pick, segment), nullptr);
    EXPECT_EQ(far, 1.0f);
}

// Every query kind answers exactly as a test of every node would, after every round of
// moves, with an octree (turned and moved) and nodes outside it.
TEST_F(SceneNodeTest, QueriesMatchBruteForceAfterEveryMove) {
    constexpr int kNodes = 2000;
    constexpr int kRounds = 12;
    cKRAutoRef<cSceneNode> scene = NewScene();
    cKRAutoRef<cLooseOctreePartitionNode> octree = NewOctree(200);
    // The quaternion holds the sine and cosine of half the angle, 15 degrees, with the scalar part
    // last.
    octree->SetLocalTransform({5, -3, 2}, {0, 0, 0.258819f, 0.9659258f});  // 30 degrees about z
    scene->AddChild(octree);
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(127);
    std::uniform_real_distribution<float> place(-150, 150), size(0.1f, 6), unit(0, 1);
    std::vector<cKRAutoRef<BoxNode>> nodes;
    for (int i = 0; i < kNodes; ++i) {
        nodes.push_back(AddBox(scene, {place(random), place(random), place(random)}, 1));
        nodes.back()->SetHalfExtents({size(random), size(random), size(random)});
    }
    Matrix4f view = Matrix4f::Identity();  // looks down +z from z = -200 with a wide projection
    const float f = 1.0f;
    // Read by rows, x and y pass through, depth becomes (z + 200) / 400 and w becomes z + 200. At
    // z = 0 the view reaches 200 to each side, at z = -150 only 50, so nodes close to the eye
    // plane are the ones left out.
    view.m = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, 1.0f / 400, 200.0f / 400, 0, 0, 1, 200};
    for (int round = 0; round < kRounds; ++round) {
        // Moves about a fifth of the nodes and does not flush, so the round's first query has to
        // file them.
        for (auto& node : nodes)
            if (unit(random) < 0.2f) node->SetTranslation({place(random), place(random), place(random)});
        // Each index comes up once, so the odd rounds take out nodes 7, 21, 35, 49, 63 and 77 for
        // good.
        nodes[size_t(round) * 7]->SetIncludeInPartition(round % 2 == 0);
        std::vector<BoxNode*> included;
        for (auto& node : nodes)
            if (node->TestMaskBit(kIncludeInPartitionMaskBit)) included.push_back(node);

        cKRAutoRef<cKRSphereVolume> sphere = Sphere({place(random), place(random), place(random)}, 40);
        cKRAutoRef<CollectingVisitor> byVolume(new CollectingVisitor);
        scene->QueryVolume(byVolume, sphere, cKRTransform{});
        std::set<cIBoundedNode*> expected;
        for (BoxNode* node : included)
            if (node->IntersectsVolume(sphere, cKRTransform{})) expected.insert(node);
        // The visitor tests what it is offered, so surplus candidates do no harm here, while a
        // node the walk skipped by mistake would be absent from met.
        EXPECT_EQ(byVolume->met, expected) << "volume, round " << round;

        cKRAutoRef<cKRAxisBoxVolume> box = Box({place(random), place(random), place(random)}, {30, 20, 50});
        cKRAutoRef<CollectingVisitor> byTester(new CollectingVisitor);
        scene->QueryTester(byTester, box);
        expected.clear();
        for (BoxNode* node : included)
            if (node->IntersectsQuery(box)) expected.insert(node);
        EXPECT_EQ(byTester->met, expected) << "tester, round " << round;

        cKRAutoRef<cKRLinearVolume2> ray = NewVolume<cKRLinearVolume2>();
        *ray->GetData() = {{place(random), place(random), -300}, {unit(random) - 0.5f, unit(random) - 0.5f, 1}};
        NearestPick pick;
        float distance = FLT_MAX;
        void* picked = scene->Pick(&distance, &pick, ray);
        float nearest = FLT_MAX;
        void* expectedPick = nullptr;
        for (BoxNode* node : included)
            if (node->IntersectNearest(&nearest, ray)) expectedPick = static_cast<cIBoundedNode*>(node);
        EXPECT_EQ(picked, expectedPick) << "pick, round " << round;
        // Exact equality is meant: both sides run the same node test on the same ray and start
        // from FLT_MAX.
        EXPECT_EQ(distance, nearest) << "pick, round " << round;

        ViewRecord record(view);
        scene->QueryVisible(&record);
        std::set<cIBoundedNode*> visible(record.added.begin(), record.added.end());
        expected.clear();
        for (BoxNode* node : included)
            if (node->VisibleIn(record.planes, 0)) expected.insert(node);
        EXPECT_EQ(visible.size(), record.added.size()) << "each node added once";
        EXPECT_EQ(visible, expected) << "visible, round " << round;
        // Without this, the comparison above could pass with two empty sets.
        EXPECT_GT(expected.size(), 0u);
    }
    // The octree holds most of the nodes, and walks only part of itself.
    size_t inOctree = 0;
    for (auto& node : nodes) inOctree += node->GetPartition() == static_cast<cIBoundedNode*>(octree.Get());
    // The turned cube lies wholly inside the range of places, so it takes about 200^3 / 300^3, or
    // 30 percent, of them: near 593 of 2000, above the bound of 500.
    EXPECT_GT(inOctree, size_t(kNodes) / 4);
}

}  // namespace
