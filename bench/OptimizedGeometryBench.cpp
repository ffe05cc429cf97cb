// The optimized-geometry builder at level 2 (per-vertex rewrite, triangle and vertex order)
// on a 50,000-triangle grid with positions, normals and texture coordinates, against
// meshoptimizer's optimizeVertexCache followed by optimizeVertexFetch of the same
// interleaved mesh in the same run. Each reports the cache-miss ratio of its order on a
// 16-entry FIFO (counter "acmr").
#include "bench/BenchRatio.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "geometry/builders/OptimizedGeometryBuilder.h"
#include "geometry/tests/OptimizerTestSupport.h"
#include "platform/HeapPolicy.h"

#include <meshoptimizer.h>

#include <vector>

namespace {

using namespace optimizertest;

// A setup object, built once, holds the same mesh in two shapes: separate arrays per element for
// the builder's container and one interleaved array for meshoptimizer. The builder works on its
// container in place and gets a new one for each iteration, while meshoptimizer writes to separate
// outputs and can reuse its input. After timing, both resulting index orders go through MissRatio,
// so their counters are directly comparable.
constexpr unsigned kMeasuredCache = 16;
constexpr uint32_t kColumns = 125, kRows = 200;  // 50,000 triangles
// 3 + 3 + 2 floats, a stride of 32 bytes; it must match what the setup appends to interleaved for
// each vertex.
constexpr uint32_t kFloatsPerVertex = 8;         // position, normal, texture coordinate

struct sMeshBenchSetup {
    sMeshBenchSetup() {
        platform::KeepFreedHeapForReuse();  // as the program does at start
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        framework->AddSystemService(new MeshSystem);
        KRResetCachedServices();
        grid = MakeGrid(kColumns, kRows, true);
        for (uint32_t v = 0; v < grid.vertexCount; ++v) {
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            // A vertex at x = 25, y = 50 gets 25 / 125 = 0.2 and 50 / 200 = 0.25. The interleaved
            // copy below reads these two values back, so they have to be appended first.
            uv.insert(uv.end(), {grid.positions[3 * v] / kColumns, grid.positions[3 * v + 1] / kRows});
            interleaved.insert(interleaved.end(), grid.positions.begin() + 3 * v, grid.positions.begin() + 3 * v + 3);
            interleaved.insert(interleaved.end(), {0.0f, 0.0f, 1.0f, uv[2 * v], uv[2 * v + 1]});
        }
        indices.assign(grid.indices.begin(), grid.indices.end());
    }
    Grid grid;
    std::vector<float> normals, uv, interleaved;
    std::vector<uint32_t> indices;
};

const sMeshBenchSetup& Setup() {
    // Allocated and never deleted, so no destructor of the setup runs during program exit.
    static const sMeshBenchSetup* const setup = new sMeshBenchSetup;
    return *setup;
}

cKRAutoRef<cGeometryDataContainer> GridContainer(const sMeshBenchSetup& s) {
    using namespace nGeometryElement;
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    // Each step returns a number that the next one needs: the elements go into the list, and the
    // list into the group.
    const uint32_t pos = AddElement(c.Get(), kPosition, kGeometryFloat3, kGeometryPerVertex, s.grid.positions);
    const uint32_t norm = AddElement(c.Get(), kNormal, kGeometryFloat3, kGeometryPerVertex, s.normals);
    const uint32_t tc = AddElement(c.Get(), kTexCoord, kGeometryFloat2, kGeometryPerVertex, s.uv);
    const uint32_t list = AddList(c.Get(), s.grid.vertexCount, {pos, norm, tc});
    AddGroup(c.Get(), kGeometryTriangleList, "grid", list, -1, s.grid.indices);
    return c;
}

double MissRatio(const std::vector<uint32_t>& indices, uint32_t vertexCount) {
    // The result is cache misses per triangle, so 30,000 misses over 50,000 triangles give 0.6.
    // The vertex count must be greater than every index.
    return meshopt_analyzeVertexCache(indices.data(), indices.size(), vertexCount, kMeasuredCache, 0, 0).acmr;
}

void BM_OptimizedGeometryBuilder(benchmark::State& state) {
    const sMeshBenchSetup& s = Setup();
    cKRAutoRef<cOptimizedGeometryBuilder> builder(new cOptimizedGeometryBuilder);
    // Kept outside the loop so that the last built container is still there to be measured.
    cKRAutoRef<cGeometryDataContainer> c;
    for (auto _ : state) {
        state.PauseTiming();
        // Replacing the previous container also drops its reference here, outside the timed part.
        c = GridContainer(s);
        state.ResumeTiming();
        builder->BuildGeometry(c.Get());
    }
    cGeometryIndexRange range;
    c->GetGroupVertexIndices(&range, 0);
    std::vector<uint32_t> ordered;
    // Walks the range by advancing first itself, so the range is used up afterwards.
    for (; !range.first->Equals(range.end.Get()); range.first->Next()) ordered.push_back(range.first->Get());
    state.counters["acmr"] = MissRatio(ordered, s.grid.vertexCount);
}
BENCHMARK(BM_OptimizedGeometryBuilder)->Unit(benchmark::kMillisecond);

void BM_MeshoptCacheAndFetch(benchmark::State& state) {
    const sMeshBenchSetup& s = Setup();
    std::vector<uint32_t> ordered(s.indices.size());
    std::vector<float> vertices(s.interleaved.size());
    for (auto _ : state) {
        meshopt_optimizeVertexCache(ordered.data(), s.indices.data(), s.indices.size(), s.grid.vertexCount);
        // Renumbers ordered in place by first use, so it has to follow the cache step that settles
        // the triangle order. s.indices stays untouched, and each iteration starts from the same
        // input.
        meshopt_optimizeVertexFetch(vertices.data(), ordered.data(), ordered.size(), s.interleaved.data(),
                                    s.grid.vertexCount, kFloatsPerVertex * sizeof(float));
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["acmr"] = MissRatio(ordered, s.grid.vertexCount);
}
BENCHMARK(BM_MeshoptCacheAndFetch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_OptimizedGeometryBuilder", "BM_MeshoptCacheAndFetch"}});
}
