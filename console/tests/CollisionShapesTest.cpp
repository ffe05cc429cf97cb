#include "console/NQCollisionShapes.h"
#include "framework/com/KRAutoRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The switches are program-wide: each test sets both and leaves them off.
class CollisionShapes : public ::testing::Test {
protected:
    void Switches(bool floors, bool walls) {
        NQSetFloorCollisions(floors);
        NQSetWallCollisions(walls);
    }
    void TearDown() override { Switches(false, false); }
};

struct Vec {
    float x, y, z;
};

void ExpectNear(const float got[3], Vec want, const std::string& what) {
    EXPECT_NEAR(got[0], want.x, 1e-5f) << what;
    EXPECT_NEAR(got[1], want.y, 1e-5f) << what;
    EXPECT_NEAR(got[2], want.z, 1e-5f) << what;
}

TEST_F(CollisionShapes, RulesMoveTheCentreBackInside) {
    struct Case {
        const char* name;
        tNQConstraint rule;
        bool floors, walls;
        Vec point;
        bool hit;
        Vec moved, normal;
    } cases[] = {
        {"below the floor", NQFloorsConstraint, true, false, {1, 1, 0.1f}, true, {1, 1, 0.5f}, {0, 0, 1}},
        {"above the storey", NQFloorsConstraint, true, false, {1, 1, 2.9f}, true, {1, 1, 2.5f}, {0, 0, -1}},
        {"inside the storey", NQFloorsConstraint, true, false, {1, 1, 1.5f}, false, {1, 1, 1.5f}, {9, 9, 9}},
        {"floors off", NQFloorsConstraint, false, true, {1, 1, 0.1f}, false, {1, 1, 0.1f}, {9, 9, 9}},
        {"both walls: only y moves", NQWallsConstraint, false, true, {0.1f, 0.2f, 1}, true, {0.1f, 0.5f, 1}, {0, 1, 0}},
        {"the x wall", NQWallsConstraint, false, true, {0.1f, 2, 1}, true, {0.5f, 2, 1}, {1, 0, 0}},
        {"walls off", NQWallsConstraint, true, false, {0.1f, 0.2f, 1}, false, {0.1f, 0.2f, 1}, {9, 9, 9}},
        {"floor first", NQWallsAndFloorsConstraint, true, true, {0.1f, 0.1f, 0.1f}, true, {0.1f, 0.1f, 0.5f}, {0, 0, 1}},
        {"then the walls", NQWallsAndFloorsConstraint, true, true, {0.1f, 2, 1}, true, {0.5f, 2, 1}, {1, 0, 0}},
        {"walls without floors", NQWallsAndFloorsConstraint, false, true, {2, 0.1f, 0.1f}, true, {2, 0.5f, 0.1f}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        Switches(c.floors, c.walls);
        float point[3] = {c.point.x, c.point.y, c.point.z};
        float normal[3] = {9, 9, 9};
        EXPECT_EQ(c.rule(point, 0.5f, normal), c.hit) << c.name;
        ExpectNear(point, c.moved, c.name);
        ExpectNear(normal, c.normal, c.name);
    }
}

// A shape rotated a quarter turn about z, scaled by 2 and lifted by 1: a point below the
// floor in world space comes back to the floor's radius, in the shape's own space.
TEST_F(CollisionShapes, CollideWorksInWorldSpaceAndComesBack) {
    Switches(true, true);
    cNQShapeTransform transform;
    transform.flags = kNQShapeRotated;
    const float turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // (x, y) -> (-y, x)
    std::copy(std::begin(turn), std::end(turn), transform.rotation);
    transform.scale = 2;
    transform.translation[2] = 1;
    cKRAutoRef<cINQCollisionShape> shape;
    shape.Adopt(NQCreateCollisionShape(NQFloorsConstraint));
    ASSERT_EQ(shape->GetDataSize(), 56u);
    shape->CopyData(&transform);

    // Shape space (3, -4, -0.6) is world (8, 6, -0.2): radius 0.25 x 2 puts world z at 0.5,
    // which is shape z (0.5 - 1) / 2 = -0.25.
    const float reference[3] = {0, 0, 0};
    float point[3] = {3, -4, -0.6f};
    float normal[3] = {};
    ASSERT_TRUE(shape->Collide(reference, point, 0.25f, 2, normal));
    ExpectNear(point, {3, -4, -0.25f}, "point");
    ExpectNear(normal, {0, 0, 1}, "normal");

    // The walls turn with the rotation: world y is the shape's -x.
    cKRAutoRef<cINQCollisionShape> walls;
    walls.Adopt(NQCreateCollisionShape(NQWallsConstraint));
    walls->CopyData(&transform);
    float nearWall[3] = {-1, -4, 0.5f};  // world (8, -2, 2): y below the radius
    ASSERT_TRUE(walls->Collide(reference, nearWall, 0.5f, 1, normal));
    ExpectNear(nearWall, {0.25f, -4, 0.5f}, "wall point");
    ExpectNear(normal, {1, 0, 0}, "wall normal");

    float inside[3] = {3, -4, 0.5f};
    EXPECT_FALSE(shape->Collide(reference, inside, 0.25f, 2, normal));
    ExpectNear(inside, {3, -4, 0.5f}, "unmoved");
    EXPECT_EQ(shape->Reserved(), 0u);
}

TEST_F(CollisionShapes, DegenerateScaleNeverHits) {
    Switches(true, true);
    cNQShapeTransform flat;
    flat.scale = 0;
    float point[3] = {0, 0, -5};
    float normal[3] = {};
    EXPECT_FALSE(cNQShapeCollide(flat, NQFloorsConstraint, point, 1, 1, normal));
    ExpectNear(point, {0, 0, -5}, "unmoved");
}

TEST_F(CollisionShapes, PinToFloorSetsWorldHeightZero) {
    cNQShapeTransform transform;
    transform.scale = 4;
    transform.translation[2] = 2;
    cKRAutoRef<cINQPointTransformer> pin;
    pin.Adopt(NQCreatePinToFloor());
    float point[3] = {1, 2, 3};
    pin->Transform(transform, point);
    ExpectNear(point, {1, 2, -0.5f}, "pinned");
}

}  // namespace
