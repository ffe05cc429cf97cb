// The interface-like 792 x 566 frame of the 2D drawer (400 outlined rectangles through
// the solid brush, 2,000 small blended canvas rectangles) through the layer's software
// device over the stand-in, against the same frame on the stand-in device itself.
#include "bench/BenchDraw2DFrame.h"
#include "bench/BenchInterfaceFrame.h"
#include "bench/BenchRatio.h"
#include "buffers2d/TovBuffer.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "graphics/draw2d/KRGraphic4Draw2D.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/software/KRGraphic4SoftwareDirect3D9.h"
#include "graphics/draw2d/KRGraphic4SolidBrush.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/QuietSystem.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace nKRGraphic4;

using namespace benchframe;

// An index into the caps' limits table, not a number of constants. Drawer clears this one entry
// for the software device and leaves the other entries as the shared test table sets them.
constexpr int32_t kPixelConstantsLimit = 22;

// Lets the component system create the two dynamic buffer classes by class id. The drawer, brush
// and target picture need no entry here, because Drawer makes them through their own static New
// and Create functions.
class BenchClasses final : public cKRCOMDirector {
public:
    BenchClasses() : cKRCOMDirector(0x7e5d2d03) {
        AddClass(cDynamicVertexBuffer::kCLSID, &cDynamicVertexBuffer::Create);
        AddClass(cDynamicIndexBuffer::kCLSID, &cDynamicIndexBuffer::Create);
    }
};

// One framework whose one-device system answers whichever drawer's device is drawing.
OneDeviceSystem& TheSystem() {
    // Built on the first call and held by a pointer that is never deleted, so the framework
    // outlives all drawers and no static destructor runs against it. The framework is installed
    // before KRGetCOMDirector is called, since that call names no framework of its own.
    static OneDeviceSystem* const sSystem = [] {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(new BenchClasses);
        auto* system = new OneDeviceSystem;
        framework->AddSystemService(system);
        return system;
    }();
    return *sSystem;
}

// The drawer on a fake device over a Direct3D device, set up once for the process.
struct Drawer {
    // The order matters: the limits are filled in before cDeviceState is built from the caps, and
    // the system is given this device before the 2D drawer and brush are created. The references
    // taken here are kept until the process ends.
    explicit Drawer(IDirect3DDevice9* d3dDevice, bool software) : d3d(d3dDevice) {
        OneDeviceSystem& system = TheSystem();
        device = new testing::FakeDevice(d3d);
        device->AddRef();
        device->caps->limits = testing::kBothProcessingLimits;
        // The software device has no pixel shaders, so no pixel-shader constants.
        if (software) device->caps->limits[kPixelConstantsLimit] = 0;
        device->renderTargetSize = {uint32_t(kWidth), uint32_t(kHeight)};
        state = new cDeviceState(device, device->caps);
        state->AddRef();
        state->InitializeFromDevice(d3d);
        device->deviceState = state;
        // Building a second Drawer overwrites this, so after both exist the system answers with
        // the later one. DrawFrame therefore sets it again.
        system.device = device;
        draw2D = cDraw2D::New();
        brush = static_cast<cSolidBrush*>(static_cast<cISolidBrush*>(cSolidBrush::Create()));
        brush->AddRef();
        KRQueryInterface(cTovBuffer::Create(), &target);
        target->Init(kWidth, kHeight, kTovFormatA8R8G8B8, 32);
    }

    void DrawFrame() {
        // Both drawers share one system, so the device has to be switched before each frame;
        // otherwise one drawer's frame would be drawn while the system answers with the other's
        // device.
        TheSystem().device = device;
        // The fake device keeps a record of every draw for tests; here it would only grow.
        device->indexedDraws.clear();
        DrawInterfaceFrameThrough(d3d, draw2D, brush, target);
    }

