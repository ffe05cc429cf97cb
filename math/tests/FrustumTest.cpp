/*
 * Checks that frustum planes are derived correctly from a clip matrix and that boxes are
 * classified against them, first through static functions on a bare plane array, then through the
 * reference-counted object. Plane normals point outward, so a positive side value means outside. A
 * box test returns -1 for inside, 0 for straddling and 1 for outside. Its mask is read and
 * written: a set bit marks a plane the box is known to be within, so that plane is skipped.
 */
#include "MathTestSupport.h"

#include "framework/com/KRAutoRef.h"
#include "math/KRFrustum.h"
#include "math/KRTransform.h"

namespace {

const Vector3f kSmall{0.1f, 0.1f, 0.1f};

tKRFrustumPlanes IdentityPlanes() {
    tKRFrustumPlanes planes;
    cKRFrustum::SetFromMatrix(planes, Matrix4f::Identity());
    return planes;
}

cKRTransform At(const Vector3f& where) {
    cKRTransform t;
    t.flags = cKRTransform::kTranslated;
    t.translation = where;
    return t;
}

TEST(KRFrustum, PlanesOfTheIdentityClipMatrix) {
    tKRFrustumPlanes planes = IdentityPlanes();
    // The enclosed volume is x and y in [-1, 1] and z in [0, 1]. Entry 3, for example, is x - 1:
    // at x = 2 it gives 1, outside.
    const Planef expected[6] = {{{0, 0, -1}, 0},  {{0, 0, 1}, -1}, {{-1, 0, 0}, -1},
                                {{1, 0, 0}, -1},  {{0, 1, 0}, -1}, {{0, -1, 0}, -1}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(planes[i], expected[i]) << "plane " << i;
}

TEST(KRFrustum, PlanesFollowAPerspectiveMatrix) {
    // A perspective clip matrix (looking down +z, z in [1, 10]): points just inside and
    // just outside each plane land on the right sides.
    Matrix4f m;
    float n = 1, f = 10;
    // With column vectors w becomes z and depth is (10z - 10) / 9, so z = 1 gives 0 and z = 10
    // gives 10, or 1 after dividing by w. The side planes are |x| = z and |y| = z, hence probes
    // around 5 at z = 5.
    m.m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, f / (f - n), -n * f / (f - n), 0, 0, 1, 0};
    tKRFrustumPlanes planes;
    cKRFrustum::SetFromMatrix(planes, m);
    auto side = [&](int i, const Vector3f& p) { return Vector3fDot(planes[i].normal, p) + planes[i].d; };
    EXPECT_LT(side(cKRFrustum::kNear, {0, 0, 1.01f}), 0);
    EXPECT_GT(side(cKRFrustum::kNear, {0, 0, 0.99f}), 0);
    EXPECT_LT(side(cKRFrustum::kFar, {0, 0, 9.9f}), 0);
    EXPECT_GT(side(cKRFrustum::kFar, {0, 0, 10.1f}), 0);
    EXPECT_GT(side(cKRFrustum::kRight, {5.1f, 0, 5}), 0);
    EXPECT_LT(side(cKRFrustum::kRight, {4.9f, 0, 5}), 0);
    EXPECT_GT(side(cKRFrustum::kLeft, {-5.1f, 0, 5}), 0);
    EXPECT_GT(side(cKRFrustum::kTop, {0, 5.1f, 5}), 0);
    EXPECT_GT(side(cKRFrustum::kBottom, {0, -5.1f, 5}), 0);
}

TEST(KRFrustum, BoxTestsAndTheirMasks) {
    tKRFrustumPlanes planes = IdentityPlanes();
    // Bit i stands for plane i. Straddling the near plane leaves bit 0 clear: 63 - 1 = 62. An
    // outside result returns the mask as it came, even though the box at x = 2 is within the near,
    // far and left planes. Mask 8 is bit 3, the right plane, so the same box then counts as
    // inside.
    struct Case {
        const char* name;
        Vector3f centre;
        uint8_t maskIn;
        int result;
        uint8_t maskOut;
    } cases[] = {
        {"inside", {0, 0, 0.5f}, 0, -1, 63},
        {"straddles the near plane", {0, 0, 0}, 0, 0, 62},
        {"beyond the right plane", {2, 0, 0.5f}, 0, 1, 0},
        {"outside keeps the incoming mask", {2, 0, 0.5f}, 4, 1, 4},
        {"known inside everything", {5, 5, 5}, 63, -1, 63},
        {"a skipped plane is not tested", {2, 0, 0.5f}, 8, -1, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t mask = c.maskIn;
        EXPECT_EQ(cKRFrustum::TestBox(planes, mask, kSmall, c.centre), c.result);
        EXPECT_EQ(mask, c.maskOut);
        mask = c.maskIn;
        EXPECT_EQ(cKRFrustum::TestOrientedBox(planes, mask, kSmall, At(c.centre)), c.result);
        EXPECT_EQ(mask, c.maskOut);
        mask = c.maskIn;
        EXPECT_EQ(cKRFrustum::TestTransformedBox(planes, mask, {c.centre - kSmall, c.centre + kSmall}, cKRTransform{}),
                  c.result);
        EXPECT_EQ(mask, c.maskOut);
    }
}

TEST(KRFrustum, OrientedAndTransformedBoxes) {
    tKRFrustumPlanes planes = IdentityPlanes();
    // A thin bar along x fits inside; turned to lie along z it pokes through near and far.
    Vector3f bar{0.9f, 0.05f, 0.05f};
    uint8_t mask = 0;
    EXPECT_EQ(cKRFrustum::TestOrientedBox(planes, mask, bar, At({0, 0, 0.5f})), -1);
    cKRTransform turned = At({0, 0, 0.5f});
    // A quarter turn about y lays the 0.9 half length along z, covering -0.4 to 1.4.
    turned.SetRotation(AxisAngle({0, 1, 0}, kPi / 2));
    mask = 0;
    EXPECT_EQ(cKRFrustum::TestOrientedBox(planes, mask, bar, turned), 0);
    EXPECT_EQ(mask, 63 & ~3);  // inside the four side planes only
    mask = 0;
    EXPECT_EQ(cKRFrustum::TestOrientedBox(planes, mask, {0.4f, 0.05f, 0.05f}, turned), -1);

    // The placement maps the box's centre (2.1, 2.1, 2.1) to (-0.4, -0.4, 0.5).
    cKRTransform moved = At({-2.5f, -2.5f, -1.6f});
    mask = 0;
    EXPECT_EQ(cKRFrustum::TestTransformedBox(planes, mask, {{2, 2, 2}, {2.2f, 2.2f, 2.2f}}, moved), -1);
}

TEST(KRFrustum, AComponentObject) {
    cKRAutoRef<cIKRIntersectionVolume> frustum;
    cIKRUnknown* made = cKRFrustum::Create();
    ASSERT_TRUE(made->QueryInterface(cIKRIntersectionVolume::kIID, frustum.ReceiveVoid()));
    EXPECT_EQ(frustum->GetClassID(), cKRFrustum::kCLSID);
    auto* own = static_cast<cKRFrustum*>(frustum.Get());
    own->SetFromMatrix(Matrix4f::Identity());

    void* none = nullptr;
    EXPECT_FALSE(frustum->QueryInterface(0x12345678, &none));
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(frustum->QueryInterface(cKRFrustum::kCLSID, nullptr));

    // A clone asked for the class id: identical planes, one reference.
    void* cloned = nullptr;
    ASSERT_TRUE(frustum->Clone(cKRFrustum::kCLSID, &cloned));
    // The void pointer is read as the interface first and then cast down, so the compiler can
    // apply any offset between the two types.
    auto* copy = static_cast<cKRFrustum*>(static_cast<cIKRIntersectionVolume*>(cloned));
    EXPECT_EQ(*copy->GetData(), *own->GetData());
    EXPECT_NE(copy, own);
    // Release returns the references left. Zero shows the clone came with exactly one, so copy is
    // not used after this.
    EXPECT_EQ(copy->Release(), 0u);
    EXPECT_FALSE(frustum->Clone(0x12345678, &none));
    EXPECT_EQ(none, nullptr);
    uint8_t mask = 0;
    EXPECT_EQ(own->TestBox(mask, kSmall, {0, 0, 0.5f}), -1);
}

}  // namespace
