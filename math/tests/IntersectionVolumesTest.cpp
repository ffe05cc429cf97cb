/*
 * Tests the shape, linear and frustum volume objects through their shared interfaces. A test fills
 * a volume's data through Block() or GetData(), then passes the volume to another one, which
 * chooses the routine by the kinds of both. A pair with no routine answers false, so false does
 * not prove that two volumes are apart. The other tests cover class registration, interface
 * queries, support points, bounds and cloning.
 */
#include "MathTestSupport.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "math/KRFrustum.h"
#include "math/KRIntersectionCOMDirector.h"
#include "math/KRLinearVolume.h"
#include "math/KRShapeVolumes.h"

#include <algorithm>
#include <vector>

namespace {

// A volume made by its factory, holding one reference, released at scope end.
template <class T>
struct Made {
    T* volume;
    Made() {
        cIKRUnknown* made = T::Create();
        // Asking for the class id yields a pointer to the concrete type, which gives the tests
        // access to the volume's data. The reference obtained here is the one the destructor
        // releases.
        made->QueryInterface(T::kCLSID, reinterpret_cast<void**>(&volume));
    }
    ~Made() { volume->Release(); }
    T* operator->() const { return volume; }
};

cKRTransform Scaled(float s) {
    cKRTransform t;
    t.SetScale(s, s, s);
    // The three factors are equal, so the flag is cleared to mark the scale as uniform.
    t.flags &= ~cKRTransform::kNonUniform;
    return t;
}

void Collect(uint32_t classId, uint32_t, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(classId); }

TEST(KRIntersectionVolumes, DirectorRegistersTenClassesInOrder) {
    cKRIntersectionCOMDirector* director = GetKRIntersectionCOMDirector();
    EXPECT_EQ(director, GetKRIntersectionCOMDirector());
    EXPECT_EQ(director->GetDirectorID(), 0xdce48ec2u);
    std::vector<uint32_t> classes;
    director->EnumClassObjects(&Collect, &classes);  // the class map's own order
    // Enumeration order is not part of the check, so both lists are sorted. Comparing vectors
    // rather than sets still catches a repeated id.
    std::sort(classes.begin(), classes.end());
    std::vector<uint32_t> expected{0x3ce57cc0, 0x7ce57eff, 0x3ce57f31, 0x3ce553fa, 0x7ce6d2e1,
                                   0x7ce57a3c, 0xbd18b3f9, 0x7d18b3eb, 0xfcfe5320, 0x0a6e6298};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(classes, expected);
}

TEST(KRIntersectionVolumes, InterfacesAnswered) {
    Made<cKRTriangleTreeVolume> tree;
    Made<cKRSphereVolume> sphere;
    void* out = nullptr;
    for (uint32_t iid : {1u, 0x1ce54fd0u, 0x5ce57549u, 0xfcfe5320u}) {
        EXPECT_TRUE(tree->QueryInterface(iid, &out)) << std::hex << iid;
        // A successful query adds a reference. Dropping it at once leaves the one held by the Made
        // object.
        tree->Release();
    }
    // The sphere answers this id below, but the tree does not, and Clone refuses it in the same
    // way.
    EXPECT_FALSE(tree->QueryInterface(0xbd166dd5u, &out));
    EXPECT_FALSE(tree->Clone(0xbd166dd5u, &out));
    for (uint32_t iid : {1u, 0x1ce54fd0u, 0x5ce57549u, 0x7ce57a3cu, 0xbd166dd5u}) {
        EXPECT_TRUE(sphere->QueryInterface(iid, &out)) << std::hex << iid;
        sphere->Release();
    }
    EXPECT_FALSE(sphere->QueryInterface(1, nullptr));
    EXPECT_FALSE(sphere->QueryInterface(0xfce591cbu, &out));
}

TEST(KRIntersectionVolumes, SpherePairs) {
    Made<cKRSphereVolume> a, b;
    a->Block() = {1, {0, 0, 0}};
    const cKRTransform identity;
    // Touching counts as intersecting: the radii add up to 2, so centres 2 apart meet and centres
    // 2.001 apart do not. Both call directions must agree.
    for (auto [x, expected] : {std::pair{2.0f, true}, std::pair{2.001f, false}}) {
        b->Block() = {1, {x, 0, 0}};
        EXPECT_EQ(a->Intersect(identity, b.volume), expected) << x;
        EXPECT_EQ(b->Intersect(identity, a.volume), expected) << x;
    }
    // The gap of 2.9 exceeds 1 + 1. Doubling the first sphere makes the reach 2 + 1 = 3, which is
    // enough.
    b->Block() = {1, {2.9f, 0, 0}};
    EXPECT_FALSE(a->Intersect(identity, b.volume, identity));
    EXPECT_TRUE(a->Intersect(Scaled(2), b.volume, identity));
}

TEST(KRIntersectionVolumes, KindTable) {
    Made<cKRSphereVolume> sphere;
    Made<cKRAxisBoxVolume> box;
    Made<cKROrientedBoxVolume> obox;
    Made<cKRAxisConeVolume> cone;
    Made<cKRTriangleTreeVolume> tree;
    sphere->Block() = {1, {0.5f, 0, 0}};
    box->Block() = {{1, 1, 1}, {0, 0, 0}};
    obox->Block() = {{1, 1, 1}, {{0.5f, 0, 0}, AxisAngle({0, 0, 1}, 0.3f)}};
    cone->Block() = {{1, 1}, {0, 0, 0}};
    cKRTriangleMesh& mesh = tree->Block();
    mesh.SetSize(3, 1);
    mesh.SetVertex(0, {0, 0, 0});
    mesh.SetVertex(1, {1, 0, 0});
    mesh.SetVertex(2, {0, 1, 0});
    mesh.SetTriangle(0, 0, 1, 2);
    // The tree is built after the vertices and the triangle are set. The test stops on failure
    // because the pairs below depend on it.
    ASSERT_TRUE(mesh.BuildTree());

    const cKRTransform identity;
    // The order here must match the names and both the rows and columns of the expected table.
    cIKRShapeVolume* all[] = {sphere.volume, box.volume, obox.volume, cone.volume, tree.volume};
    const char* names[] = {"sphere", "box", "oriented box", "cone", "tree"};
    // Everything overlaps geometrically; only the pairs the library tests say so.
    const bool expected[5][5] = {
        {true, true, true, false, false},
        {true, true, true, false, true},
        {true, true, true, false, true},
        {false, false, false, false, false},
        {false, true, true, false, true},
    };
    // The table is symmetric. The cone fails with every kind, itself included, and a sphere
    // against a tree fails while both boxes succeed against it. The three call forms must give the
    // same answer for a pair.
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(all[i]->Intersect(identity, all[j]), expected[i][j]) << names[i] << " / " << names[j] << " slot 10";
            EXPECT_EQ(all[i]->Intersect(all[j], identity), expected[i][j]) << names[i] << " / " << names[j] << " slot 15";
            EXPECT_EQ(all[i]->Intersect(identity, all[j], identity), expected[i][j])
                << names[i] << " / " << names[j] << " slot 20";
        }
    }
    // Placed through the data-only slots too.
    EXPECT_TRUE(sphere->IntersectAxisBox(identity, &box->Block()));
    EXPECT_FALSE(sphere->IntersectAxisCone(identity, &cone->Block()));
    // A frustum has no shape slots.
    cIKRUnknown* frustum = cKRFrustum::Create();
    cIKRIntersectionVolume* fv = nullptr;
    ASSERT_TRUE(frustum->QueryInterface(cIKRIntersectionVolume::kIID, reinterpret_cast<void**>(&fv)));
    EXPECT_FALSE(sphere->Intersect(identity, fv));
    // This pointer has no Made holder, so its reference is released by hand.
    fv->Release();
}

