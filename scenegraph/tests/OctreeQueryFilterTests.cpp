#include "scenegraph/nodes/LooseOctreePartitionNode.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/tests/SpatialTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace spatialtest;

// Records, in order, the members a walk offers and those that meet the query as it is at
// the offer; after the given number of meeting offers it moves the query box once.
class OctreeFilterRecorder final : public cKRUnknownOf<cISGVolumeVisitor> {
public:
    bool QueryInterface(uint32_t, void** out) override { return out && false; }
    int VisitVolume(cIBoundedNode* node, cIKRIntersectionVolume* volume, const cKRTransform& t) override {
        return Record(node, node->IntersectsVolume(volume, t));
    }
    int VisitTester(cIBoundedNode* node, cIKRIntersectionVolume* tester) override {
        return Record(node, node->IntersectsQuery(tester));
    }

    cKRAxisBoxVolume* moveBox = nullptr;
    size_t moveAfter = 0;
    Vector3f moveBy;
    std::vector<cIBoundedNode*> offered;
    std::vector<cIBoundedNode*> met;
    std::vector<cIBoundedNode*> offeredAfterMove;

private:
    int Record(cIBoundedNode* node, bool meets) {
        offered.push_back(node);
        if (mMoved) offeredAfterMove.push_back(node);
        if (meets) met.push_back(node);
        if (moveBox && !mMoved && met.size() == moveAfter) {
            moveBox->Block().centre = moveBox->Block().centre + moveBy;
            mMoved = true;
        }
        return 0;
    }
    bool mMoved = false;
};

class OctreeQueryFilterTest : public SpatialFixture {
protected:
    void SetUp() override {
        SpatialFixture::SetUp();
        scene.Adopt(static_cast<cSceneNode*>(static_cast<cISceneNode*>(cSceneNode::Create())));
        scene->AddRef();
        octree.Adopt(static_cast<cLooseOctreePartitionNode*>(
            static_cast<cILooseOctreePartitionNode*>(cLooseOctreePartitionNode::Create())));
        octree->AddRef();
        octree->SetSize(256);
        octree->SetLocalTransform({3, -2, 1}, {0, 0, 0, 1});  // moved, not turned: the box shortcut holds
        scene->AddChild(octree);
    }
    void TearDown() override {
        nodes.clear();
        octree.Reset();
        scene.Reset();
        SpatialFixture::TearDown();
    }

    // Boxes of every size down to none, a third turned, one in ten not confined to its box.
    void AddNodes(int count, float spread, float maxHalf) {
        std::uniform_real_distribution<float> place(-spread, spread), size(0, maxHalf), unit(-1, 1);
        for (int i = 0; i < count; ++i) {
            cKRAutoRef<BoxNode> node = BoxNode::Make({size(random), size(random), size(random)});
            Quaternionf turn{0, 0, 0, 1};
            if (i % 3 == 0) {
                turn = {unit(random), unit(random), unit(random), unit(random)};
                const float length = std::sqrt(turn.x * turn.x + turn.y * turn.y + turn.z * turn.z + turn.w * turn.w);
                turn = {turn.x / length, turn.y / length, turn.z / length, turn.w / length};
            }
            node->SetLocalTransform({place(random), place(random), place(random)}, turn);
            node->SetConfined(i % 10 != 0);
            scene->AddChild(node);
            nodes.push_back(node);
        }
        scene->FlushPartitioningUpdates();
    }

    // The query box's edges on both sides of a node's box edge, a float step at a time.
    std::vector<cKRAutoRef<cKRAxisBoxVolume>> TouchingQueries(int count) {
        std::vector<cKRAutoRef<cKRAxisBoxVolume>> queries;
        std::uniform_int_distribution<size_t> pick(0, nodes.size() - 1);
        std::uniform_real_distribution<float> size(0, 12);
        for (int i = 0; i < count; ++i) {
            cKRBoundingBox box;
            nodes[pick(random)]->GetWorldBox(&box);
            const Vector3f half{size(random), size(random), size(random)};
            float edge = box.max.x;
            for (int step = -4; step < 0; ++step) edge = std::nextafter(edge, -1e9f);
            for (int step = -4; step <= 4; ++step, edge = std::nextafter(edge, 1e9f)) {
                // The query's low x edge is at edge; y and z overlap the node's box.
                const Vector3f centre{edge + half.x, box.min.y - half.y + 0.5f * (box.max.y - box.min.y),
                                      box.max.z + half.z};
                queries.push_back(Box(centre, half));
            }
        }
        return queries;
    }

