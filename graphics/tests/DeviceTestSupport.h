#pragma once
// A graphics device made by class id in a fresh framework with the device window (headless
// unless a test starts it on an X server), a graphics system that answers the scripted
// Direct3D object, and a listener on the device's events.
#include "DeviceWindowTestSupport.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/device/KRGraphic4DeviceDX.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/tests/QuietSystem.h"
#include "graphics/tests/ScriptedDirect3D.h"

#include <functional>
#include <utility>
#include <vector>

namespace devicetest {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// A graphics system whose hardware Direct3D object is the scripted one. It answers no
// device as current unless a test names one: the 2D drawer and the graphics application
// service work only on the current device.
class ScriptedSystem final : public QuietSystem {
public:
    explicit ScriptedSystem(IDirect3D9* d3d) : mD3D(d3d) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cISystem::kIID) return KRAnswerInterface<cISystem>(this, out);
        return QuietSystem::QueryInterface(iid, out);
    }
    IDirect3D9* GetDirect3D(int32_t type) override { return type == kDirect3DHAL ? mD3D : nullptr; }
    bool HasDirect3D(int32_t type) override { return type == kDirect3DHAL; }
    int32_t GetCurrentDeviceIndex() override { return current ? 0 : -1; }
    int32_t GetDeviceCount() override { return current ? 1 : 0; }
    cIDevice* GetDevice(int32_t index) override { return index == 0 ? current : nullptr; }

    cIDevice* current = nullptr;  // no reference held

private:
    IDirect3D9* mD3D;
};

// Notes the device's events in order: DeviceEvent codes and render-scene stages.
class DeviceListener : public cKRConnectable {
public:
    struct Seen {
        uint32_t id;
        int32_t value;
        bool operator==(const Seen&) const = default;
    };
    void HandleMessage(uint32_t id, uintptr_t word, void* data, cIKRConnectable* source) override {
        cKRConnectable::HandleMessage(id, word, data, source);
        if (id != kDeviceEventID && id != kDeviceRenderSceneEventID) return;
        const int32_t value = static_cast<const sDeviceEventRecord*>(data)->code;
        seen.push_back({id, value});
        if (id == kDeviceRenderSceneEventID && onStage) onStage(value);
    }
    std::vector<int32_t> Codes() const {
        std::vector<int32_t> codes;
        for (const Seen& s : seen)
            if (s.id == kDeviceEventID) codes.push_back(s.value);
        return codes;
    }
    std::vector<int32_t> Stages() const {
        std::vector<int32_t> stages;
        for (const Seen& s : seen)
            if (s.id == kDeviceRenderSceneEventID) stages.push_back(s.value);
        return stages;
    }
    std::vector<Seen> seen;
    std::function<void(int32_t)> onStage;
};

inline D3DDISPLAYMODE Mode(uint32_t width, uint32_t height, uint32_t refresh, D3DFORMAT format = D3DFMT_X8R8G8B8) {
    return {width, height, refresh, format};
}

class DeviceFixture : public devicewindowtest::DeviceWindowFixture {
protected:
    void SetUp() override {
        DeviceWindowFixture::SetUp();
        RestartWindow();
        if (HasFatalFailure()) return;
        static const bool linked = [] {
            KRGetCOMDirector()->AddDirector(GetKRGraphic4DXCOMDirector());
            return true;
        }();
        (void)linked;
        d3d = new ScriptedDirect3D({Mode(1024, 768, 60), Mode(1024, 768, 75), Mode(1024, 768, 100),
                                    Mode(1280, 1024, 60), Mode(800, 600, 60), Mode(1024, 768, 60, D3DFMT_R5G6B5)});
        system = new ScriptedSystem(d3d);
        ASSERT_TRUE(mFrameWork->AddSystemService(system));
        window->SetClientSize(kWidth, kHeight);
        ASSERT_TRUE(KRCreateInstance(kDeviceCLSID, device.Receive()));
        ASSERT_TRUE(device->QueryInterface(cIDeviceSetup::kIID, setup.ReceiveVoid()));
        ASSERT_TRUE(setup->Initialize(0));
        // The texture-memory probe fills the stand-in's whole budget; its own test turns it on.
        device->GetCaps()->GetOptions()->SetBool("disableTexMemEstimateAdjustment", true);
        events = new DeviceListener;
        device->Connect(kDeviceEventID, events, kDeviceEventID);
        device->Connect(kDeviceRenderSceneEventID, events, kDeviceRenderSceneEventID);
    }
    void TearDown() override {
        if (device) device->ReleaseDeviceResources();
        setup.Reset();
        device.Reset();
        events.Reset();
        system.Reset();
        DeviceWindowFixture::TearDown();
        if (d3d) d3d->Release();
    }

    // Tests that show the window for real start it again here, before the device exists.
    virtual void RestartWindow() {}
    cDevice* Concrete() { return static_cast<cDevice*>(device.Get()); }
    void Canvas(int32_t kind) {
        sCanvasEventRecord record;
        record.kind = kind;
        device->HandleMessage(kMsgCanvasEvent, 0, &record, nullptr);
    }
    Direct3DScript& Script() { return d3d->script; }

    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    ScriptedDirect3D* d3d = nullptr;
    cKRAutoRef<ScriptedSystem> system;
    cKRAutoRef<cIDevice> device;
    cKRAutoRef<cIDeviceSetup> setup;
    cKRAutoRef<DeviceListener> events;
};

}  // namespace devicetest