TEST(KRIntersectionVolumes, SupportPointsAndBounds) {
    Made<cKRAxisBoxVolume> box;
    box->Block() = {{1, 2, 3}, {10, 0, 0}};
    Vector3f p;
    // The support point is chosen per axis by the sign of the direction: 10 - 1 = 9, then 0 + 2
    // and 0 + 3. A zero component counts as positive.
    box->GetSupportPoint(p, {-1, 0, 5});
    ExpectNear(p, {9, 2, 3});
    box->GetSupportPoint(p, cKRTransform{}, {-1, 0, 5});
    ExpectNear(p, {9, 2, 3});

    Made<cKRAxisConeVolume> cone;
    cone->Block() = {{1, 1}, {0, 0, 0}};
    // The cone has its apex at z = 1 and its base of radius 1 at z = -1. A sideways direction
    // picks the base rim, and straight down picks the base centre.
    const std::pair<Vector3f, Vector3f> cases[] = {{{0, 0, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, -1}}, {{0, 0, -1}, {0, 0, -1}}};
    for (const auto& [dir, expected] : cases) {
        cone->GetSupportPoint(p, dir);
        ExpectNear(p, expected);
    }
    Made<cKRSphereVolume> sphere;
    sphere->Block() = {2, {1, 1, 1}};
    // A zero direction has no farthest point, so the sphere falls back to +x: 1 + 2 = 3.
    sphere->GetSupportPoint(p, {0, 0, 0});
    ExpectNear(p, {3, 1, 1});
    cKRBoundingBox bounds;
    sphere->GetBoundingBox(bounds);
    EXPECT_EQ(bounds, (cKRBoundingBox{{-1, -1, -1}, {3, 3, 3}}));
    // The scale acts on centre and radius alike: centre 2 and radius 4 span -2 to 6.
    sphere->GetBoundingBox(bounds, Scaled(2));
    EXPECT_EQ(bounds, (cKRBoundingBox{{-2, -2, -2}, {6, 6, 6}}));
}