    std::vector<cKRAutoRef<cKRAxisBoxVolume>> RandomQueries(int count, float spread) {
        std::vector<cKRAutoRef<cKRAxisBoxVolume>> queries;
        std::uniform_real_distribution<float> place(-spread, spread), size(0, 40);
        for (int i = 0; i < count; ++i)
            queries.push_back(
                Box({place(random), place(random), place(random)}, {size(random), size(random), size(random)}));
        return queries;
    }

    // Runs the query both ways; the filtered walk meets the same members in the same order.
    void ExpectSameMeetings(cKRAxisBoxVolume* query, const cKRTransform& shift, size_t* filteredOffers,
                            size_t* fullOffers) {
        for (bool tester : {false, true}) {
            cKRAutoRef<OctreeFilterRecorder> filtered(new OctreeFilterRecorder);
            cKRAutoRef<OctreeFilterRecorder> full(new OctreeFilterRecorder);
            octree->SetQueryFilter(true);
            tester ? scene->QueryTester(filtered, query) : scene->QueryVolume(filtered, query, shift);
            octree->SetQueryFilter(false);
            tester ? scene->QueryTester(full, query) : scene->QueryVolume(full, query, shift);
            octree->SetQueryFilter(true);
            ASSERT_EQ(filtered->met, full->met) << (tester ? "tester" : "volume");
            EXPECT_LE(filtered->offered.size(), full->offered.size());
            *filteredOffers += filtered->offered.size();
            *fullOffers += full->offered.size();
        }
    }

    std::mt19937 random{106};
    cKRAutoRef<cSceneNode> scene;
    cKRAutoRef<cLooseOctreePartitionNode> octree;
    std::vector<cKRAutoRef<BoxNode>> nodes;
};

// Members the query box surely misses are not offered; those it meets are offered in the
// order of the full walk, for boxes that just touch or just miss members and for turned
// members, whose boxes are wider than they are.
TEST_F(OctreeQueryFilterTest, FilteredBoxQueriesMeetWhatTheFullWalkMeetsInItsOrder) {
    AddNodes(1500, 110, 4);
    cKRTransform shift;
    shift.flags = cKRTransform::kTranslated;
    shift.translation = {0.25f, -1.5f, 0.125f};
    size_t filteredOffers = 0, fullOffers = 0, meetings = 0;
    std::vector<cKRAutoRef<cKRAxisBoxVolume>> queries = TouchingQueries(40);
    for (auto& query : RandomQueries(40, 130)) queries.push_back(query);
    for (auto& query : queries) {
        ExpectSameMeetings(query, cKRTransform{}, &filteredOffers, &fullOffers);
        ExpectSameMeetings(query, shift, &filteredOffers, &fullOffers);
        cKRAutoRef<OctreeFilterRecorder> count(new OctreeFilterRecorder);
        scene->QueryVolume(count, query, cKRTransform{});
        meetings += count->met.size();
    }
    EXPECT_GT(meetings, 500u);
    EXPECT_LT(filteredOffers * 2, fullOffers) << "the filter skips members";
}

// A visitor that moves the query box mid-walk: until then the walks meet the same members;
// from then on both offer the same members in the same order, as the box now stands.
TEST_F(OctreeQueryFilterTest, AQueryBoxMovedDuringTheWalkIsWalkedAsItNowIs) {
    AddNodes(1500, 110, 4);
    for (size_t moveAfter : {size_t(1), size_t(5), size_t(20), size_t(60)})
        for (bool tester : {false, true}) {
            std::vector<cIBoundedNode*> met[2], after[2];
            for (bool filter : {true, false}) {
                cKRAutoRef<cKRAxisBoxVolume> query = Box({-10, 5, 0}, {60, 60, 60});
                cKRAutoRef<OctreeFilterRecorder> recorder(new OctreeFilterRecorder);
                recorder->moveBox = query;
                recorder->moveAfter = moveAfter;
                recorder->moveBy = {40, -30, 10};
                octree->SetQueryFilter(filter);
                tester ? scene->QueryTester(recorder, query) : scene->QueryVolume(recorder, query, cKRTransform{});
                met[filter] = recorder->met;
                after[filter] = recorder->offeredAfterMove;
            }
            octree->SetQueryFilter(true);
            EXPECT_EQ(met[true], met[false]) << moveAfter << (tester ? " tester" : " volume");
            EXPECT_EQ(after[true], after[false]) << moveAfter << (tester ? " tester" : " volume");
            EXPECT_FALSE(after[true].empty());
        }
}

