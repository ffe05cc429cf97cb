/*
 * Generates seeded random triangles, boxes, meshes and rays, puts each to both the math library
 * and an independent reference, and counts the differing answers. Small adapters turn meshes and
 * transforms into the reference's own types, so both sides work from the same coordinates. Each
 * test starts a new generator, so its scenes do not depend on which tests ran before. A test
 * passes when disagreements stay within the allowance and the reference reports enough positive
 * answers for the comparison to mean something.
 */
#include "MathTestSupport.h"

#include "math/KRBoxTests.h"
#include "math/KRLinearTreeTests.h"
#include "math/KRTransform.h"
#include "math/KRTreeTests.h"
#include "math/KRTriangleTests.h"

#include <embree3/rtcore.h>
#include <fcl/fcl.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>

// Random scenes against FCL (overlap) and Embree (first ray hits). Results may differ only
// where a pair touches within float rounding, so a handful of disagreements per 10,000 is
// allowed and printed.

namespace {

constexpr int kPairs = 10000;
constexpr int kAllowedDisagreements = 5;

// Widening float to double is exact, so FCL receives the very coordinates the tested code uses,
// and only the arithmetic can differ.
fcl::Vector3d D(const Vector3f& v) { return {v.x, v.y, v.z}; }

// Copies the triangles as plain corner points, so FCL builds its own hierarchy and a mistake in
// the mesh's tree cannot carry over. Triangles must be added between beginModel and endModel,
// since endModel builds the hierarchy that collide walks.
std::shared_ptr<fcl::BVHModel<fcl::OBBRSSd>> FclMesh(const cKRTriangleMesh& mesh) {
    auto model = std::make_shared<fcl::BVHModel<fcl::OBBRSSd>>();
    model->beginModel();
    for (uint32_t i = 0; i < mesh.GetTriangleCount(); ++i) {
        Vector3f a, b, c;
        mesh.GetTriangle(i, a, b, c);
        model->addTriangle(D(a), D(b), D(c));
    }
    model->endModel();
    return model;
}

bool FclCollide(const std::shared_ptr<fcl::CollisionGeometryd>& a, const fcl::Transform3d& ta,
                const std::shared_ptr<fcl::CollisionGeometryd>& b, const fcl::Transform3d& tb) {
    fcl::CollisionObjectd oa(a, ta), ob(b, tb);
    fcl::CollisionRequestd request;
    fcl::CollisionResultd result;
    fcl::collide(&oa, &ob, request, result);
    return result.isCollision();
}

// Copies the matrix and translation without looking at t.flags. FCL's transform is rigid, so
// t.matrix must be a pure rotation; the placements made by Random meet this.
fcl::Transform3d FclTransform(const cKRTransform& t) {
    fcl::Transform3d out = fcl::Transform3d::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.linear()(r, c) = t.matrix.At(r, c);
    out.translation() = D(t.translation);
    return out;
}

// The fixed seed repeats the scenes from run to run. Adding, removing or reordering a draw changes
// every later scene in that test, and with it the counts.
struct Random {
    std::mt19937 rng{20261214};
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    Vector3f Point(float extent) { return {Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent)}; }
    cKRTransform Placement(float extent) {
        cKRTransform t;
        t.flags = cKRTransform::kTranslated;
        t.translation = Point(extent);
        // The offset keeps the axis's z between 0.5 and 2.5, so its length is never zero and
        // normalising it stays finite.
        t.SetRotation(AxisAngle(Vector3fNormalized(Point(1) + Vector3f{0, 0, 1.5f}), Uniform(-kPi, kPi)));
        return t;
    }
};

// Makes count separate triangles that share no vertices, each corner within size of a random
// centre along each axis. Indices are 16-bit, so count may be at most 21845; the largest used
// here, 2000, ends at index 5999.
cKRTriangleMesh RandomMesh(Random& random, int count, float extent, float size) {
    cKRTriangleMesh mesh;
    mesh.SetSize(static_cast<uint32_t>(3 * count), static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const Vector3f c = random.Point(extent);
        for (int k = 0; k < 3; ++k) mesh.SetVertex(static_cast<uint32_t>(3 * i + k), c + random.Point(size));
        mesh.SetTriangle(static_cast<uint32_t>(i), static_cast<uint16_t>(3 * i), static_cast<uint16_t>(3 * i + 1),
                         static_cast<uint16_t>(3 * i + 2));
    }
    // The tree is built from the finished triangles, so this must follow the filling loop.
    EXPECT_TRUE(mesh.BuildTree());
    return mesh;
}

TEST(CollisionReference, TriangleTriangleAgainstFcl) {
    Random random;
    int disagreements = 0, overlaps = 0;
    for (int i = 0; i < kPairs; ++i) {
        const cKRTriangleMesh a = RandomMesh(random, 1, 0.3f, 1), b = RandomMesh(random, 1, 0.3f, 1);
        // Identity placements suffice here, because the random corners already vary position and
        // orientation.
        const bool ours = KRTestTreeTree(a, cKRTransform{}, b, cKRTransform{});
        const bool theirs = FclCollide(FclMesh(a), fcl::Transform3d::Identity(), FclMesh(b), fcl::Transform3d::Identity());
        overlaps += theirs;
        disagreements += ours != theirs;
    }
    std::printf("triangle pairs: %d overlaps, %d disagreements\n", overlaps, disagreements);
    // Guards against a vacuous pass: if nearly all pairs were apart, code that always answered
    // false would stay within the allowance. The count comes from the reference, so faults in the
    // tested code cannot distort it.
    EXPECT_GT(overlaps, kPairs / 10);
    EXPECT_LE(disagreements, kAllowedDisagreements);
}

