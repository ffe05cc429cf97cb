// Closing an indexed mesh (material tuples, welding, deformation bits, face-group merge,
// range regrouping) against meshoptimizer's vertex remap of the same corners in the same
// run: a grid of 224 x 224 quads (100,352 triangles) whose corners carry a position, a
// normal and a texture coordinate index each, welding 200,704 corners to 50,625 vertices.
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "geometry/builders/IndexedMeshBuilder.h"

#include <meshoptimizer.h>

#include <vector>

namespace {

constexpr int32_t kQuads = 224;
constexpr int32_t kSide = kQuads + 1;

struct sGrid {
    std::vector<Vector3f> positions, normals;
    std::vector<float> uv;
    std::vector<int32_t> quads;  // four corners per quad
};

const sGrid& Grid() {
    static const sGrid grid = [] {
        sGrid g;
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                g.positions.push_back({float(x), float(y), float((x * y) % 7) * 0.1f});
                g.normals.push_back({0.0f, 0.0f, 1.0f});
                g.uv.insert(g.uv.end(), {float(x) / kQuads, float(y) / kQuads});
            }
        }
        for (int32_t y = 0; y < kQuads; ++y) {
            for (int32_t x = 0; x < kQuads; ++x) {
                const int32_t v = y * kSide + x;
                g.quads.insert(g.quads.end(), {v, v + 1, v + kSide + 1, v + kSide});
            }
        }
        return g;
    }();
    return grid;
}

void Fill(cIndexedMeshBuilder* mesh) {
    const sGrid& g = Grid();
    mesh->BeginMesh(false);
    mesh->AddPositions(int32_t(g.positions.size()), g.positions.data());
    mesh->AddNormals(int32_t(g.normals.size()), g.normals.data());
    mesh->AddTexCoords(int32_t(g.uv.size() / 2), g.uv.data(), 0);
    mesh->SetGroupName("grid");
    constexpr uint32_t kPositionNormalTexCoord = 0x01 | 0x02 | 0x04;
    for (size_t q = 0; q < g.quads.size(); q += 4) {
        mesh->BeginPolygon();
        mesh->AddIndices(kPositionNormalTexCoord, 4, &g.quads[q], 0);
        mesh->EndPolygon();
    }
}

void BM_EndMesh(benchmark::State& state) {
    cKRAutoRef<cIndexedMeshBuilder> mesh(new cIndexedMeshBuilder);
    for (auto _ : state) {
        state.PauseTiming();
        Fill(mesh.Get());
        state.ResumeTiming();
        mesh->EndMesh();
    }
    state.counters["vertices"] = double(mesh->GetMeshData().faceGroups[0].vertexCount);
}
BENCHMARK(BM_EndMesh)->Unit(benchmark::kMillisecond);

// The same corners as a stream of (position, normal, texture coordinate) values.
void BM_MeshoptVertexRemap(benchmark::State& state) {
    const sGrid& g = Grid();
    struct sCorner {
        Vector3f position, normal;
        float u, v;
    };
    std::vector<sCorner> corners;
    for (int32_t v : g.quads)
        corners.push_back({g.positions[size_t(v)], g.normals[size_t(v)], g.uv[2 * size_t(v)], g.uv[2 * size_t(v) + 1]});
    std::vector<unsigned> remap(corners.size());
    size_t unique = 0;
    for (auto _ : state) {
        unique = meshopt_generateVertexRemap(remap.data(), nullptr, corners.size(), corners.data(), corners.size(),
                                             sizeof(sCorner));
        benchmark::DoNotOptimize(remap.data());
    }
    state.counters["vertices"] = double(unique);
}
BENCHMARK(BM_MeshoptVertexRemap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_EndMesh", "BM_MeshoptVertexRemap"}});
}
