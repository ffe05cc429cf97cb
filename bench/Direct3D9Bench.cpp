// The software Direct3D device's Present against its reference: a memcpy of the same
// frame bytes. Present copies the 792 x 566 back buffer to the front buffer that stays
// readable (no window is attached, as in a headless run).
#include "bench/BenchRatio.h"
#include "platform/d3d9/SoftwareDirect3D9.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWidth = 792;
constexpr uint32_t kHeight = 566;

void BM_Present792x566(benchmark::State& state) {
    IDirect3D9* d3d = new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8}});
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = kWidth;
    params.BackBufferHeight = kHeight;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = 1;
    IDirect3DDevice9* device = nullptr;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device) != D3D_OK) {
        state.SkipWithError("no device");
        d3d->Release();
        return;
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404080, 1.0f, 0);
    for (auto _ : state) benchmark::DoNotOptimize(device->Present(nullptr, nullptr, nullptr, nullptr));
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
    device->Release();
    d3d->Release();
}
BENCHMARK(BM_Present792x566);

void BM_Memcpy792x566(benchmark::State& state) {
    std::vector<uint8_t> from(size_t(kWidth) * kHeight * 4, 0x40), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
BENCHMARK(BM_Memcpy792x566);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_Present792x566", "BM_Memcpy792x566"}});
}