TEST(CollisionReference, BoxBoxAgainstFcl) {
    Random random;
    int disagreements = 0, overlaps = 0;
    for (int i = 0; i < kPairs; ++i) {
        const Vector3f ea{random.Uniform(0.1f, 1), random.Uniform(0.1f, 1), random.Uniform(0.1f, 1)};
        const Vector3f eb{random.Uniform(0.1f, 1), random.Uniform(0.1f, 1), random.Uniform(0.1f, 1)};
        const cKRTransform ta = random.Placement(1.5f), tb = random.Placement(1.5f);
        const bool ours = KRTestBoxBox(ea, ta, eb, tb);
        // KRTestBoxBox takes half extents while FCL's box takes full side lengths, hence the
        // doubling: 0.4 becomes a side of 0.8.
        const bool theirs = FclCollide(std::make_shared<fcl::Boxd>(2.0 * ea.x, 2.0 * ea.y, 2.0 * ea.z), FclTransform(ta),
                                       std::make_shared<fcl::Boxd>(2.0 * eb.x, 2.0 * eb.y, 2.0 * eb.z), FclTransform(tb));
        overlaps += theirs;
        disagreements += ours != theirs;
    }
    std::printf("box pairs: %d overlaps, %d disagreements\n", overlaps, disagreements);
    EXPECT_GT(overlaps, kPairs / 10);
    EXPECT_LE(disagreements, kAllowedDisagreements);
}

TEST(CollisionReference, TreeTreeAgainstFcl) {
    Random random;
    int disagreements = 0, overlaps = 0;
    for (int i = 0; i < kPairs; ++i) {
        // The counts run over 1 to 12 and 1 to 7. As 12 and 7 share no factor, all 84 combinations
        // occur in every 84 pairs, from single triangles up to deeper trees.
        const cKRTriangleMesh a = RandomMesh(random, 1 + i % 12, 1, 0.5f), b = RandomMesh(random, 1 + i % 7, 1, 0.5f);
        const cKRTransform ta = random.Placement(0.5f), tb = random.Placement(0.5f);
        const bool ours = KRTestTreeTree(a, ta, b, tb);
        const bool theirs = FclCollide(FclMesh(a), FclTransform(ta), FclMesh(b), FclTransform(tb));
        overlaps += theirs;
        disagreements += ours != theirs;
    }
    std::printf("tree pairs: %d overlaps, %d disagreements\n", overlaps, disagreements);
    EXPECT_GT(overlaps, kPairs / 10);
    EXPECT_LE(disagreements, kAllowedDisagreements);
}

TEST(CollisionReference, FirstRayHitsAgainstEmbree) {
    Random random;
    const cKRTriangleMesh mesh = RandomMesh(random, 2000, 5, 0.6f);
    RTCDevice device = rtcNewDevice(nullptr);
    ASSERT_NE(device, nullptr);
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree allocates and owns this buffer and the index buffer; both must be filled before
    // rtcCommitGeometry.
    auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                                 3 * sizeof(float), mesh.vertices.size()));
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        vertices[3 * i] = mesh.vertices[i].x;
        vertices[3 * i + 1] = mesh.vertices[i].y;
        vertices[3 * i + 2] = mesh.vertices[i].z;
    }
    auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                   3 * sizeof(unsigned), mesh.GetTriangleCount()));
    // Widens the 16-bit indices to the 32 bits Embree expects. The buffer holds three per
    // triangle, so mesh.indices must not be longer than that.
    for (size_t i = 0; i < mesh.indices.size(); ++i) indices[i] = mesh.indices[i];
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // Attaching gave the scene its own reference, so the local one can go. The scene must still be
    // committed before any ray is traced.
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);

    int hits = 0, disagreements = 0;
    for (int i = 0; i < kPairs; ++i) {
        const Vector3f origin = random.Point(8);
        // Aims at a point in the cube that holds the triangle centres, so that many rays hit. The
        // unit length makes t a distance on both sides.
        const Vector3f direction = Vector3fNormalized(random.Point(5) - origin);
        float t = 0;
        const bool ours = KRHitLinearMesh(eKRLinearKind::kRay, t, mesh, {origin, direction});
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit ray{};
        ray.ray.org_x = origin.x, ray.ray.org_y = origin.y, ray.ray.org_z = origin.z;
        ray.ray.dir_x = direction.x, ray.ray.dir_y = direction.y, ray.ray.dir_z = direction.z;
        ray.ray.tnear = 0;
        ray.ray.tfar = FLT_MAX;
        ray.ray.mask = ~0u;
        // Embree writes geomID only on a hit, so the invalid value set here is what marks a miss
        // afterwards.
        ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &ray);
        const bool theirs = ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        hits += theirs;
        // Distances are compared only when both sides hit, as tfar then holds Embree's hit
        // distance. The tolerance is absolute up to t = 1 and relative beyond: 1e-4 at t = 0.5,
        // 8e-4 at t = 8.
        if (ours != theirs || (ours && std::fabs(t - ray.ray.tfar) > 1e-4f * std::fmax(1.0f, t))) ++disagreements;
    }
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    std::printf("rays: %d hits, %d disagreements\n", hits, disagreements);
    EXPECT_GT(hits, kPairs / 10);
    EXPECT_LE(disagreements, kAllowedDisagreements);
}

}  // namespace
