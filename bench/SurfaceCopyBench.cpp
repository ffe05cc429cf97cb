// The row copy of a 1024 x 1024 A8R8G8B8 rectangle between two system-memory surfaces
// (clipping, both locks and the row loop) against memcpy of the same rows between two
// plain arrays of the same pitch, in the same run: what a surface copy costs beyond
// the bytes it moves.
#include "bench/BenchRatio.h"
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/tests/FakeDevice.h"

#include <cstring>
#include <vector>

namespace {

using namespace nKRGraphic4;

constexpr uint32_t kSide = 1024;
constexpr uint32_t kRowBytes = kSide * 4;

void BM_SurfaceRowCopy(benchmark::State& state) {
    testing::StandInDirect3D standIn;
    cKRAutoRef<cIDevice> device = new testing::FakeDevice(standIn.device);
    cKRAutoRef<cOffscreenSurface> source = new cOffscreenSurface, destination = new cOffscreenSurface;
    cIPixelFormat* format = PixelFormatOfCode(D3DFMT_A8R8G8B8);
    if (!standIn.device || !source->Create(device, kSide, kSide, format, kOffscreenSystemMemory) ||
        !destination->Create(device, kSide, kSide, format, kOffscreenSystemMemory)) {
        state.SkipWithError("no stand-in device");
        return;
    }
    for (auto _ : state) {
        if (!destination->CopyAll(source.Get())) {
            state.SkipWithError("copy failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRowBytes * kSide);
}
BENCHMARK(BM_SurfaceRowCopy);

void BM_MemcpyRows(benchmark::State& state) {
    std::vector<uint8_t> source(size_t(kRowBytes) * kSide, 1), destination(size_t(kRowBytes) * kSide);
    for (auto _ : state) {
        for (uint32_t row = 0; row < kSide; ++row)
            std::memcpy(destination.data() + size_t(row) * kRowBytes, source.data() + size_t(row) * kRowBytes,
                        kRowBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRowBytes * kSide);
}
BENCHMARK(BM_MemcpyRows);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_SurfaceRowCopy", "BM_MemcpyRows"}});
}
