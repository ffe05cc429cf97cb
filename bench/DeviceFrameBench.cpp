// An empty frame of a graphics device in the program's 792 x 566 window size: the three
// announced stages, a clear of the back buffer from the scene stage and the present,
// against memset plus memcpy of the frame's bytes in the same run (what clearing and
// showing a frame must at least touch). Also the cost of one device creation with and
// without the texture-memory probe on the stand-in's 256 MB.
#include "bench/BenchRatio.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRConnectionRegistry.h"
#include "framework/com/KRFrameWork.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/device/KRGraphic4DeviceDX.h"
#include "graphics/device/KRGraphic4DeviceFrame.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/input/KRGraphic4DeviceWindowEvents.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/tests/QuietSystem.h"
#include "graphics/tests/ScriptedDirect3D.h"

#include <cstring>
#include <vector>

namespace {

using namespace nKRGraphic4;

constexpr uint32_t kWidth = 792;
constexpr uint32_t kHeight = 566;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;
constexpr uint32_t kClearColor = 0xFF202020;

// A graphics system whose Direct3D is the stand-in with a desktop of the window's size,
// so a windowed device without a window takes that size.
class BenchSystem final : public QuietSystem {
public:
    BenchSystem() : mD3D(new testing::ScriptedDirect3D({{kWidth, kHeight, 60, D3DFMT_X8R8G8B8}})) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cISystem::kIID) return KRAnswerInterface<cISystem>(this, out);
        return QuietSystem::QueryInterface(iid, out);
    }
    IDirect3D9* GetDirect3D(int32_t type) override { return type == kDirect3DHAL ? mD3D : nullptr; }
    bool HasDirect3D(int32_t type) override { return type == kDirect3DHAL; }

private:
    ~BenchSystem() override { mD3D->Release(); }
    IDirect3D9* mD3D;
};

// Clears the back buffer inside the scene, as the program's drawing does first.
class ClearingListener final : public cKRConnectable {
public:
    explicit ClearingListener(cIDevice* device) : mDevice(device) {}
    void HandleMessage(uint32_t id, uintptr_t word, void* data, cIKRConnectable* source) override {
        cKRConnectable::HandleMessage(id, word, data, source);
        if (id == kDeviceRenderSceneEventID && static_cast<const sRenderSceneEventRecord*>(data)->stage == kInScene)
            mDevice->Clear(kClearTarget, kClearColor, 1.0f, 0);
    }

private:
    cIDevice* mDevice;
};

// The process's framework with the connection table, the bench system and the library's
// classes; lives for the process.
void StartFramework() {
    static const bool started = [] {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->AddSystemService(new cKRConnectionRegistry);
        framework->AddSystemService(new BenchSystem);
        KRGetCOMDirector()->AddDirector(GetKRGraphic4DXCOMDirector());
        return true;
    }();
    (void)started;
}

cKRAutoRef<cIDevice> MakeDevice(bool probe) {
    StartFramework();
    cKRAutoRef<cIDevice> device;
    cKRAutoRef<cIDeviceSetup> setup;
    if (!KRCreateInstance(kDeviceCLSID, device.Receive()) ||
        !device->QueryInterface(cIDeviceSetup::kIID, setup.ReceiveVoid()) || !setup->Initialize(0))
        return {};
    device->GetCaps()->GetOptions()->SetBool("disableTexMemEstimateAdjustment", !probe);
    if (!device->ApplySettings(sDisplaySettings{})) return {};
    return device;
}

void BM_DeviceEmptyFrame(benchmark::State& state) {
    cKRAutoRef<cIDevice> device = MakeDevice(false);
    if (!device || device->GetRenderTarget(0)->GetWidth() != kWidth) {
        state.SkipWithError("no device in the window size");
        return;
    }
    cKRAutoRef<ClearingListener> listener = new ClearingListener(device);
    device->Connect(kDeviceRenderSceneEventID, listener, kDeviceRenderSceneEventID);
    sCanvasEventRecord paint;
    paint.kind = kCanvasPaint;
    for (auto _ : state) {
        device->HandleMessage(kMsgCanvasEvent, 0, &paint, nullptr);
        benchmark::ClobberMemory();
    }
    device->Disconnect(kDeviceRenderSceneEventID, listener, kDeviceRenderSceneEventID);
    device->ReleaseDeviceResources();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_DeviceEmptyFrame);

void BM_MemsetMemcpyFrame(benchmark::State& state) {
    std::vector<uint8_t> back(kFrameBytes), front(kFrameBytes);
    for (auto _ : state) {
        std::memset(back.data(), 0x20, kFrameBytes);
        std::memcpy(front.data(), back.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_MemsetMemcpyFrame);

// One creation and release; the probe fills the stand-in's 256 MB of video memory.
void CreateAndRelease(benchmark::State& state, bool probe) {
    for (auto _ : state) {
        cKRAutoRef<cIDevice> device = MakeDevice(probe);
        if (!device) {
            state.SkipWithError("no device");
            break;
        }
        device->ReleaseDeviceResources();
    }
}
void BM_DeviceCreationWithoutProbe(benchmark::State& state) { CreateAndRelease(state, false); }
void BM_DeviceCreationWithProbe(benchmark::State& state) { CreateAndRelease(state, true); }
BENCHMARK(BM_DeviceCreationWithoutProbe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceCreationWithProbe)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_DeviceEmptyFrame", "BM_MemsetMemcpyFrame"},
                                      {"BM_DeviceCreationWithProbe/iterations:3", "BM_DeviceCreationWithoutProbe"}});
}