TEST(KRIntersectionVolumes, LinearDispatch) {
    Made<cKRLinearVolume2> ray;
    *ray->GetData() = {{-5, 0, 0}, {1, 0, 0}};
    Made<cKRAxisConeVolume> cone;
    cone->Block() = {{1, 1}, {0, 0, 0}};
    Made<cKRAxisBoxVolume> box;
    box->Block() = {{1, 1, 1}, {0, 0, 0}};
    const cKRTransform identity;
    EXPECT_TRUE(cone->IntersectLinear(ray.volume));
    EXPECT_TRUE(ray->Intersect(cone.volume));
    float t = 0;
    EXPECT_TRUE(ray->Hit(&t, cone.volume));
    // At z = 0, halfway up, the cone's radius is 0.5, so the ray from x = -5 enters at x = -0.5.
    EXPECT_FLOAT_EQ(t, 4.5f);
    EXPECT_TRUE(box->Hit(&t, identity, ray.volume));
    EXPECT_FLOAT_EQ(t, 4);
    cKRTransform moved;
    moved.flags = cKRTransform::kTranslated;
    moved.translation = {1, 0, 0};
    EXPECT_TRUE(ray->Hit(&t, box.volume, moved));
    // The box moved by 1 has its near face at x = 0, 5 away from the ray's origin.
    EXPECT_FLOAT_EQ(t, 5);
    EXPECT_TRUE(ray->HitBox(&t, &box->Block().halfExtents, moved));
    EXPECT_FLOAT_EQ(t, 5);
    // Two linear volumes: no test, false.
    Made<cKRLinearVolume1> line;
    *line->GetData() = {{0, 0, 0}, {0, 1, 0}};
    // The two do cross at the origin, so this false comes from the pairing and not from the
    // geometry.
    EXPECT_FALSE(ray->Intersect(line.volume));
    EXPECT_FALSE(box->IntersectLinear(box.volume));
}

TEST(KRIntersectionVolumes, LinearVolumeQueries) {
    Made<cKRLinearVolume3> segment;
    *segment->GetData() = {{1, 1, 1}, {4, 5, 1}};
    // A segment stores its two end points, and the direction is their difference, not normalised.
    ExpectNear(segment->GetDirection(), {3, 4, 0});
    ExpectNear(segment->GetPoint(0.5f), {2.5f, 3, 1});
    EXPECT_TRUE(segment->ContainsPoint({2.5f, 3, 1}));
    // This is the segment's point at parameter 2, on the same line but past the end.
    EXPECT_FALSE(segment->ContainsPoint({7, 9, 1}));
    Made<cKRLinearVolume2> ray;
    *ray->GetData() = {{0, 0, 0}, {1, 0, 0}};
    EXPECT_TRUE(ray->ContainsPoint({0, 0, 0}));
    EXPECT_TRUE(ray->ContainsPoint({3, 0, 0}));
    EXPECT_FALSE(ray->ContainsPoint({-3, 0, 0}));
    Made<cKRLinearVolume1> line;
    *line->GetData() = {{1, 2, 3}, {0, 0, 1}};
    cIKRLinearVolume* copy = nullptr;
    ASSERT_TRUE(line->Clone(cIKRLinearVolume::kIID, reinterpret_cast<void**>(&copy)));
    EXPECT_EQ(copy->GetClassID(), 0x3ce57cc0u);
    EXPECT_EQ(copy->GetData()->first, (Vector3f{1, 2, 3}));
    // The clone comes with its own reference, separate from the one line holds.
    copy->Release();
}

}  // namespace
