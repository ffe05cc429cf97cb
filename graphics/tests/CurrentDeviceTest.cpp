/*
 * Checks the functions that find, switch and reconfigure the current graphics device, with a
 * scripted system and scripted devices in place of real ones. The fixture registers the system as
 * a framework service, so the functions under test reach it by lookup. A test then sets the
 * current index, scripts what the two devices answer and reads back what they recorded. An
 * accepted switch leaves the new settings on the target, while a refused one must bring back the
 * old index and settings. Cached service pointers outlive a single test, so they are reset on both
 * sides of it.
 */
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/device/KRGraphic4System.h"
#include "graphics/tests/FakeDevice.h"

#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/tests/QuietConnectable.h"
#include "graphics/tests/QuietDeviceWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// A graphics system over fake devices: which is current, and every change of it.
class FakeSystem final : public cKRSystemService, public QuietConnectable<cISystemDX> {
public:
    FakeSystem() : cKRSystemService(kSystemServiceID, kSystemServicePriority) {}

    // The graphics interface ids are answered here and the rest go to the service base, so one
    // object serves both the framework and the graphics layer.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cISystem::kIID) return KRAnswerInterface<cISystem>(this, out);
        if (iid == cISystemDX::kIID) return KRAnswerInterface<cISystemDX>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    // The count lives in the service base alone, so a reference taken through one interface can be
    // released through another.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // The change is logged as well as made. A switch that was undone shows as {1, 0}, while one
    // that was never tried leaves the log empty.
    void SetCurrentDeviceIndex(int32_t index) override {
        current = index;
        indexChanges.push_back(index);
    }
    cIPixelFormatRegistry* GetPixelFormatRegistry() override { return nKRGraphic4::GetPixelFormatRegistry(); }
    cIVertexFormatRegistry* GetVertexFormatRegistry() override { return nullptr; }
    cIVertexDeclarationTable* GetVertexDeclarationTable() override { return nullptr; }
    cIShaderProgramsManager* GetShaderProgramsManager() override { return nullptr; }
    cISurfaceConverter* GetSurfaceConverter() override { return nullptr; }
    int32_t GetCurrentDeviceIndex() override { return current; }
    int32_t FindDeviceForWindow() override { return windowDevice; }
    int32_t GetDeviceCount() override { return int32_t(devices.size()); }
    // The index must lie between 0 and GetDeviceCount() - 1. It is used as a subscript as it
    // stands, so callers have to rule out -1 first.
    cIDevice* GetDevice(int32_t index) override { return devices[size_t(index)]; }
    IDirect3D9* GetDirect3D(int32_t) override { return nullptr; }
    bool HasDirect3D(int32_t) override { return false; }
    cIVertexDeclarationTable* GetVertexDeclarationTableDX() override { return nullptr; }
    const uint32_t* GetAlphaRampPalette() override { return nullptr; }
    IDirect3DDevice9* GetNullDevice() override { return nullptr; }
    const char* GetErrorString(HRESULT result) override { return KRD3DResultName(result); }
    HRESULT CreateMeshFVF(uint32_t, uint32_t, uint32_t, uint32_t, IDirect3DDevice9*, ID3DXMesh**) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT OptimizeFaces(const void*, uint32_t, uint32_t, bool, uint32_t*) override { return D3DERR_INVALIDCALL; }
    HRESULT OptimizeVertices(const void*, uint32_t, uint32_t, bool, uint32_t*) override { return D3DERR_INVALIDCALL; }

    // These references keep the devices alive, which is what lets the fixture hold plain pointers
    // to them.
    std::vector<cKRAutoRef<cIDevice>> devices;
    // -1 means that no device is current.
    int32_t current = -1;
    // The scripted answer of FindDeviceForWindow. It does not follow the current index, so a test
    // can have the window on one device's monitor while another device is current.
    int32_t windowDevice = 0;
    std::vector<int32_t> indexChanges;

private:
    ~FakeSystem() override = default;
};

// A device window that records where it was centred.
class FakeWindow final : public cKRSystemService, public QuietDeviceWindow {
public:
    FakeWindow() : cKRSystemService(kDeviceWindowServiceID, 1500002) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIDeviceWindow::kIID) return KRAnswerInterface<cIDeviceWindow>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    void CenterOnMonitor(cIDisplayDeviceInfo*) override { ++centred; }

    // Counts the calls only; the monitor passed in is not kept.
    int centred = 0;

private:
    ~FakeWindow() override = default;
};

cIPixelFormat* Format(uint32_t code) { return GetPixelFormatRegistry()->GetPixelFormat(code); }

class CurrentDeviceTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // A pointer cached by an earlier test would lead the functions to that test's system, so
        // the cache is emptied before the new system is registered.
        KRResetCachedServices();
        system = new FakeSystem;
        ASSERT_TRUE(KRGetFrameWork()->AddSystemService(system));
        for (int i = 0; i < 2; ++i) {
            devices[i] = new FakeDevice;
            system->devices.push_back(devices[i]);
            // These bits differ from the 0x20 that Switch asks for, so restored settings can be
            // told from new ones.
            devices[i]->settings.modeFlags = 0x41;
        }
    }
    void TearDown() override {
        // The cache is emptied while the framework still exists, so that nothing keeps pointing at
        // services about to go.
        KRResetCachedServices();
        FrameWorkFixture::TearDown();
    }
    // SetCurrentDevice with an 800 x 600 mode and flags 0x20.
    bool Switch(int32_t index) {
        // The null is the back buffer format and the 2 is the back buffer count.
        return SetCurrentDevice(index, {800, 600, 1.0f, 60, Format(D3DFMT_X8R8G8B8)}, nullptr,
                                Format(D3DFMT_D24S8), 2, 0, 0, 0x20);
    }

    FakeSystem* system = nullptr;
    FakeDevice* devices[2] = {};
};

TEST_F(CurrentDeviceTest, WithoutACurrentDeviceNothingIsFoundOrChanged) {
    EXPECT_EQ(GetCurrentDevice(), nullptr);
    EXPECT_EQ(GetCurrentAdapter(), nullptr);
    // -1 asks for the current device, and here there is none to resolve it to.
    EXPECT_FALSE(Switch(-1));
    EXPECT_FALSE(ChangeDeviceModeFlags(1, true));
    EXPECT_TRUE(system->indexChanges.empty());
}

TEST_F(CurrentDeviceTest, AnIndexAtTheDeviceCountIsRefusedBeforeAnythingChanges) {
    system->current = 0;
    EXPECT_EQ(GetCurrentDevice(), devices[0]);
    EXPECT_EQ(GetCurrentAdapter(), devices[0]->caps);
    // 2 equals the device count, so it is the first index past the end. -2 lies below -1, the one
    // negative value with a meaning.
    for (int32_t index : {2, -2}) EXPECT_FALSE(Switch(index)) << index;
    EXPECT_TRUE(system->indexChanges.empty());
    // The index has to be checked before the old device gives up its resources, or a refused call
    // would still strip it.
    EXPECT_EQ(devices[0]->releaseResourcesCount, 0);
    EXPECT_TRUE(devices[0]->applied.empty());
}

TEST_F(CurrentDeviceTest, SwitchingAppliesTheNewSettingsToTheTarget) {
    system->current = 0;
    ASSERT_TRUE(Switch(1));
    EXPECT_EQ(system->current, 1);
    // Moving away from device 0 makes it release its resources, once.
    EXPECT_EQ(devices[0]->releaseResourcesCount, 1);
    ASSERT_EQ(devices[1]->applied.size(), 1u);
    const sDisplaySettings& applied = devices[1]->applied[0];
    EXPECT_EQ(applied.mode.width, 800u);
    EXPECT_EQ(applied.mode.format, Format(D3DFMT_X8R8G8B8));
    // The null format is handed on as null and is not replaced by the display format.
    EXPECT_EQ(applied.backBufferFormat, nullptr);
    EXPECT_EQ(applied.depthStencilFormat, Format(D3DFMT_D24S8));
    EXPECT_EQ(applied.backBufferCount, 2u);
    // The flags are replaced, not merged: none of the target's earlier 0x41 remains.
    EXPECT_EQ(applied.modeFlags, 0x20u);
    // -1 is the current device: its resources stay.
    ASSERT_TRUE(SetCurrentDeviceDefaultMode(-1, nullptr, nullptr, 1, 0, 0, 0));
    EXPECT_TRUE(devices[1]->applied.back().IsDefaultMode());
    EXPECT_EQ(devices[1]->releaseResourcesCount, 0);
}

TEST_F(CurrentDeviceTest, TheWindowIsCentredForAnotherDevicesMonitorInTheDefaultMode) {
    auto* window = new FakeWindow;
    ASSERT_TRUE(KRGetFrameWork()->AddSystemService(window));
    system->current = 0;
    // The window stays reported on device 0's monitor for the whole test, so only the target
    // device and the mode vary.
    system->windowDevice = 0;
    ASSERT_TRUE(SetCurrentDeviceDefaultMode(0, nullptr, nullptr, 1, 0, 0, 0));
    EXPECT_EQ(window->centred, 0);  // already on this device's monitor
    ASSERT_TRUE(Switch(1));
    EXPECT_EQ(window->centred, 0);  // full screen
    // Both conditions hold only now: the target is not the window's device, and the mode is the
    // default one.
    ASSERT_TRUE(SetCurrentDeviceDefaultMode(1, nullptr, nullptr, 1, 0, 0, 0));
    EXPECT_EQ(window->centred, 1);
}

