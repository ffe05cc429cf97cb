// D3DXOptimizeFaces of the stand-in against meshoptimizer's vertex-cache optimisation in
// the same run, on a 50,000-triangle grid and on an irregular mesh (a shuffled subdivided
// icosahedron). Each benchmark also reports the cache-miss ratio of its order on a
// 16-entry FIFO (counter "acmr").
#include "bench/BenchRatio.h"
#include "platform/d3d9/D3DXMesh.h"
#include "platform/d3d9/tests/MeshFixtures.h"

#include <meshoptimizer.h>

#include <vector>

namespace {

// Both benchmarks reorder the triangles of a shared mesh picked by their argument, then score the
// result with MissRatio outside the timed loop. D3DXOptimizeFaces yields an order of faces, which
// has to be expanded into indices before scoring, while meshoptimizer writes the indices directly.
constexpr unsigned kMeasuredCache = 16;

// The first call builds both meshes, whichever is asked for. Argument 0 picks the grid, 125 x 200
// cells of two triangles, and any other value the irregular mesh.
const sKRFixtureMesh& Mesh(int64_t which) {
    static const sKRFixtureMesh grid = KRGridMesh(125, 200);
    static const sKRFixtureMesh irregular = KRIrregularMesh(5);
    return which == 0 ? grid : irregular;
}

double MissRatio(const std::vector<uint32_t>& indices, uint32_t vertexCount) {
    // The result is misses per triangle, 3 when no vertex is ever reused. The two zeros turn off
    // warp and primitive-group limits, leaving a plain FIFO.
    return meshopt_analyzeVertexCache(indices.data(), indices.size(), vertexCount, kMeasuredCache, 0, 0).acmr;
}

void BM_OptimizeFaces(benchmark::State& state) {
    const sKRFixtureMesh& mesh = Mesh(state.range(0));
    const uint32_t faces = uint32_t(mesh.indices.size() / 3);
    std::vector<uint32_t> remap(faces);
    for (auto _ : state) {
        // The true marks the indices as 32-bit.
        if (D3DXOptimizeFaces(mesh.indices.data(), faces, mesh.vertexCount, true, remap.data()) != D3D_OK) {
            state.SkipWithError("D3DXOptimizeFaces failed");
            return;
        }
        benchmark::DoNotOptimize(remap.data());
    }
    std::vector<uint32_t> ordered;
    // Each entry names the old face for the next place in the order; face 7, for example, copies
    // indices 21 to 23.
    for (uint32_t f : remap) ordered.insert(ordered.end(), &mesh.indices[3 * f], &mesh.indices[3 * f] + 3);
    state.counters["acmr"] = MissRatio(ordered, mesh.vertexCount);
}
BENCHMARK(BM_OptimizeFaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MeshoptOptimizeVertexCache(benchmark::State& state) {
    const sKRFixtureMesh& mesh = Mesh(state.range(0));
    std::vector<uint32_t> ordered(mesh.indices.size());
    for (auto _ : state) {
        // Writes to a separate buffer, so every pass starts from the same unoptimised mesh.
        meshopt_optimizeVertexCache(ordered.data(), mesh.indices.data(), mesh.indices.size(), mesh.vertexCount);
        benchmark::DoNotOptimize(ordered.data());
    }
    state.counters["acmr"] = MissRatio(ordered, mesh.vertexCount);
}
BENCHMARK(BM_MeshoptOptimizeVertexCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_OptimizeFaces/0", "BM_MeshoptOptimizeVertexCache/0"},
                                      {"BM_OptimizeFaces/1", "BM_MeshoptOptimizeVertexCache/1"}});
}
