// Collision and picking on a 100,000-triangle mesh against the references in one run: the
// box-tree build against Embree's and FCL's builds of the same triangles, nearest ray hits
// against Embree's rtcIntersect1 on the same rays, and tree-against-tree tests against FCL
// on the same placements. Embree runs on one thread, as our code does.
#include "BenchRatio.h"

#include "math/KRLinearTreeTests.h"
#include "math/KRTransform.h"
#include "math/KRTreeTests.h"
#include "math/KRTriangleMesh.h"

#include <embree3/rtcore.h>
#include <fcl/fcl.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;
// The big mesh: a bumpy torus of 250 x 200 quads, 100,000 triangles over 50,000 vertices.
constexpr uint32_t kRingSegments = 250;
// Ring times tube segments must stay within 65,536, since BumpyTorus narrows vertex numbers to 16
// bits; 250 * 200 = 50,000 fits.
constexpr uint32_t kTubeSegments = 200;
// The mesh it is tested against: the same shape, 50 x 40 quads (4,000 triangles), scaled.
constexpr uint32_t kSmallRingSegments = 50;
constexpr uint32_t kSmallTubeSegments = 40;
// Applied to the vertices themselves, so the placements need no scale of their own.
constexpr float kSmallScale = 0.25f;
constexpr size_t kRays = 10000;
constexpr size_t kPlacements = 256;

// A torus about z (ring radius 1, tube radius 0.35) with bumps, so that the boxes of the
// tree are not all alike.
cKRTriangleMesh BumpyTorus(uint32_t ring, uint32_t tube, float scale) {
    cKRTriangleMesh mesh;
    // One vertex per grid point and two triangles per quad; no extra row is needed at the seams
    // because the indices wrap.
    mesh.SetSize(ring * tube, 2 * ring * tube);
    for (uint32_t i = 0; i < ring; ++i) {
        const float u = 2 * kPi * float(i) / float(ring);
        for (uint32_t j = 0; j < tube; ++j) {
            const float v = 2 * kPi * float(j) / float(tube);
            // The tube radius swings between 0.35 * 0.92 = 0.322 and 0.35 * 1.08 = 0.378. The
            // factors 7 and 5 are whole numbers, so the bumps meet again after a full turn.
            const float r = 0.35f * (1 + 0.08f * std::sin(7 * u) * std::sin(5 * v));
            const float d = 1 + r * std::cos(v);
            mesh.SetVertex(i * tube + j, Vector3f{d * std::cos(u), d * std::sin(u), r * std::sin(v)} * scale);
        }
    }
    uint32_t triangle = 0;
    for (uint32_t i = 0; i < ring; ++i) {
        for (uint32_t j = 0; j < tube; ++j) {
            // The remainders join the last segment to the first: with 250 ring segments, at(250,
            // j) is vertex j again.
            const auto at = [&](uint32_t a, uint32_t b) { return uint16_t((a % ring) * tube + b % tube); };
            // Both triangles of a quad share the diagonal from (i, j) to (i + 1, j + 1) and run
            // round it in the same sense, so the surface is wound consistently.
            mesh.SetTriangle(triangle++, at(i, j), at(i + 1, j), at(i + 1, j + 1));
            mesh.SetTriangle(triangle++, at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    return mesh;
}

// The direction has unit length, so the hit parameters of both libraries are distances and can be
// compared.
struct sRay {
    Vector3f origin;
    Vector3f direction;
};

fcl::Vector3d D(const Vector3f& v) { return {v.x, v.y, v.z}; }

// Copies the matrix as it stands. FCL's transform is an isometry, so t may hold only a rotation
// and a translation.
fcl::Transform3d FclTransform(const cKRTransform& t) {
    fcl::Transform3d out = fcl::Transform3d::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.linear()(r, c) = t.matrix.At(r, c);
    out.translation() = D(t.translation);
    return out;
}

// Hands over each triangle as three corner positions instead of indices; endModel then builds the
// tree, so the model is ready for queries on return.
std::shared_ptr<fcl::BVHModel<fcl::OBBRSSd>> FclMesh(const cKRTriangleMesh& mesh) {
    auto model = std::make_shared<fcl::BVHModel<fcl::OBBRSSd>>();
    model->beginModel(int(mesh.GetTriangleCount()), int(mesh.vertices.size()));
    for (uint32_t i = 0; i < mesh.GetTriangleCount(); ++i) {
        Vector3f a, b, c;
        mesh.GetTriangle(i, a, b, c);
        model->addTriangle(D(a), D(b), D(c));
    }
    model->endModel();
    return model;
}

// An Embree scene of the mesh's triangles, committed (its tree built) by Commit.
struct sEmbreeScene {
    // Both handles are owned here and released in the destructor, so an instance must not be
    // copied; the users hold it through unique_ptr.
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;

    // Fills the scene but does not build its tree, which lets the build benchmark time Commit
    // alone.
    explicit sEmbreeScene(const cKRTriangleMesh& mesh) {
        device = rtcNewDevice("threads=1");
        scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree allocates the buffer and the geometry owns it; the pointer is only for filling it
        // in before the geometry is committed.
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), mesh.vertices.size()));
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            vertices[3 * i] = mesh.vertices[i].x;
            vertices[3 * i + 1] = mesh.vertices[i].y;
            vertices[3 * i + 2] = mesh.vertices[i].z;
        }
        auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), mesh.GetTriangleCount()));
        for (size_t i = 0; i < mesh.indices.size(); ++i) indices[i] = mesh.indices[i];
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        // The scene took its own reference when the geometry was attached, so the local one can
        // go.
        rtcReleaseGeometry(geometry);
    }
    ~sEmbreeScene() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    void Commit() { rtcCommitScene(scene); }
    // The nearest hit's distance, or FLT_MAX.
    float Hit(const sRay& r) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit hit{};
        hit.ray.org_x = r.origin.x, hit.ray.org_y = r.origin.y, hit.ray.org_z = r.origin.z;
        hit.ray.dir_x = r.direction.x, hit.ray.dir_y = r.direction.y, hit.ray.dir_z = r.direction.z;
        hit.ray.tnear = 0;
        hit.ray.tfar = FLT_MAX;
        hit.ray.mask = ~0u;
        // Embree writes this field only on a hit, so it has to start as invalid for a miss to be
        // recognised.
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &hit);
        // On a hit Embree has shortened tfar to the hit's distance.
        return hit.hit.geomID == RTC_INVALID_GEOMETRY_ID ? FLT_MAX : hit.ray.tfar;
    }
};

