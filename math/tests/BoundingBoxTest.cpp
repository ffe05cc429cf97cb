/*
 * Checks growth, containment, corner numbering and transformation of an axis-aligned box against
 * small hand-worked values. The tests share no state. Results are compared exactly where the
 * arithmetic is exact, and within 1e-6 where a turn by kPi / 2 brings rounding.
 */
#include "MathTestSupport.h"

#include "math/KRBoundingBox.h"
#include "math/KRRigidTransform.h"
#include "math/KRTransform.h"

#include <limits>

namespace {

TEST(KRBoundingBox, GrowsFromEmptyAndKeepsValuesAgainstNaN) {
    cKRBoundingBox box = cKRBoundingBox::Empty();
    box.ExtendByPoint({1, 2, 3});
    EXPECT_EQ(box, (cKRBoundingBox{{1, 2, 3}, {1, 2, 3}}));
    box.ExtendByPoint({-1, 5, 3});
    box.ExtendByBox({{0, 0, 0}, {0.5f, 0.5f, 4}});
    EXPECT_EQ(box, (cKRBoundingBox{{-1, 0, 0}, {1, 5, 4}}));
    // A NaN fails every ordered comparison, so swapping the operands of one in the extend code can
    // let it through; neither min nor max may change.
    float nan = std::numeric_limits<float>::quiet_NaN();
    box.ExtendByPoint({nan, nan, nan});
    box.ExtendByBox({{nan, nan, nan}, {nan, nan, nan}});
    EXPECT_EQ(box, (cKRBoundingBox{{-1, 0, 0}, {1, 5, 4}}));
    // Growing an empty box by an empty box leaves it empty.
    cKRBoundingBox empty = cKRBoundingBox::Empty();
    empty.ExtendByBox(cKRBoundingBox::Empty());
    EXPECT_EQ(empty, cKRBoundingBox::Empty());
}

TEST(KRBoundingBox, ContainmentAndCorners) {
    cKRBoundingBox box{{0, 0, 0}, {1, 2, 3}};
    EXPECT_TRUE(box.Contains(box));
    EXPECT_TRUE(box.Contains({{0.5f, 0, 1}, {1, 1, 3}}));
    EXPECT_FALSE(box.Contains({{0.5f, 0, 1}, {1.01f, 1, 3}}));
    EXPECT_FALSE(box.Contains({{-0.01f, 0, 1}, {1, 1, 3}}));
    Vector3f corner;
    // The index works as bits, 1 for x, 2 for y and 4 for z, a set bit taking max: 5 = 4 + 1 gives
    // max x, min y, max z.
    box.GetCorner(corner, 5);
    EXPECT_EQ(corner, (Vector3f{1, 0, 3}));
    box.GetCorner(corner, 2);
    EXPECT_EQ(corner, (Vector3f{0, 2, 0}));
}

TEST(KRBoundingBox, TransformByBothMethods) {
    cKRBoundingBox source{{0, 0, 0}, {2, 1, 1}};
    // A quarter turn about z sends (x, y) to (-y, x), so x spans [-1, 0] and y spans [0, 2].
    const cKRBoundingBox expected{{-1, 0, 0}, {0, 2, 1}};
    cKRTransform rotation;
    rotation.SetRotation(AxisAngle({0, 0, 1}, kPi / 2));
    cKRBoundingBox viaCentre = source;
    viaCentre.Transform(rotation);
    cKRTransform general = rotation;
    general.flags = cKRTransform::kAll;
    cKRBoundingBox viaCorners = source;
    viaCorners.Transform(general);
    cKRBoundingBox viaRigid = source;
    viaRigid.TransformRigid({{}, AxisAngle({0, 0, 1}, kPi / 2)});
    for (const cKRBoundingBox& box : {viaCentre, viaCorners, viaRigid}) {
        ExpectNear(box.min, expected.min, 1e-6f);
        ExpectNear(box.max, expected.max, 1e-6f);
    }

    // A shear: the corners give the tight box, the centre method would not.
    cKRTransform shear;
    shear.flags = cKRTransform::kAll;
    // Row 0 makes x' = x + y, which spans 0 to 2 + 1 = 3 before the shift by 10.
    shear.matrix.m = {1, 1, 0, 0, 1, 0, 0, 0, 1};
    shear.translation = {10, 0, 0};
    cKRBoundingBox sheared = source;
    sheared.Transform(shear);
    EXPECT_EQ(sheared, (cKRBoundingBox{{10, 0, 0}, {13, 1, 1}}));
}

}  // namespace
