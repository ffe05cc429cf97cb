// Appending vertices to a dynamic vertex buffer (reserve, lock, write, unlock in batches
// of 64 twenty-byte vertices, wrapping around the ring) against copying the same bytes
// into a plain array of the same size in the same run: what the ring costs per draw.
#include "bench/BenchRatio.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/tests/FakeDevice.h"

#include <cstring>
#include <vector>

namespace {

using namespace nKRGraphic4;

constexpr uint32_t kStride = 20;
constexpr uint32_t kBatch = 64;
constexpr uint32_t kBatchBytes = kStride * kBatch;
constexpr uint32_t kRingBytes = 0x10000;  // the size the 2D drawing's ring has

std::vector<uint8_t> SourceBatch() {
    std::vector<uint8_t> bytes(kBatchBytes);
    for (uint32_t i = 0; i < kBatchBytes; ++i) bytes[i] = uint8_t(i * 7);
    return bytes;
}

void BM_DynamicVertexBufferAppend(benchmark::State& state) {
    testing::StandInDirect3D standIn;
    cKRAutoRef<cIDevice> device = new testing::FakeDevice(standIn.device);
    cKRAutoRef<cIDynamicVertexBuffer> ring = static_cast<cIDynamicVertexBuffer*>(new cDynamicVertexBuffer);
    if (!standIn.device || !ring->Create(device, kRingBytes, kBufferUsageSoftware)) {
        state.SkipWithError("no stand-in device");
        return;
    }
    const std::vector<uint8_t> source = SourceBatch();
    for (auto _ : state) {
        const uint32_t first = ring->Reserve(kStride, kBatch);
        void* bytes = ring->Lock(true, 0, 0);
        std::memcpy(bytes, source.data(), kBatchBytes);
        ring->Unlock();
        benchmark::DoNotOptimize(first);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatchBytes);
    ring->ReleaseDeviceObject();
}
BENCHMARK(BM_DynamicVertexBufferAppend);

void BM_MemcpyIntoArray(benchmark::State& state) {
    std::vector<uint8_t> ring(kRingBytes);
    const std::vector<uint8_t> source = SourceBatch();
    uint32_t offset = 0;
    for (auto _ : state) {
        if (offset + kBatchBytes > kRingBytes) offset = 0;
        std::memcpy(ring.data() + offset, source.data(), kBatchBytes);
        benchmark::DoNotOptimize(ring.data());
        offset += kBatchBytes;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatchBytes);
}
BENCHMARK(BM_MemcpyIntoArray);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_DynamicVertexBufferAppend", "BM_MemcpyIntoArray"}});
}
