#include "MathTestSupport.h"

#include "math/KRBoxTests.h"
#include "math/KRTransform.h"

#include <limits>
#include <random>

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

// The general rotated-box test for unscaled placements, built from the rotation products
// whatever the rotations are: what the unturned shortcut must agree with exactly.
bool BoxTestsGeneralAnswer(const Vector3f& halfA, const cKRTransform& a, const Vector3f& halfB, const cKRTransform& b) {
    Matrix3f bTransposed, r;
    Matrix3f::Transpose(bTransposed, b.matrix);
    Matrix3f::Multiply(r, a.matrix, bTransposed);
    return KRTestBoxBoxSeparatingAxes(halfA, halfB, r, bTransposed.Apply(a.translation - b.translation));
}

TEST(KRBoxTests, UnturnedBoxesAnswerAsTheGeneralTest) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kMax = std::numeric_limits<float>::max();
    constexpr float kTol = kKRSeparatingAxisTolerance;
    struct Case {
        const char* name;
        Vector3f halfA, halfB, offset;
    } cases[] = {
        {"faces touch", {1, 1, 1}, {1, 1, 1}, {2, 0, 0}},
        {"faces within the tolerance", {1, 1, 1}, {1, 1, 1}, {2 + 2 * kTol, 0, 0}},
        {"faces a step beyond the tolerance", {1, 1, 1}, {1, 1, 1}, {2 + 8 * kTol, 0, 0}},
        {"corners touch", {1, 2, 3}, {3, 2, 1}, {-4, 4, -4}},
        {"inside", {5, 5, 5}, {1, 1, 1}, {0.5f, -0.5f, 1}},
        {"two points at one place", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"a point on a face", {0, 0, 0}, {1, 1, 1}, {1, 0.5f, -1}},
        {"a point just off a face", {0, 0, 0}, {1, 1, 1}, {1.0001f, 0, 0}},
        {"flat boxes touching edge on", {1, 0, 1}, {1, 1, 0}, {0, 1, 1}},
        // A long thin box: its extent reaches the other axes through the tolerance.
        {"long box beside a small one", {1e7f, 0, 0}, {1, 1, 1}, {0, 0, 1.5f}},
        // Crossing long boxes: the tolerance widens every face axis by 1.2, so only the
        // edge axis along z parts them.
        {"long boxes crossed, parted by an edge axis", {1e7f, 0, 1}, {1, 1e7f, 1}, {0, 0, 2.5f}},
        {"long box far along", {1e7f, 0, 0}, {1, 1, 1}, {1e7f + 1.5f, 0, 0}},
        {"inside-out box", {-1, 1, 1}, {1, 1, 1}, {0, 0, 0}},
        {"inside-out boxes apart", {-1, -1, -1}, {-1, -1, -1}, {0.1f, 0, 0}},
        {"NaN extent", {kNaN, 1, 1}, {1, 1, 1}, {0.5f, 0, 0}},
        {"NaN extent far off", {kNaN, 1, 1}, {1, 1, 1}, {0, 9, 0}},
        {"infinite extent", {kInf, 1, 1}, {1, 1, 1}, {1e30f, 0, 0}},
        {"infinite extent off axis", {kInf, 1, 1}, {1, 1, 1}, {0, 3, 0}},
        {"infinite extents both", {kInf, kInf, kInf}, {kInf, 0, 0}, {1, 2, 3}},
        {"radii overflow", {kMax, kMax, kMax}, {kMax, kMax, kMax}, {kMax, 0, 0}},
        {"infinite offset", {1, 1, 1}, {1, 1, 1}, {kInf, 0, 0}},
        {"infinite offset off axis", {kInf, 1, 1}, {1, 1, 1}, {kInf, 0.5f, 0}},
        {"NaN offset", {1, 1, 1}, {1, 1, 1}, {kNaN, 0, 0}},
        {"NaN offset, separated elsewhere", {1, 1, 1}, {1, 1, 1}, {kNaN, 5, 0}},
        {"negative zero offset", {0, 0, 0}, {0, 0, 0}, {-0.0f, 0, -0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Vector3f& where : {Vector3f{0, 0, 0}, Vector3f{-3.5f, 100, 7}}) {
            const cKRTransform b = Placed(where);
            const cKRTransform a = Placed(where + c.offset);
            EXPECT_EQ(KRTestBoxBox(c.halfA, a, c.halfB, b), BoxTestsGeneralAnswer(c.halfA, a, c.halfB, b));
            EXPECT_EQ(KRTestBoxBox(c.halfB, b, c.halfA, a), BoxTestsGeneralAnswer(c.halfB, b, c.halfA, a));
        }
    }
}

// A matrix off the identity in one entry alone, by a shear or by a stray value, is not
// taken for unturned; a negative zero still is. Each pair answers as the general test,
// with the boxes apart along each axis by more than an unturned pair reaches.
TEST(KRBoxTests, MatricesOffTheIdentityInOneEntryAnswerAsTheGeneralTest) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float strays[] = {1.0f, -0.5f, 1e-3f, -0.0f, 2.0f, kNaN};
    int apart = 0, met = 0;
    for (int entry = 0; entry < 9; ++entry) {
        for (const float stray : strays) {
            for (int axis = 0; axis < 3; ++axis) {
                Vector3f offset{0, 0, 0};
                (axis == 0 ? offset.x : axis == 1 ? offset.y : offset.z) = 2.5f;
                cKRTransform a = Placed(offset);
                a.flags |= cKRTransform::kGeneral;
                a.matrix.m[size_t(entry)] = stray;
                const cKRTransform b = Placed({0, 0, 0});
                const bool answer = KRTestBoxBox(kUnit, a, kUnit, b);
                ASSERT_EQ(answer, BoxTestsGeneralAnswer(kUnit, a, kUnit, b))
                    << "entry " << entry << " value " << stray << " axis " << axis;
                ASSERT_EQ(KRTestBoxBox(kUnit, b, kUnit, a), BoxTestsGeneralAnswer(kUnit, b, kUnit, a));
                (answer ? met : apart)++;
            }
        }
    }
    // Some strays bring the boxes together, so a stray taken for the identity shows.
    EXPECT_GT(met, 5);
    EXPECT_GT(apart, 100);
}

TEST(KRBoxTests, RandomBoxesAnswerAsTheGeneralTest) {
    std::mt19937 random(127);
    std::uniform_real_distribution<float> coordinate(-2.5f, 2.5f), extent(0, 2), unit(-1, 1);
    const float turns[] = {0.0f, 1e-7f, 1e-3f, 0.7f};  // unturned, nearly unturned, turned
    int met = 0;
    for (int i = 0; i < 20000; ++i) {
        const float turn = turns[i % 4];
        const Vector3f halfA{extent(random), extent(random), extent(random)};
        const Vector3f halfB{extent(random), extent(random), extent(random)};
        cKRTransform a = Placed({coordinate(random), coordinate(random), coordinate(random)});
        const cKRTransform b = Placed({coordinate(random), coordinate(random), coordinate(random)});
        if (turn != 0.0f) {
            Vector3f axis{unit(random), unit(random), unit(random) + 2};
            axis = axis * (1.0f / std::sqrt(Vector3fDot(axis, axis)));
            a.SetRotation(AxisAngle(axis, turn));
        }
        const bool answer = KRTestBoxBox(halfA, a, halfB, b);
        ASSERT_EQ(answer, BoxTestsGeneralAnswer(halfA, a, halfB, b)) << "case " << i;
        met += answer;
    }
    // Both answers occur often enough to mean something.
    EXPECT_GT(met, 2000);
    EXPECT_LT(met, 18000);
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
