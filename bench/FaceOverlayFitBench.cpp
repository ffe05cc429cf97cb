// Fitting a 2,000-vertex mesh overlay to a 5,000-vertex face in one run: the nearest face
// and held overlay vertices found through the grid index against the full scans over all
// of them for every overlay vertex. Both give the same sources, which the program checks
// before timing. Goal: the index at least 20 times faster.
#include "bench/BenchRatio.h"
#include "characters/faces/NQFaceGeometry.h"
#include "characters/faces/NQFaceOverlayFit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kSide = 70;            // 70 x 70 quads: 71 x 71 = 5,041 face vertices
constexpr uint32_t kOverlayVertices = 2000;
constexpr uint32_t kFreeEvery = 5;        // one overlay vertex in five lies outside the mask
constexpr uint32_t kOnVertexEvery = 9;    // one in nine sits on a face vertex
constexpr float kScale = 0.01f;           // a face about 0.7 units wide

float Height(uint32_t i, uint32_t j) { return 0.05f * std::sin(0.09f * float(i)) * std::cos(0.07f * float(j)); }

// The face as the face system builds it: a vertex per triangle corner, corners of one
// grid point sharing its position entry.
cNQFaceGeometry MakeFace() {
    cNQFaceGeometry face;
    face.groups.resize(1);
    face.triangles.resize(1);
    const uint32_t row = kSide + 1;
    const auto corner = [&](uint32_t i, uint32_t j) {
        cNQFaceVertex vertex;
        vertex.position = vertex.basePosition = Vector3f{float(i) * kScale, float(j) * kScale, Height(i, j)};
        vertex.positionIndex = uint16_t(j * row + i);
        face.groups[0].push_back(vertex);
    };
    for (uint32_t j = 0; j < kSide; ++j)
        for (uint32_t i = 0; i < kSide; ++i) {
            corner(i, j);
            corner(i + 1, j);
            corner(i, j + 1);
            corner(i, j + 1);
            corner(i + 1, j);
            corner(i + 1, j + 1);
        }
    return face;
}

// A beard-like overlay over the lower two thirds of the face, hovering a little above it.
cNQFaceOverlayAttachment MakeOverlay() {
    cNQFaceOverlayAttachment overlay;
    std::mt19937 random(2000);
    std::uniform_real_distribution<float> across(0.0f, float(kSide) * kScale);
    std::uniform_real_distribution<float> lift(0.001f, 0.02f);
    for (uint32_t n = 0; n < kOverlayVertices; ++n) {
        Vector3f p;
        if (n % kOnVertexEvery == 0) {
            const uint32_t i = random() % kSide, j = random() % kSide;
            p = Vector3f{float(i) * kScale, float(j) * kScale, Height(i, j)};
        } else {
            p = Vector3f{across(random), across(random) * 0.66f, 0.0f};
            p.z = Height(uint32_t(p.x / kScale), uint32_t(p.y / kScale)) + lift(random);
        }
        overlay.base.push_back(p);
        overlay.fitted.push_back(p);
        overlay.targets.push_back(n << 16);
        overlay.attached.push_back(n % kFreeEvery != 0);
    }
    return overlay;
}

const cNQFaceGeometry& Face() {
    static const cNQFaceGeometry face = MakeFace();
    return face;
}

void Fit(benchmark::State& state, eNQFaceOverlaySearch search) {
    const cNQFaceOverlayAttachment model = MakeOverlay();
    for (auto _ : state) {
        cNQFaceOverlayAttachment overlay = model;
        if (!NQFaceFitOverlaySources(Face(), overlay, search, nullptr)) state.SkipWithError("not fitted");
        benchmark::DoNotOptimize(overlay.sources.data());
    }
}

void BM_FitIndexed(benchmark::State& state) { Fit(state, eNQFaceOverlaySearch::kIndexed); }
BENCHMARK(BM_FitIndexed)->Unit(benchmark::kMillisecond);

void BM_FitFullScans(benchmark::State& state) { Fit(state, eNQFaceOverlaySearch::kScan); }
BENCHMARK(BM_FitFullScans)->Unit(benchmark::kMillisecond);

// Both searches must give the same sources in the same order, or the timing means nothing.
void CheckSameSources() {
    cNQFaceOverlayAttachment indexed = MakeOverlay(), scanned = MakeOverlay();
    if (!NQFaceFitOverlaySources(Face(), indexed, eNQFaceOverlaySearch::kIndexed, nullptr) ||
        !NQFaceFitOverlaySources(Face(), scanned, eNQFaceOverlaySearch::kScan, nullptr) ||
        indexed.sources != scanned.sources) {
        std::fprintf(stderr, "FaceOverlayFitBench: the index and the scans disagree\n");
        std::exit(1);
    }
    std::printf("%zu face corners, %u overlay vertices, %zu sources, the same both ways\n", Face().groups[0].size(),
                kOverlayVertices, indexed.sources.size());
}

}  // namespace

int main(int argc, char** argv) {
    CheckSameSources();
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_FitIndexed", "BM_FitFullScans"}});
}
