#include "MathTestSupport.h"

#include "math/KRBoxTests.h"
#include "math/KRTransform.h"

namespace {

const Vector3f kUnit{1, 1, 1};

cKRTransform Placed(const Vector3f& at, float angleZ = 0.0f) {
    cKRTransform t;
    t.flags = cKRTransform::kTranslated;
    t.translation = at;
    if (angleZ != 0.0f) t.SetRotation(AxisAngle({0, 0, 1}, angleZ));
    return t;
}

TEST(KRBoxTests, SeparatingAxes) {
    struct Case {
        const char* name;
        float gap;
        float angle;  // of box A about z
        bool overlap;
    } cases[] = {
        {"faces touch", 2.0f, 0, true},
        {"just apart", 2.001f, 0, false},
        {"rotated corner reaches", 2.3f, kPi / 4, true},   // the corner reaches 1.4142
        {"rotated corner short", 2.5f, kPi / 4, false},
        {"inside", 0.5f, 0.3f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KRTestBoxBox(kUnit, Placed({c.gap, 0, 0}, c.angle), kUnit, Placed({})), c.overlap);
        // Symmetric in the two boxes.
        EXPECT_EQ(KRTestBoxBox(kUnit, Placed({}), kUnit, Placed({c.gap, 0, 0}, c.angle)), c.overlap);
    }
}

TEST(KRBoxTests, OnlyACrossAxisSeparatesTwoSkewEdges) {
    // Two cubes standing on edges that cross at right angles: A's top edge runs along y at
    // z = √2, B's bottom edge along x at √2 below its centre. No face axis separates them
    // (each projects to a radius sum above the distance); the cross product of the two
    // edges, z, does.
    cKRTransform a = Placed({});
    a.SetRotation(AxisAngle({0, 1, 0}, kPi / 4));
    cKRTransform b = Placed({0, 0, 2 * std::sqrt(2.0f) + 0.01f});
    b.SetRotation(AxisAngle({1, 0, 0}, kPi / 4));
    EXPECT_FALSE(KRTestBoxBox(kUnit, a, kUnit, b));
    b.translation.z = 2 * std::sqrt(2.0f) - 0.01f;
    EXPECT_TRUE(KRTestBoxBox(kUnit, a, kUnit, b));
}

TEST(KRBoxTests, AScaledTransformScalesTheBox) {
    // Uniform scale 2 with half extents 1 behaves as half extents 2: radii 2 + 1.
    cKRTransform scaled = Placed({2.999f, 0, 0});
    scaled.matrix.m = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    scaled.flags |= cKRTransform::kScaled;  // uniform: the first column's length
    EXPECT_TRUE(KRTestBoxBox(kUnit, scaled, kUnit, Placed({})));
    scaled.translation.x = 3.002f;
    EXPECT_FALSE(KRTestBoxBox(kUnit, scaled, kUnit, Placed({})));
    // A rotation inside the scale is kept once the scale is divided out.
    scaled.matrix = RotationZ(kPi / 4);
    for (float& e : scaled.matrix.m) e *= 2;
    scaled.flags |= cKRTransform::kRotated;
    scaled.translation.x = 3.8f;  // the corner reaches 2·√2 = 2.83
    EXPECT_TRUE(KRTestBoxBox(kUnit, scaled, kUnit, Placed({})));
    scaled.translation.x = 3.9f;
    EXPECT_FALSE(KRTestBoxBox(kUnit, scaled, kUnit, Placed({})));
    // Non-uniform: half extents (1, 1, 1) scaled by (3, 1, 1) reach 3 along x.
    cKRTransform stretched = Placed({3.999f, 0, 0});
    stretched.SetScale(3, 1, 1);
    EXPECT_TRUE(KRTestBoxBox(kUnit, stretched, kUnit, Placed({})));
    stretched.translation.x = 4.002f;
    EXPECT_FALSE(KRTestBoxBox(kUnit, stretched, kUnit, Placed({})));
}

TEST(KRBoxTests, PlaneClassification) {
    Planef z0{{0, 0, 1}, 0};
    struct Case {
        float z;
        int expected;
    } cases[] = {{1.0f, 0}, {1.5f, 1}, {-1.5f, -1}, {-1.0f, 0}, {0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        EXPECT_EQ(KRClassifyBoxAgainstPlane(z0, kUnit, {0, 0, c.z}), c.expected);
        EXPECT_EQ(KRClassifyTransformedBoxAgainstPlane(z0, kUnit, Placed({0, 0, c.z})), c.expected);
    }
    // Turned 45 degrees about x, the box reaches √2 along z.
    cKRTransform tilted = Placed({0, 0, 1.4f});
    tilted.SetRotation(AxisAngle({1, 0, 0}, kPi / 4));
    EXPECT_EQ(KRClassifyTransformedBoxAgainstPlane(z0, kUnit, tilted), 0);
    tilted.translation.z = 1.42f;
    EXPECT_EQ(KRClassifyTransformedBoxAgainstPlane(z0, kUnit, tilted), 1);
}

TEST(KRBoxTests, PointDistanceAndTriangleBounds) {
    EXPECT_EQ(KRPointBoxDistanceSquared(kUnit, {2, 0, 0}), 1.0f);
    EXPECT_EQ(KRPointBoxDistanceSquared(kUnit, {2, 2, 0}), 2.0f);
    EXPECT_EQ(KRPointBoxDistanceSquared(kUnit, {-3, 0, -1.5f}), 4.25f);
    EXPECT_EQ(KRPointBoxDistanceSquared(kUnit, {0.5f, -1, 1}), 0.0f);

    cKRBoundingBox bounds = KRGetTriangleBounds({1, -2, 3}, {-1, 5, 0}, {0, 0, 4});
    EXPECT_EQ(bounds, (cKRBoundingBox{{-1, -2, 0}, {1, 5, 4}}));
}

}  // namespace