TEST_F(CurrentDeviceTest, ARefusedSwitchRestoresTheOldDeviceAndItsSettings) {
    system->current = 0;
    devices[0]->settings.mode = {1024, 768, 1.0f, 75, Format(D3DFMT_X8R8G8B8)};
    devices[1]->applyAnswers = {false};
    EXPECT_FALSE(Switch(1));
    // The index moves to 1 and then back to 0, so the refused switch ends where it began.
    EXPECT_EQ(system->indexChanges, (std::vector<int32_t>{1, 0}));
    // The target releases its resources too, as it is left again on the way back.
    EXPECT_EQ(devices[1]->releaseResourcesCount, 1);
    // The old device had already let its resources go, so it is given its own settings again: 1024
    // x 768 with flags 0x41.
    ASSERT_EQ(devices[0]->applied.size(), 1u);
    EXPECT_EQ(devices[0]->applied[0].mode, devices[0]->settings.mode);
    EXPECT_EQ(devices[0]->applied[0].modeFlags, 0x41u);
    EXPECT_EQ(devices[0]->markLostCount, 0);

    // The old device refuses its old settings too: it is marked lost, unless it had no
    // Direct3D device to lose.
    devices[1]->applyAnswers = {false};
    devices[0]->applyAnswers = {false};
    EXPECT_FALSE(Switch(1));
    EXPECT_EQ(devices[0]->markLostCount, 1);
    devices[0]->hasDevice = false;
    devices[1]->applyAnswers = {false};
    EXPECT_FALSE(Switch(1));
    // One entry comes from the first restore and one from the second, refused restore. Without a
    // Direct3D device the third switch adds none.
    EXPECT_EQ(devices[0]->applied.size(), 2u);  // not tried again
    EXPECT_EQ(devices[0]->markLostCount, 1);
}

TEST_F(CurrentDeviceTest, ModeFlagsChangeOnlyTheMaskAndRollBack) {
    system->current = 1;
    // The device starts with 0x41; clearing 0x40 leaves 0x01.
    ASSERT_TRUE(ChangeDeviceModeFlags(0x40, false));
    EXPECT_EQ(devices[1]->modeFlagRequests.back(), 0x01u);
    // Setting 0x22 on top of 0x01 gives 0x23, so the request builds on the flags accepted just
    // before.
    ASSERT_TRUE(ChangeDeviceModeFlags(0x22, true));
    EXPECT_EQ(devices[1]->modeFlagRequests.back(), 0x23u);

    // One scripted refusal is used up by the request for 0x00. The request that puts 0x23 back is
    // then accepted, so the device is not marked lost.
    devices[1]->modeFlagAnswers = {false};
    EXPECT_FALSE(ChangeDeviceModeFlags(0x23, false));
    EXPECT_EQ(devices[1]->modeFlagRequests, (std::vector<uint32_t>{0x01, 0x23, 0x00, 0x23}));
    EXPECT_EQ(devices[1]->markLostCount, 0);
    // Now 0x22 is refused and so is the return to 0x23. With neither state in force, the device is
    // marked lost.
    devices[1]->modeFlagAnswers = {false, false};
    EXPECT_FALSE(ChangeDeviceModeFlags(0x1, false));
    EXPECT_EQ(devices[1]->markLostCount, 1);
}

TEST_F(CurrentDeviceTest, TheBackBufferIsTheRenderTargetWhileTheDeviceIsUsable) {
    system->current = 0;
    FakeDevice* device = devices[0];
    device->caps->displayMode = {1024, 768, 1.25f, 60, Format(D3DFMT_X8R8G8B8)};
    // R5G6B5 takes 2 bytes a pixel, so a row of 64 pixels gives the pitch of 128 bytes passed
    // below.
    std::vector<uint8_t> pixels(64 * 32 * 2);
    cKRAutoRef<cISurface> target = new cMemorySurface(pixels.data(), Format(D3DFMT_R5G6B5), 64, 32, 128);
    // The target is set although the device is about to be unusable, so the first description
    // shows that it is ignored in that state.
    device->renderTarget = target;
    sBackBufferDesc desc{};
    device->usable = false;  // no Direct3D device yet
    EXPECT_EQ(GetBackBufferDesc(&desc), &desc);
    EXPECT_EQ(desc.width, 1024u);
    EXPECT_EQ(desc.format, Format(D3DFMT_X8R8G8B8));
    StandInDirect3D standIn;
    cKRAutoRef<cIDevice> usable = new FakeDevice(standIn.device);
    auto* usableDevice = static_cast<FakeDevice*>(usable.Get());
    usableDevice->caps->displayMode = device->caps->displayMode;
    usableDevice->renderTarget = target;
    // The system now answers index 0 with the usable device; the current index itself does not
    // change.
    system->devices[0] = usable;
    GetBackBufferDesc(&desc);
    EXPECT_EQ(desc.width, 64u);
    EXPECT_EQ(desc.height, 32u);
    // Size and format come from the 64 x 32 target, but the pixel aspect still comes from the
    // display mode.
    EXPECT_EQ(desc.pixelAspectRatio, 1.25f);
    EXPECT_EQ(desc.format, Format(D3DFMT_R5G6B5));
}

}  // namespace