// Returns FLT_MAX for a miss, as sEmbreeScene::Hit does, so that Check can compare the two
// directly.
float OurHit(const cKRTriangleMesh& mesh, const sRay& r) {
    float t = FLT_MAX;
    return KRHitLinearMesh(eKRLinearKind::kRay, t, mesh, {r.origin, r.direction}) ? t : FLT_MAX;
}

// Leaves a at the origin and places b by tb. The default request stops at the first contact, which
// matches the yes-or-no answer of KRTestTreeTree.
bool FclOverlap(const fcl::CollisionGeometryd* a, const fcl::CollisionGeometryd* b, const fcl::Transform3d& tb) {
    fcl::CollisionRequestd request;
    fcl::CollisionResultd result;
    return fcl::collide(a, fcl::Transform3d::Identity(), b, tb, request, result) > 0;
}

// The meshes, the rays from a sphere around the torus towards points of its box (about
// half of them hit), the small mesh's placements around the torus's tube (some overlap,
// some pass close by), and every reference's form of the same data.
struct sScene {
    cKRTriangleMesh mesh = BumpyTorus(kRingSegments, kTubeSegments, 1);
    cKRTriangleMesh small = BumpyTorus(kSmallRingSegments, kSmallTubeSegments, kSmallScale);
    std::vector<sRay> rays;
    std::vector<cKRTransform> placements;
    std::vector<fcl::Transform3d> fclPlacements;
    std::shared_ptr<fcl::BVHModel<fcl::OBBRSSd>> fclMesh, fclSmall;
    std::unique_ptr<sEmbreeScene> embree;

    sScene() {
        // Both trees must stand before Check and the benchmarks query the meshes.
        mesh.BuildTree();
        small.BuildTree();
        // The fixed seed gives the same rays and placements in every run. Adding or reordering
        // draws changes all the data that follow.
        std::mt19937 random(20261214);
        std::uniform_real_distribution<float> unit(-1, 1);
        auto point = [&] { return Vector3f{unit(random), unit(random), unit(random)}; };
        for (size_t i = 0; i < kRays; ++i) {
            // Radius 3 lies well outside the torus, which reaches about 1.38 from its centre, so
            // no ray starts inside it.
            const Vector3f origin = Vector3fNormalized(point()) * 3.0f;
            // The box is slightly larger than the torus, whose extents are 1.378 across and 0.378
            // up.
            const Vector3f target = Vector3f{1.4f * unit(random), 1.4f * unit(random), 0.4f * unit(random)};
            rays.push_back({origin, Vector3fNormalized(target - origin)});
        }
        for (size_t i = 0; i < kPlacements; ++i) {
            const float u = kPi * unit(random);
            cKRTransform t;
            // The translation is written straight into the field below, so its flag is set by
            // hand.
            t.flags = cKRTransform::kTranslated;
            // A point on the centre line of the tube, moved by up to 0.9 along each axis.
            t.translation = Vector3f{std::cos(u), std::sin(u), 0} + point() * 0.9f;
            // The added 1.5 keeps z between 0.5 and 2.5, so the vector never has zero length when
            // it is normalised.
            const Vector3f axis = Vector3fNormalized(point() + Vector3f{0, 0, 1.5f});
            const float angle = kPi * unit(random);
            const float s = std::sin(angle / 2);
            // A unit quaternion in the order x, y, z, w. For a quarter turn, s and w are both
            // about 0.707.
            t.SetRotation({axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)});
            placements.push_back(t);
            // Entry i of both lists is the same placement; Check and the tree benchmarks rely on
            // that.
            fclPlacements.push_back(FclTransform(t));
        }
        fclMesh = FclMesh(mesh);
        fclSmall = FclMesh(small);
        embree = std::make_unique<sEmbreeScene>(mesh);
        // Has to come before Check, which already shoots rays into the scene.
        embree->Commit();
        Check();
    }

    // Prints how the answers compare, so that both sides are seen doing the same work.
    void Check() const {
        size_t hits = 0, rayDisagreements = 0, overlaps = 0, overlapDisagreements = 0;
        for (const sRay& r : rays) {
            const float ours = OurHit(mesh, r), theirs = embree->Hit(r);
            hits += theirs != FLT_MAX;
            // Counts a ray that only one side hits, or distances further apart than the tolerance,
            // which is relative above 1 and absolute below: at distance 2 it is 0.0002.
            rayDisagreements += (ours == FLT_MAX) != (theirs == FLT_MAX) ||
                                (ours != FLT_MAX && std::fabs(ours - theirs) > 1e-4f * std::fmax(1.0f, ours));
        }
        for (size_t i = 0; i < kPlacements; ++i) {
            // The same pair as in the FCL call below, with the arguments in the other order: the
            // small mesh is placed and the big one stays at the origin.
            const bool ours = KRTestTreeTree(small, placements[i], mesh, cKRTransform{});
            const bool theirs = FclOverlap(fclMesh.get(), fclSmall.get(), fclPlacements[i]);
            overlaps += theirs;
            overlapDisagreements += ours != theirs;
        }
        std::printf("%u triangles; rays: %zu of %zu hit, %zu disagreements; placements: %zu of %zu overlap, %zu "
                    "disagreements\n",
                    mesh.GetTriangleCount(), hits, rays.size(), rayDisagreements, overlaps, placements.size(),
                    overlapDisagreements);
    }
};