    // Reads the finished frame row by row as 24-bit colours. The result is empty if the back
    // buffer can't be fetched or locked, so callers must compare sizes before they compare pixels.
    std::vector<uint32_t> BackBuffer() {
        std::vector<uint32_t> out;
        IDirect3DSurface9* back = nullptr;
        if (KRD3DFailed(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return out;
        D3DLOCKED_RECT locked{};
        if (KRD3DSucceeded(back->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    uint32_t pixel;
                    // Rows are stepped by the locked pitch, which may be larger than kWidth * 4:
                    // pixel x = 3, y = 2 lies at 2 * Pitch + 12.
                    std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                    // The top byte of an X8R8G8B8 pixel has no defined value, so it is dropped:
                    // 0xFF102030 and 0x00102030 both count as 0x102030.
                    out.push_back(pixel & 0xFFFFFF);
                }
            back->UnlockRect();
        }
        // GetBackBuffer hands out a reference, which is given back even when the lock failed.
        back->Release();
        return out;
    }

    IDirect3DDevice9* d3d;
    testing::FakeDevice* device = nullptr;
    cDeviceState* state = nullptr;
    cDraw2D* draw2D = nullptr;
    cSolidBrush* brush = nullptr;
    cITovBuffer* target = nullptr;
};

D3DPRESENT_PARAMETERS Parameters() {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = kWidth;
    p.BackBufferHeight = kHeight;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    // Direct3D 9 refuses LockRect on a back buffer made without this flag, and BackBuffer would
    // then return nothing.
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return p;
}

struct Devices {
    Devices() {
        standInD3D = new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8}});
        D3DPRESENT_PARAMETERS p = Parameters();
        standInD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &standInDevice);
        softwareD3D = CreateSoftwareDirect3D(D3D_SDK_VERSION, standInD3D);
        // Filled in afresh because CreateDevice may write to the parameters it is given.
        p = Parameters();
        softwareD3D->CreateDevice(0, D3DDEVTYPE_SW, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &softwareDevice);
        standIn = new Drawer(standInDevice, false);
        software = new Drawer(softwareDevice, true);
        // Both draw the same frame; say so once, beside the timings.
        standIn->DrawFrame();
        software->DrawFrame();
        const std::vector<uint32_t> a = standIn->BackBuffer(), b = software->BackBuffer();
        size_t differing = a.size() == b.size() ? 0 : a.size();
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) differing += a[i] != b[i];
        std::printf("frames compared: %zu of %zu pixels differ\n", differing, a.size());
    }
    IDirect3D9* standInD3D = nullptr;
    IDirect3DDevice9* standInDevice = nullptr;
    IDirect3D9* softwareD3D = nullptr;
    IDirect3DDevice9* softwareDevice = nullptr;
    Drawer* standIn = nullptr;
    Drawer* software = nullptr;
};

// Whichever benchmark runs first builds both devices and prints the comparison; later calls,
// including the library's repeated runs of one benchmark, reuse them.
Devices& TheDevices() {
    static Devices* const sDevices = new Devices;
    return *sDevices;
}

void BM_SoftwareDeviceFrame(benchmark::State& state) {
    // Fetched ahead of the loop, so that device set-up and the comparison frames stay out of the
    // timing.
    Drawer& d = *TheDevices().software;
    for (auto _ : state) d.DrawFrame();
    // An item is one rectangle of either kind: 400 + 2,000 = 2,400 for each frame.
    state.SetItemsProcessed(state.iterations() * (kFills + kQuads));
}
BENCHMARK(BM_SoftwareDeviceFrame)->Unit(benchmark::kMillisecond);

void BM_StandInDeviceFrame(benchmark::State& state) {
    Drawer& d = *TheDevices().standIn;
    for (auto _ : state) d.DrawFrame();
    state.SetItemsProcessed(state.iterations() * (kFills + kQuads));
}
BENCHMARK(BM_StandInDeviceFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The strings must repeat the function names given to BENCHMARK, so renaming a benchmark means
    // changing its name here too.
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_SoftwareDeviceFrame", "BM_StandInDeviceFrame"}});
}
