// A geometry node's device data built from a container of 100,000 vertices (position,
// normal, one texture set, colour; two lists of 50,000 with one triangle group each): the
// formats, the whole-vertex placement, the shared buffers made and filled, the 16-bit
// indices and the bounds; against copying the same output bytes (both streams' vertices and
// the indices) with memcpy in the same run. The device is a fake over the stand-in.
#include "BenchRatio.h"
#include "BenchStandInDevice.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "geometry/container/GeometryDataContainer.h"
#include "geometry/node/GeometryNodeData.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/QuietSystem.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <cstring>
#include <vector>

namespace {

using namespace nKRGraphic4;

// Each list stays below 65,536 vertices, so its triangles can use 16-bit indices counted from the
// list's own first vertex; 100,000 vertices in one range would not fit.
constexpr uint32_t kListVertices = 50000;
constexpr uint32_t kLists = 2;
constexpr uint32_t kVertexBytes = 12 + 12 + 8 + 4;  // pos, norm, tc, col

class BenchClasses final : public cKRCOMDirector {
public:
    BenchClasses() : cKRCOMDirector(0x7e5d2d19) {
        AddClass(cVertexBuffer::kCLSID, &cVertexBuffer::Create);
        AddClass(cIndexBuffer::kCLSID, &cIndexBuffer::Create);
    }
};

using Device = sBenchStandInDevice;

// Made at the first call and held by a plain pointer, so the device is not destroyed at exit.
Device& TheDevice() {
    static Device* const sDevice = new Device(new BenchClasses);
    return *sDevice;
}

// Each list a strip of triangles over its vertices.
cKRAutoRef<cGeometryDataContainer> MakeContainer() {
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    std::vector<float> positions, normals, uvs;
    std::vector<uint32_t> colours;
    for (uint32_t v = 0; v < kListVertices; ++v) {
        // The vertices form a grid of 250 columns and 200 rows. Vertex 12345 gets position (95,
        // 49, 4) and texture coordinates (0.38, 0.245).
        positions.insert(positions.end(), {float(v % 250), float(v / 250), float(v % 7)});
        normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
        uvs.insert(uvs.end(), {float(v % 250) / 250.0f, float(v / 250) / 200.0f});
        colours.push_back(0xFF000000u | v);
    }
    std::vector<uint16_t> indices;
    // Each step writes a whole triangle, so neighbours repeat two vertices: 49,998 triangles and
    // 149,994 indices. Testing v + 2 makes 49,999, the last vertex, the highest index.
    for (uint32_t v = 0; v + 2 < kListVertices; ++v) indices.insert(indices.end(), {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2)});
    for (uint32_t list = 0; list < kLists; ++list) {
        c->AddElementList();
        // Sizes for one list: 600,000 + 600,000 + 400,000 + 200,000 = 1,800,000 bytes, which is
        // 50,000 x kVertexBytes. A changed format here needs kVertexBytes changed too, or the size
        // check and the byte rates no longer fit.
        const struct {
            uint32_t id, format;
            const void* data;
            uint32_t bytes;
        } elements[] = {
            {nGeometryElement::kPosition, kGeometryFloat3, positions.data(), uint32_t(positions.size() * 4)},
            {nGeometryElement::kNormal, kGeometryFloat3, normals.data(), uint32_t(normals.size() * 4)},
            {nGeometryElement::kTexCoord, kGeometryFloat2, uvs.data(), uint32_t(uvs.size() * 4)},
            {nGeometryElement::kColour, kGeometryPacked, colours.data(), uint32_t(colours.size() * 4)},
        };
        for (const auto& e : elements) {
            const uint32_t element = c->AddVertexElement(e.id, 0, e.format, kGeometryPerVertex);
            c->SetVertexElementData(element, kListVertices, e.data, e.bytes, nullptr, 0);
            c->AddElementToList(list, element);
        }
        c->SetListVertexCount(list, kListVertices);
        // One list and one group are added per turn, so list also serves as the group's number in
        // the next call.
        c->AddGroup(kGeometryTriangleList, list ? "upper" : "lower", list, 0);
        c->SetGroupVertexIndices(list, indices.data(), uint32_t(indices.size()));
    }
    return c;
}

// 2 x 50,000 x 36 bytes of vertices and 2 x 49,998 x 3 x 2 bytes of indices make 4,199,976. Both
// benchmarks count this per iteration, so their rates compare directly.
uint64_t OutputBytes() { return uint64_t(kLists) * kListVertices * kVertexBytes + uint64_t(kLists) * (kListVertices - 2) * 3 * 2; }

void BM_GeometryNodeBuildDeviceData(benchmark::State& state) {
    // Called for its effect, so that making the device is not timed; the build below is not handed
    // a device.
    TheDevice();
    cKRAutoRef<cGeometryDataContainer> container = MakeContainer();
    sGeometryNodeData data;
    for (auto _ : state) {
        if (!BuildGeometryNodeData(data, container.Get(), 0)) {
            state.SkipWithError("the node's build failed");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(data.description.box);
    }
    // The stream 0 buffer has to hold 36 bytes for each of the 100,000 vertices, 3,600,000 in
    // total. The null test comes first, so a missing buffer is reported and not read.
    if (!data.stream0Buffer || data.stream0Buffer->GetSize() != kLists * kListVertices * kVertexBytes)
        state.SkipWithError("the node made no buffers of the expected size");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(OutputBytes()));
    ClearGeometryNodeData(data);
}
BENCHMARK(BM_GeometryNodeBuildDeviceData)->Unit(benchmark::kMillisecond);

void BM_MemcpyOutputBytes(benchmark::State& state) {
    // Both vectors are written when made, so the timed copies do not pay for the first touch of
    // their memory.
    std::vector<uint8_t> source(OutputBytes(), 0x5a);
    std::vector<uint8_t> target(OutputBytes());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(OutputBytes()));
}
BENCHMARK(BM_MemcpyOutputBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_GeometryNodeBuildDeviceData", "BM_MemcpyOutputBytes"}});
}