// Asks the scene a query of its own at given offers of the outer walk, and records both.
class OctreeNestedQueryRecorder final : public cKRUnknownOf<cISGVolumeVisitor> {
public:
    bool QueryInterface(uint32_t, void** out) override { return out && false; }
    int VisitVolume(cIBoundedNode* node, cIKRIntersectionVolume* volume, const cKRTransform& t) override {
        offered.push_back(node);
        if (offered.size() % 7 == 1) {
            cKRAutoRef<OctreeFilterRecorder> inner(new OctreeFilterRecorder);
            scene->QueryVolume(inner, innerQuery, cKRTransform{});
            innerMet.push_back(inner->met);
        }
        return 0;
    }
    int VisitTester(cIBoundedNode*, cIKRIntersectionVolume*) override { return 0; }

    cSceneNode* scene = nullptr;
    cKRAxisBoxVolume* innerQuery = nullptr;
    std::vector<cIBoundedNode*> offered;
    std::vector<std::vector<cIBoundedNode*>> innerMet;
};

// A visitor's own queries of the same octree during a walk leave the walk's offers as
// they were and answer as queries of their own.
TEST_F(OctreeQueryFilterTest, QueriesAskedDuringAWalkLeaveItAsItWas) {
    AddNodes(800, 110, 4);
    cKRAutoRef<cKRAxisBoxVolume> outerQuery = Box({-10, 5, 0}, {50, 50, 50});
    cKRAutoRef<cKRAxisBoxVolume> innerQuery = Box({40, -30, 20}, {30, 30, 30});
    cKRAutoRef<OctreeFilterRecorder> plainOuter(new OctreeFilterRecorder), plainInner(new OctreeFilterRecorder);
    scene->QueryVolume(plainOuter, outerQuery, cKRTransform{});
    scene->QueryVolume(plainInner, innerQuery, cKRTransform{});
    ASSERT_GT(plainOuter->offered.size(), 20u);
    ASSERT_FALSE(plainInner->met.empty());
    cKRAutoRef<OctreeNestedQueryRecorder> nested(new OctreeNestedQueryRecorder);
    nested->scene = scene;
    nested->innerQuery = innerQuery;
    scene->QueryVolume(nested, outerQuery, cKRTransform{});
    EXPECT_EQ(nested->offered, plainOuter->offered);
    ASSERT_FALSE(nested->innerMet.empty());
    for (const auto& met : nested->innerMet) EXPECT_EQ(met, plainInner->met);
}

// The cells' slots follow their entries through filing, moves and departures, cells of
// many members (large boxes near the root) included, and queries keep meeting what the
// full walk meets.
TEST_F(OctreeQueryFilterTest, SlotsFollowTheEntriesThroughMovesAndDepartures) {
    AddNodes(300, 100, 4);
    AddNodes(200, 20, 60);
    ASSERT_TRUE(octree->SlotsFollowEntries());
    std::uniform_real_distribution<float> place(-100, 100), unit(0, 1);
    for (int round = 0; round < 8; ++round) {
        for (auto& node : nodes) {
            const float roll = unit(random);
            if (roll < 0.2f)
                node->SetTranslation({place(random), place(random), place(random)});
            else if (roll < 0.3f)
                node->SetIncludeInPartition(!node->TestMaskBit(kIncludeInPartitionMaskBit));
        }
        scene->FlushPartitioningUpdates();
        ASSERT_TRUE(octree->SlotsFollowEntries()) << "round " << round;
        size_t filteredOffers = 0, fullOffers = 0;
        for (auto& query : RandomQueries(5, 100)) ExpectSameMeetings(query, cKRTransform{}, &filteredOffers, &fullOffers);
    }
    while (nodes.size() > 100) {
        scene->RemoveChild(nodes.back());
        nodes.pop_back();
    }
    scene->FlushPartitioningUpdates();
    EXPECT_TRUE(octree->SlotsFollowEntries());
}

// Records every node a pick's walk hands over, in order, and keeps the nearest.
class OctreePickRecorder final : public cISGPickCallback {
public:
    void Hit(void** result, float* maxDistance, cIBoundedNode* node, cIKRIntersectionVolume* linear) override {
        offered.push_back(node);
        if (node->IntersectNearest(maxDistance, linear)) *result = node;
    }
    std::vector<cIBoundedNode*> offered;
};