// Built on the first call and shared unchanged by all the benchmarks.
const sScene& Scene() {
    static const sScene scene;
    return scene;
}

void BM_TreeBuild_Ours(benchmark::State& state) {
    // The shared scene is const, so the tree is rebuilt again and again on a copy, made before
    // timing starts.
    cKRTriangleMesh mesh = Scene().mesh;
    for (auto _ : state) benchmark::DoNotOptimize(mesh.BuildTree());
}

void BM_TreeBuild_Embree(benchmark::State& state) {
    for (auto _ : state) {
        // Creating the device, filling the buffers and releasing them stay out of the measurement;
        // only the commit is timed.
        state.PauseTiming();
        auto scene = std::make_unique<sEmbreeScene>(Scene().mesh);
        state.ResumeTiming();
        scene->Commit();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}

void BM_TreeBuild_Fcl(benchmark::State& state) {
    // The timed part is the whole of FclMesh, with the copying of the triangles, and the release
    // of the model.
    for (auto _ : state) benchmark::DoNotOptimize(FclMesh(Scene().mesh));
}

void BM_RayHits_Ours(benchmark::State& state) {
    const sScene& scene = Scene();
    for (auto _ : state)
        for (const sRay& r : scene.rays) benchmark::DoNotOptimize(OurHit(scene.mesh, r));
    // One item is one ray, 10,000 per iteration, as in the Embree benchmark.
    state.SetItemsProcessed(int64_t(state.iterations() * scene.rays.size()));
}

void BM_RayHits_Embree(benchmark::State& state) {
    const sScene& scene = Scene();
    for (auto _ : state)
        for (const sRay& r : scene.rays) benchmark::DoNotOptimize(scene.embree->Hit(r));
    state.SetItemsProcessed(int64_t(state.iterations() * scene.rays.size()));
}

void BM_TreeTree_Ours(benchmark::State& state) {
    const sScene& scene = Scene();
    for (auto _ : state)
        for (const cKRTransform& t : scene.placements)
            benchmark::DoNotOptimize(KRTestTreeTree(scene.small, t, scene.mesh, cKRTransform{}));
    // One item is one placement, 256 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations() * scene.placements.size()));
}

void BM_TreeTree_Fcl(benchmark::State& state) {
    const sScene& scene = Scene();
    for (auto _ : state)
        for (const fcl::Transform3d& t : scene.fclPlacements)
            benchmark::DoNotOptimize(FclOverlap(scene.fclMesh.get(), scene.fclSmall.get(), t));
    state.SetItemsProcessed(int64_t(state.iterations() * scene.placements.size()));
}

BENCHMARK(BM_TreeBuild_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBuild_Embree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBuild_Fcl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayHits_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayHits_Embree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeTree_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeTree_Fcl)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Builds the scene and prints Check's comparison before the first benchmark, so that no
    // benchmark includes that work.
    Scene();
    // Our build appears twice, once against each reference. The strings must match the registered
    // function names.
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_TreeBuild_Ours", "BM_TreeBuild_Embree"},
        {"BM_TreeBuild_Ours", "BM_TreeBuild_Fcl"},
        {"BM_RayHits_Ours", "BM_RayHits_Embree"},
        {"BM_TreeTree_Ours", "BM_TreeTree_Fcl"},
    });
}
