#include "scenegraph/nodes/OctreeCellTest.h"
#include "scenegraph/nodes/SGVolumeQueries.h"
#include "scenegraph/tests/SpatialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace spatialtest;

constexpr float kOctreeSize = 64.0f;

// The placement the octree gave a cell before the shortcut: its centre, then the world.
cKRTransform CellPlace(const Vector3f& centre, const cKRTransform& world) {
    cKRTransform place;
    place.flags = cKRTransform::kTranslated;
    place.translation = centre;
    place.Compose(world);
    return place;
}

Vector3f CellHalf(int depth) {
    const float half = kOctreeSize / float(1u << uint32_t(depth));
    return {half, half, half};
}

// Cell centres on both sides of where the cell at each depth just touches the query box
// (every float step across the edge, so the tolerance of the box-box test is crossed),
// along each axis and along a diagonal, plus a scatter.
std::vector<Vector3f> CentresAround(const Vector3f& queryCentre, const Vector3f& queryHalf, int depth) {
    std::vector<Vector3f> centres;
    const float b = CellHalf(depth).x;
    const float reach[3] = {queryHalf.x + b, queryHalf.y + b, queryHalf.z + b};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            float edge = reach[axis];
            for (int i = 0; i < 40; ++i) edge = std::nextafter(edge, 0.0f);
            for (int step = 0; step < 80; ++step, edge = std::nextafter(edge, 1e9f)) {
                Vector3f c = queryCentre;
                (axis == 0 ? c.x : axis == 1 ? c.y : c.z) += sign * edge;
                centres.push_back(c);
                centres.push_back(c + Vector3f{0.5f * sign, -0.25f, 0.125f});
            }
        }
    std::mt19937 random(uint32_t(depth) + 1);
    std::uniform_real_distribution<float> spread(-2.0f * (reach[0] + 1), 2.0f * (reach[0] + 1));
    for (int i = 0; i < 400; ++i) centres.push_back(queryCentre + Vector3f{spread(random), spread(random), spread(random)});
    return centres;
}

struct sQueryCase {
    Vector3f centre;
    Vector3f half;
    Vector3f volumeShift;  // the volume transform's translation
    Vector3f worldShift;   // the octree's world translation
};

// A case's query box, its volume transform and the octree's world, as both walks take them.
struct sQueryCaseSetup {
    cKRAutoRef<cKRAxisBoxVolume> box;
    cKRTransform volumeTransform;
    cKRTransform world;
};

sQueryCaseSetup SetUpQueryCase(const sQueryCase& q) {
    sQueryCaseSetup setup{Box(q.centre, q.half), {}, {}};
    setup.volumeTransform.flags = cKRTransform::kTranslated;
    setup.volumeTransform.translation = q.volumeShift;
    setup.world.flags = cKRTransform::kTranslated | cKRTransform::kRotated;
    setup.world.translation = q.worldShift;
    return setup;
}

// The shortcut answers exactly what the general box-box test answers, on both sides of
// every touching distance, for volume and tester walks, odd extents included, and so does
// the test of a box known unchanged.
TEST(OctreeCellTest, TheAxisBoxShortcutAnswersAsTheGeneralBoxTest) {
    const sQueryCase cases[] = {
        {{3.3f, -7.1f, 0.9f}, {10, 2.5f, 0.3f}, {}, {}},
        {{0, 0, 0}, {0, 0, 0}, {}, {}},
        {{-20.7f, 11.1f, 5.5f}, {1.75f, 30, 4}, {0.1f, -0.2f, 7}, {-5, 3, 2}},
        {{1, 2, 3}, {-0.5f, 2, 2}, {}, {0.3f, 0, 0}},  // a negative extent separates on an edge axis
        {{1e6f, -3e5f, 12}, {1e5f, 1e5f, 1e5f}, {}, {1e6f, -3e5f, 0}},
    };
    int met = 0, missed = 0;
    for (const sQueryCase& q : cases) {
        const auto& [box, volumeTransform, world] = SetUpQueryCase(q);
        const cOctreeCellTest volumeWalk(box, volumeTransform, world, kOctreeSize);
        const cOctreeCellTest testerWalk(box, world, kOctreeSize);
        ASSERT_TRUE(volumeWalk.IsShortcut());
        ASSERT_TRUE(testerWalk.IsShortcut());
        for (int depth = 0; depth < cOctreeCellTest::kDepthCount; ++depth) {
            const Vector3f local = q.centre + q.volumeShift - q.worldShift;
            for (const Vector3f& c : CentresAround(local, q.half, depth)) {
                const bool general = SGVolumeMeetsBox(box, volumeTransform, CellHalf(depth), CellPlace(c, world));
                ASSERT_EQ(volumeWalk.Meets(c, depth), general)
                    << "volume at depth " << depth << " cell " << c.x << ", " << c.y << ", " << c.z;
                ASSERT_EQ(volumeWalk.MeetsAsPrepared(c, depth), general) << "as prepared, depth " << depth;
                (general ? met : missed)++;
                const Vector3f testerLocal = c - q.volumeShift;  // the tester has no volume transform
                ASSERT_EQ(testerWalk.Meets(testerLocal, depth),
                          SGQueryMeetsBox(box, CellHalf(depth), CellPlace(testerLocal, world)))
                    << "tester at depth " << depth;
            }
        }
    }
    EXPECT_GT(met, 1000);
    EXPECT_GT(missed, 1000);
}

