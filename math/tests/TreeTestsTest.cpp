/*
 * Checks overlap tests at two levels: single triangles against a triangle or a box, from tables of
 * hand-made cases, and whole meshes walked through their box trees. The mesh cases place each side
 * with its own transform. The random case rebuilds the walk's answer from the triangle pair test
 * alone, so it relies on the pair table holding first.
 */
#include "MathTestSupport.h"

#include "math/KRTransform.h"
#include "math/KRTreeTests.h"
#include "math/KRTriangleTests.h"

#include <random>

namespace {

using Triangle = std::array<Vector3f, 3>;

// Gives each triangle three vertices of its own, so triangle i uses 3i to 3i + 2. Indices are 16
// bits wide, which limits a mesh to 21845 triangles before they wrap. A failed tree build marks
// the test as failed, but the mesh is still returned.
cKRTriangleMesh MeshOf(const std::vector<Triangle>& triangles) {
    cKRTriangleMesh mesh;
    mesh.SetSize(static_cast<uint32_t>(3 * triangles.size()), static_cast<uint32_t>(triangles.size()));
    for (size_t i = 0; i < triangles.size(); ++i) {
        for (size_t k = 0; k < 3; ++k) mesh.SetVertex(static_cast<uint32_t>(3 * i + k), triangles[i][k]);
        mesh.SetTriangle(static_cast<uint32_t>(i), static_cast<uint16_t>(3 * i), static_cast<uint16_t>(3 * i + 1),
                         static_cast<uint16_t>(3 * i + 2));
    }
    EXPECT_TRUE(mesh.BuildTree());
    return mesh;
}

cKRTransform Translation(const Vector3f& t) {
    cKRTransform place;
    place.flags = cKRTransform::kTranslated;
    place.translation = t;
    return place;
}

const Triangle kFlat{Vector3f{0, 0, 0}, Vector3f{1, 0, 0}, Vector3f{0, 1, 0}};

TEST(KRTreeTests, TrianglePairTable) {
    struct Case {
        const char* name;
        Triangle q;
        bool overlap;
    } cases[] = {
        {"identical (coplanar path)", kFlat, true},
        {"1e-3 above", {Vector3f{0, 0, 1e-3f}, Vector3f{1, 0, 1e-3f}, Vector3f{0, 1, 1e-3f}}, false},
        {"piercing, no corner inside", {Vector3f{0.25f, -0.5f, -0.5f}, Vector3f{0.25f, 0.5f, 0.5f}, Vector3f{0.25f, -0.5f, 0.5f}}, true},
        {"coplanar, apart", {Vector3f{2, 2, 0}, Vector3f{3, 2, 0}, Vector3f{2, 3, 0}}, false},
        {"coplanar, edges cross", {Vector3f{0.5f, -0.5f, 0}, Vector3f{0.5f, 2, 0}, Vector3f{-1, 0.2f, 0}}, true},
        {"crossing the plane beside it", {Vector3f{2, 0, -1}, Vector3f{2, 1, 1}, Vector3f{3, 0, 1}}, false},
        {"degenerate point on the triangle", {Vector3f{0.2f, 0.2f, 0}, Vector3f{0.2f, 0.2f, 0}, Vector3f{0.2f, 0.2f, 0}}, true},
        {"degenerate point beside it", {Vector3f{2, 2, 0}, Vector3f{2, 2, 0}, Vector3f{2, 2, 0}}, false},
    };
    // Touching counts as overlap. The piercing row meets z = 0 at x = 0.25 for y from -0.5 to 0,
    // where kFlat covers y from 0 to 0.75, so the two share only the point (0.25, 0, 0). Each pair
    // also runs swapped, since the answer must not depend on the order.
    for (const Case& c : cases) {
        EXPECT_EQ(KRTestTriangleTriangle(kFlat.data(), c.q.data()), c.overlap) << c.name;
        EXPECT_EQ(KRTestTriangleTriangle(c.q.data(), kFlat.data()), c.overlap) << c.name << " (swapped)";
    }
}

TEST(KRTreeTests, TriangleBoxTable) {
    struct Case {
        const char* name;
        Triangle t;
        bool overlap;
    } cases[] = {
        {"wholly inside", {Vector3f{-0.1f, 0, 0}, Vector3f{0.1f, 0, 0}, Vector3f{0, 0.1f, 0.1f}}, true},
        {"crossing a face", {Vector3f{0, 0, 0}, Vector3f{3, 0, 0}, Vector3f{0, 3, 0}}, true},
        {"diagonal past a corner", {Vector3f{2.05f, 0, 0}, Vector3f{0, 2.05f, 0}, Vector3f{1.1f, 1.1f, 5}}, false},
        {"beyond a face", {Vector3f{1.5f, 0, 0}, Vector3f{2, 0, 0}, Vector3f{2, 1, 0}}, false},
        {"plane passes the box", {Vector3f{-5, -5, 3}, Vector3f{5, -5, 3}, Vector3f{0, 5, 3.2f}}, false},
    };
    // The box is centred on the origin. In the diagonal row x + y is 2.05 or more at each corner
    // while the box reaches only 2, so a slanted direction separates them although their extents
    // overlap on x, y and z.
    for (const Case& c : cases) EXPECT_EQ(KRTestTriangleBox(c.t.data(), {1, 1, 1}), c.overlap) << c.name;
}

TEST(KRTreeTests, MeshAgainstMeshAndBox) {
    const cKRTriangleMesh a = MeshOf({kFlat});
    const cKRTransform identity;
    EXPECT_TRUE(KRTestTreeTree(a, identity, a, identity));
    EXPECT_FALSE(KRTestTreeTree(a, identity, a, Translation({0, 0, 1e-3f})));
    EXPECT_TRUE(KRTestTreeBox(a, Translation({0.1f, 0.1f, 0}), {2, 2, 2}, identity));  // inside, no edge crosses
    // A scaled mesh reaches twice as far.
    cKRTransform scaled = identity;
    scaled.SetScale(2, 2, 2);
    // SetScale marks the scale as non-uniform even for equal factors; clearing the bit is valid
    // here because all three are 2.
    scaled.flags &= ~cKRTransform::kNonUniform;
    // The box starts at x = 1.3, past the triangle's reach of 1 but within the doubled reach of 2.
    EXPECT_FALSE(KRTestTreeBox(a, identity, {0.2f, 0.2f, 0.2f}, Translation({1.5f, 0.2f, 0})));
    EXPECT_TRUE(KRTestTreeBox(a, scaled, {0.2f, 0.2f, 0.2f}, Translation({1.5f, 0.2f, 0})));
    cKRTriangleMesh empty;
    EXPECT_FALSE(KRTestTreeTree(empty, identity, a, identity));
    EXPECT_FALSE(KRTestTreeBox(empty, identity, {1, 1, 1}, identity));
}

// The walks against every triangle pair: pruning never loses an overlap.
TEST(KRTreeTests, WalksAgreeWithAllPairs) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-1.5f, 1.5f), off(-0.8f, 0.8f);
    auto randomMesh = [&](int count) {
        std::vector<Triangle> tris;
        for (int i = 0; i < count; ++i) {
            const Vector3f c{pos(rng), pos(rng), pos(rng)};
            tris.push_back({c + Vector3f{off(rng), off(rng), off(rng)}, c + Vector3f{off(rng), off(rng), off(rng)},
                            c + Vector3f{off(rng), off(rng), off(rng)}});
        }
        return tris;
    };
    int overlaps = 0;
    for (int round = 0; round < 200; ++round) {
        // The sizes run through 1 to 9 and 1 to 13. As 9 and 13 share no factor, the first 117
        // rounds meet each pairing of sizes once.
        const auto ta = randomMesh(1 + round % 9), tb = randomMesh(1 + round % 13);
        const cKRTriangleMesh a = MeshOf(ta), b = MeshOf(tb);
        cKRTransform placeA = Translation({off(rng), off(rng), off(rng)});
        placeA.SetRotation(AxisAngle(Vector3fNormalized({pos(rng), pos(rng), 1}), pos(rng)));
        const cKRTransform placeB = Translation({off(rng), 0, 0});
        bool expected = false;
        for (const Triangle& x : ta) {
            Triangle px;
            for (int k = 0; k < 3; ++k) {
                Vector3f w;
                placeA.TransformPoint(w, x[k]);
                // Corners of a go to world space and then into b's own space, so b's triangles can
                // be used as they are.
                placeB.InverseTransformPoint(px[k], w);
            }
            for (const Triangle& y : tb) expected = expected || KRTestTriangleTriangle(px.data(), y.data());
        }
        overlaps += expected;
        EXPECT_EQ(KRTestTreeTree(a, placeA, b, placeB), expected) << "round " << round;
    }
    // Guards against a hollow pass: if almost no round overlapped, a walk that returns false each
    // time would agree too.
    EXPECT_GT(overlaps, 40);
}

}  // namespace