// Two scenes with the same nodes: one octree passes over cells with no members and one
// child, the other stores every cell. After rounds of moves, resizes, departures and
// returns, every walk offers the same nodes in the same order in both, queries meet
// what each node's own test meets, and both count the same cells at the same places.
TEST_F(OctreeQueryFilterTest, LinksPassingOverCellsWalkAsStoredChainsDo) {
    cKRAutoRef<cSceneNode> chainScene(static_cast<cSceneNode*>(static_cast<cISceneNode*>(cSceneNode::Create())));
    cKRAutoRef<cLooseOctreePartitionNode> chainOctree(static_cast<cLooseOctreePartitionNode*>(
        static_cast<cILooseOctreePartitionNode*>(cLooseOctreePartitionNode::Create())));
    chainOctree->KeepChainCells(true);
    chainOctree->SetSize(256);
    chainOctree->SetLocalTransform({3, -2, 1}, {0, 0, 0, 1});
    chainScene->AddChild(chainOctree);

    // Clusters of small boxes share long paths that part deep down; wide boxes sit high.
    const Vector3f clusters[] = {{10, 10, 10}, {-40.5f, 3, 77}, {0, 0, 0}, {-100, -100, 100}};
    std::uniform_real_distribution<float> unit(-1, 1), small(0, 0.4f), wide(0, 8);
    auto placeOf = [&](size_t i) {
        const Vector3f& at = clusters[i % 4];
        const float spread = i % 5 == 0 ? 100.0f : 3.0f;
        return Vector3f{at.x + spread * unit(random), at.y + spread * unit(random), at.z + spread * unit(random)};
    };
    auto halfOf = [&](size_t i) {
        std::uniform_real_distribution<float>& size = i % 7 == 0 ? wide : small;
        return Vector3f{size(random), size(random), size(random)};
    };
    std::vector<cKRAutoRef<BoxNode>> chainNodes;
    std::map<cIBoundedNode*, size_t> numberOf;
    for (size_t i = 0; i < 600; ++i) {
        const Vector3f half = halfOf(i), at = placeOf(i);
        for (auto* list : {&nodes, &chainNodes}) {
            list->push_back(BoxNode::Make(half));
            list->back()->SetTranslation(at);
            list->back()->SetConfined(i % 11 != 0);
            numberOf[list->back().Get()] = i;
        }
        scene->AddChild(nodes.back());
        chainScene->AddChild(chainNodes.back());
    }
    auto numbers = [&](const std::vector<cIBoundedNode*>& offered) {
        std::vector<size_t> out;
        for (cIBoundedNode* node : offered) out.push_back(numberOf.at(node));
        return out;
    };
    std::uniform_real_distribution<float> roll(0, 1), place(-128, 128), extent(0, 30);
    for (int round = 0; round < 12; ++round) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            const float r = roll(random);
            const Vector3f at = placeOf(i), half = halfOf(i);
            for (auto* list : {&nodes, &chainNodes}) {
                BoxNode* node = (*list)[i].Get();
                if (r < 0.15f)
                    node->SetTranslation(at);
                else if (r < 0.25f)
                    node->SetHalfExtents(half);
                else if (r < 0.35f)
                    node->SetIncludeInPartition(!node->TestMaskBit(kIncludeInPartitionMaskBit));
            }
        }
        scene->FlushPartitioningUpdates();
        chainScene->FlushPartitioningUpdates();
        ASSERT_EQ(octree->GetCellCount(), chainOctree->GetCellCount()) << "round " << round;
        ASSERT_EQ(chainOctree->GetStoredCellCount(), chainOctree->GetCellCount());
        EXPECT_LT(octree->GetStoredCellCount(), octree->GetCellCount());
        EXPECT_TRUE(octree->SlotsFollowEntries());
        for (size_t i = 0; i < nodes.size(); ++i) {
            int depth[2] = {-1, -1};
            Vector3f centre[2];
            const bool held = octree->GetObjectCell(nodes[i], &depth[0], &centre[0]);
            ASSERT_EQ(held, chainOctree->GetObjectCell(chainNodes[i], &depth[1], &centre[1])) << i;
            EXPECT_EQ(depth[0], depth[1]) << i;
            EXPECT_TRUE(centre[0] == centre[1]) << i;
        }
        std::vector<BoxNode*> included;
        for (auto& node : nodes)
            if (node->TestMaskBit(kIncludeInPartitionMaskBit)) included.push_back(node.Get());
        for (int q = 0; q < 8; ++q) {
            const Vector3f centre = q % 2 ? placeOf(size_t(q)) : Vector3f{place(random), place(random), place(random)};
            const Vector3f half{extent(random), extent(random), extent(random)};
            const cKRAutoRef<cKRAxisBoxVolume> boxes[2] = {Box(centre, half), Box(centre, half)};
            const cKRAutoRef<cKRSphereVolume> spheres[2] = {Sphere(centre, half.x), Sphere(centre, half.x)};
            cIKRIntersectionVolume* const volumes[2][2] = {{boxes[0].Get(), boxes[1].Get()},
                                                           {spheres[0].Get(), spheres[1].Get()}};
            for (const auto& pair : volumes)
                for (bool tester : {false, true})
                    for (bool filter : {true, false}) {
                        std::vector<size_t> offered[2];
                        std::vector<cIBoundedNode*> met;
                        for (int which = 0; which < 2; ++which) {
                            cKRAutoRef<OctreeFilterRecorder> recorder(new OctreeFilterRecorder);
                            cSceneNode* where = which ? chainScene.Get() : scene.Get();
                            (which ? chainOctree : octree)->SetQueryFilter(filter);
                            tester ? where->QueryTester(recorder, pair[which])
                                   : where->QueryVolume(recorder, pair[which], cKRTransform{});
                            offered[which] = numbers(recorder->offered);
                            if (which == 0) met = recorder->met;
                        }
                        octree->SetQueryFilter(true);
                        chainOctree->SetQueryFilter(true);
                        ASSERT_EQ(offered[0], offered[1]) << round << " " << q << (tester ? " tester" : " volume");
                        std::vector<cIBoundedNode*> expected;
                        for (BoxNode* node : included)
                            if (tester ? node->IntersectsQuery(pair[0])
                                       : node->IntersectsVolume(pair[0], cKRTransform{}))
                                expected.push_back(node);
                        std::sort(met.begin(), met.end());
                        std::sort(expected.begin(), expected.end());
                        EXPECT_EQ(met, expected) << round << " " << q;
                    }
            // A box moved during the walk is walked as it now is, the same way in both.
            std::vector<size_t> afterMove[2];
            const Vector3f moveBy{unit(random) * 30, 10, -20};
            for (int which = 0; which < 2; ++which) {
                cKRAutoRef<cKRAxisBoxVolume> box = Box(centre, {40, 40, 40});
                cKRAutoRef<OctreeFilterRecorder> recorder(new OctreeFilterRecorder);
                recorder->moveBox = box;
                recorder->moveAfter = size_t(q % 4 + 1);
                recorder->moveBy = moveBy;
                (which ? chainScene.Get() : scene.Get())->QueryVolume(recorder, box, cKRTransform{});
                afterMove[which] = numbers(recorder->offered);
            }
            EXPECT_EQ(afterMove[0], afterMove[1]) << round << " " << q;
            // Picks hand over the same nodes in the same order, and find the same.
            std::vector<size_t> hits[2];
            void* picked[2] = {};
            const Vector3f origin{place(random), place(random), -140}, direction{unit(random), unit(random), 1};
            for (int which = 0; which < 2; ++which) {
                cKRAutoRef<cKRLinearVolume2> ray = NewVolume<cKRLinearVolume2>();
                *ray->GetData() = {origin, direction};
                OctreePickRecorder pick;
                float distance = FLT_MAX;
                picked[which] = (which ? chainScene.Get() : scene.Get())->Pick(&distance, &pick, ray);
                hits[which] = numbers(pick.offered);
            }
            EXPECT_EQ(hits[0], hits[1]) << round << " " << q;
            EXPECT_EQ(picked[0] == nullptr, picked[1] == nullptr);
        }
        // Views see the same nodes in the same order.
        Matrix4f view = Matrix4f::Identity();
        view.m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.0f / 400, 200.0f / 400, 0, 0, 1, 200};
        std::vector<size_t> seen[2];
        for (int which = 0; which < 2; ++which) {
            ViewRecord record(view);
            (which ? chainScene.Get() : scene.Get())->QueryVisible(&record);
            seen[which] = numbers(record.added);
        }
        EXPECT_EQ(seen[0], seen[1]) << round;
        EXPECT_FALSE(seen[0].empty());
    }
    nodes.clear();
    chainNodes.clear();
    chainOctree.Reset();
    chainScene.Reset();
}

}  // namespace