// The eight children of a cell, as MeetsChildren answers them together (with the box as
// prepared too), and as Meets answers each alone.
void ExpectChildrenAsEachAlone(const cOctreeCellTest& walk, const Vector3f& low, const Vector3f& high, int depth) {
    const uint32_t together = walk.MeetsChildren(low, high, depth);
    ASSERT_EQ(walk.MeetsChildrenAsPrepared(low, high, depth), together) << "as prepared, depth " << depth;
    for (uint32_t index = 0; index < 8; ++index) {
        const Vector3f centre{index & 1u ? high.x : low.x, index & 2u ? high.y : low.y, index & 4u ? high.z : low.z};
        ASSERT_EQ(((together >> index) & 1u) != 0, walk.Meets(centre, depth))
            << "child " << index << " at depth " << depth << " low " << low.x << ", " << low.y << ", " << low.z;
    }
}

// Children on both sides of every touching distance, each side of a cell alone or both.
TEST(OctreeCellTest, ChildrenTestedTogetherAnswerAsEachAlone) {
    const sQueryCase cases[] = {
        {{3.3f, -7.1f, 0.9f}, {10, 2.5f, 0.3f}, {}, {}},
        {{-20.7f, 11.1f, 5.5f}, {1.75f, 30, 4}, {0.1f, -0.2f, 7}, {-5, 3, 2}},
        {{1, 2, 3}, {-0.5f, 2, 2}, {}, {0.3f, 0, 0}},
    };
    for (const sQueryCase& q : cases) {
        const auto& [box, volumeTransform, world] = SetUpQueryCase(q);
        const cOctreeCellTest walk(box, volumeTransform, world, kOctreeSize);
        ASSERT_TRUE(walk.IsShortcut());
        for (int depth = 1; depth < cOctreeCellTest::kDepthCount; ++depth) {
            const Vector3f local = q.centre + q.volumeShift - q.worldShift;
            const Vector3f spacing = CellHalf(depth);
            for (const Vector3f& c : CentresAround(local, q.half, depth)) {
                ExpectChildrenAsEachAlone(walk, c, c + spacing, depth);
                ExpectChildrenAsEachAlone(walk, c - spacing, c, depth);
            }
        }
    }
}

// A query box changed during the walk (by a visitor) is tested as it is now; a turned
// octree, a turned volume and other volumes take the general test.
TEST(OctreeCellTest, AChangedBoxAndOtherPlacementsTakeTheGeneralTest) {
    cKRAutoRef<cKRAxisBoxVolume> box = Box({0, 0, 0}, {1, 1, 1});
    const cKRTransform identity;
    const cOctreeCellTest walk(box, identity, identity, kOctreeSize);
    ASSERT_TRUE(walk.IsShortcut());
    const Vector3f far{20, 0, 0};
    EXPECT_FALSE(walk.Meets(far, 8));
    EXPECT_EQ(walk.MeetsChildren(far, far + Vector3f{0, 1, 0}, 8), 0u);
    box->Block().halfExtents = {30, 1, 1};
    EXPECT_TRUE(walk.Meets(far, 8));
    EXPECT_EQ(walk.MeetsChildren(far, far + Vector3f{0, 1, 0}, 8), 0xFFu) << "tested as the box now is";

    cKRTransform turned;
    turned.SetRotation({0, 0, 0.258819f, 0.9659258f});
    EXPECT_FALSE(cOctreeCellTest(box, identity, turned, kOctreeSize).IsShortcut());
    EXPECT_FALSE(cOctreeCellTest(box, turned, identity, kOctreeSize).IsShortcut());
    cKRAutoRef<cKRSphereVolume> sphere = Sphere({0, 0, 0}, 30);
    const cOctreeCellTest sphereWalk(sphere, identity, identity, kOctreeSize);
    EXPECT_FALSE(sphereWalk.IsShortcut());
    EXPECT_TRUE(sphereWalk.Meets(far, 8));
    cKRAutoRef<cKRAxisBoxVolume> huge = Box({3e30f, 0, 0}, {1, 1, 1});
    EXPECT_FALSE(cOctreeCellTest(huge, identity, identity, kOctreeSize).IsShortcut());
}

}  // namespace
