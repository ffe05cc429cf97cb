/*
 * Runs the system service, which holds the Direct3D objects and the device list, against a
 * simulated machine instead of real hardware. A test scripts a Machine and a DeviceScript, calls
 * Start(), and the system then reads adapters through MachineDirect3D and creates TestDevice
 * objects that look the system up again while they initialise. The fake window supplies the
 * monitor and broadcasts moves and display changes, while a listener records the events the system
 * sends out. The scripts are shared by pointer, so changing them after the start simulates a
 * change on the running machine. Scripting has to come before Start() where the start itself is
 * under test, and Shutdown() has to come before the fixture's references are dropped.
 */
#include "graphics/device/KRGraphic4SystemService.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRConnectionRegistry.h"
#include "framework/com/KRServiceRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/device/KRGraphic4DisplayDeviceInfo.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/device/KRGraphic4NullDevice.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "graphics/tests/QuietDeviceWindow.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/D3DXMesh.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/QuietConnectable.h"
#include "framework/log/BQDebugMessage.h"
#include "platform/Environment.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// SetUp gives this id both to the test module and to the cSystem constructor. The two must stay
// equal, or the system would not find the class that makes TestDevice objects.
constexpr uint32_t kTestDeviceCLSID = 0x7e58b0c1;

using namespace nKRGraphic4;
using nKRGraphic4::testing::FakeDeviceCaps;

// The adapter goes into Data1 and the generation into Data2, so adapter 1 is 0x5a000001 with Data2
// 0, and raising the generation to 1 changes its identity while its ordinal and the adapter count
// stay as they were.
GUID AdapterGuid(uint32_t adapter, uint32_t generation = 0) {
    GUID guid{};
    guid.Data1 = 0x5a000000u + adapter;
    guid.Data2 = uint16_t(generation);
    return guid;
}

// The machine the tests script: its adapters as Direct3D reports them.
struct Machine {
    uint32_t adapterCount = 2;
    // Ordinals whose hardware capabilities cannot be read. Such an adapter is still counted and
    // still has an identifier, so it exists but is unusable.
    std::set<uint32_t> halCapsFail;
    // When false, reference capabilities fail for every adapter while the hardware ones still
    // answer.
    bool referenceDevice = true;
    std::map<uint32_t, uintptr_t> monitors;  // adapter -> monitor; absent: none
    uint32_t generation = 0;                 // changes every adapter's identifier
    // Ordinals whose identifier query fails although GetAdapterCount still includes them.
    std::set<uint32_t> identifierFails;
    int created = 0;  // Direct3D objects made
};

// A Direct3D object over the scripted machine; it answers only what the system asks.
class MachineDirect3D final : public IDirect3D9 {
public:
    // Keeps the address of the fixture's Machine, not a copy. A test that edits the machine after
    // Start() therefore changes the answers of Direct3D objects that already exist, which the
    // display change tests depend on.
    explicit MachineDirect3D(Machine* machine) : mMachine(machine) {}
    // Refuses every interface and clears the result, so a caller that ignores the return value is
    // left with null.
    HRESULT QueryInterface(const GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    // The count is copied to a local because mRefCount no longer exists once the object has
    // deleted itself.
    uint32_t Release() override {
        const uint32_t count = --mRefCount;
        if (count == 0) delete this;
        return count;
    }
    uint32_t GetAdapterCount() override { return mMachine->adapterCount; }
    // Fails for an ordinal past the end or one scripted to fail, and in that case leaves the
    // output untouched. On success the identifier is the one field filled in; the rest is zero.
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9* out) override {
        if (adapter >= mMachine->adapterCount || mMachine->identifierFails.count(adapter)) return D3DERR_INVALIDCALL;
        *out = {};
        out->DeviceIdentifier = AdapterGuid(adapter, mMachine->generation);
        return D3D_OK;
    }
    // With no modes here and the mode and format queries below refusing, the device list in these
    // tests rests on adapter count, capabilities, identifiers and monitors alone.
    uint32_t GetAdapterModeCount(uint32_t, D3DFORMAT) override { return 0; }
    HRESULT EnumAdapterModes(uint32_t, D3DFORMAT, uint32_t, D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetAdapterDisplayMode(uint32_t, D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
    HRESULT CheckDeviceType(uint32_t, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, int32_t) override {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(uint32_t, D3DDEVTYPE, D3DFORMAT, uint32_t, D3DRESOURCETYPE, D3DFORMAT) override {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(uint32_t, D3DDEVTYPE, D3DFORMAT, int32_t, D3DMULTISAMPLE_TYPE,
                                       uint32_t*) override {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(uint32_t, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormatConversion(uint32_t, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override {
        return D3DERR_NOTAVAILABLE;
    }
    // The range check comes first, then the scripted failure for the requested device type; a type
    // other than reference or hardware succeeds for an existing adapter. The structure is returned
    // zeroed, DeviceType included, so a nonzero DeviceType seen by a test was put there by another
    // object.
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* out) override {
        if (adapter >= mMachine->adapterCount) return D3DERR_INVALIDCALL;
        if (type == D3DDEVTYPE_REF && !mMachine->referenceDevice) return D3DERR_NOTAVAILABLE;
        if (type == D3DDEVTYPE_HAL && mMachine->halCapsFail.count(adapter)) return D3DERR_NOTAVAILABLE;
        *out = {};
        return D3D_OK;
    }
    // The handles are made-up numbers such as 0x11, carried in a pointer and compared, never
    // dereferenced here. An adapter without an entry gives null, meaning no monitor.
    void* GetAdapterMonitor(uint32_t adapter) override {
        auto found = mMachine->monitors.find(adapter);
        return found == mMachine->monitors.end() ? nullptr : reinterpret_cast<void*>(found->second);
    }
    // No real device can come from this object; TestDevice does not ask for one and answers
    // GetD3DDevice with null.
    HRESULT CreateDevice(uint32_t, D3DDEVTYPE, void*, uint32_t, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
        return D3DERR_INVALIDCALL;
    }

private:
    // Private, so the object can be destroyed through Release() and not by a stray delete or as a
    // local variable.
    ~MachineDirect3D() override = default;
    Machine* mMachine;
    // Starts at one: whoever receives the new object from the factory in SetUp owns that reference
    // and has to release it.
    uint32_t mRefCount = 1;
};

// What the test devices do when they are made and initialised, and every device made.
class TestDevice;
struct DeviceScript {
    // Makes TestDevice::Create return null, which stands for a program that does not contain the
    // device class.
    bool refuseCreation = false;
    // Ordinals whose Initialize returns false, against those in initThrows, where it throws. An
    // ordinal in both sets throws, because that set is checked first.
    std::set<uint32_t> initFails;
    std::set<uint32_t> initThrows;
    // Devices now alive, as plain pointers without references. Create adds an entry and the last
    // Release removes it, so a leftover entry at TearDown is a leaked device.
    std::vector<TestDevice*> made;
};
// Create is a static function without arguments, so it reaches the running fixture's script
// through this pointer. SetUp sets it, and TearDown clears it after the devices are gone.
DeviceScript* gScript = nullptr;

// A device as the system sees it: it reads its monitor and identity from the system's
// Direct3D object when it is initialised, as the graphics device does, and records what
// the system asks of it.
class TestDevice final : public QuietConnectable<cIDevice>, public cIDeviceSetup {
public:
    // Returns the object with a reference count of zero; the first reference is the caller's to
    // take. The conversion goes through cIDevice, the same base that QueryInterface uses for
    // cIKRUnknown, so both ways give the same address.
    static cIKRUnknown* Create() {
        if (!gScript || gScript->refuseCreation) return nullptr;
        TestDevice* device = new TestDevice;
        gScript->made.push_back(device);
        return static_cast<cIDevice*>(device);
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        switch (iid) {
            case cIKRUnknown::kIID:
            case cIDevice::kIID: return KRAnswerInterface<cIDevice>(this, out);
            case cIDeviceSetup::kIID: return KRAnswerInterface<cIDeviceSetup>(this, out);
            // Writes the identity pointer without adding a reference, so a caller must not release
            // it.
            case cIKRConnectable::kIdentityIID: *out = static_cast<cIKRConnectable*>(this); return true;
            default: return false;
        }
    }
    uint32_t AddRef() override { return ++refCount; }
    uint32_t Release() override {
        const uint32_t count = --refCount;
        if (count == 0) {
            // The entry has to go before the delete, so that the list never holds a pointer to a
            // destroyed device.
            if (gScript) std::erase(gScript->made, this);
            delete this;
        }
        return count;
    }

    // Stores the ordinal first, then follows the script, then looks up the running system. It
    // returns false without a system or a hardware Direct3D object, so the system must be
    // registered as a service and have that object ready before it initialises its devices.
    bool Initialize(uint32_t adapter) override {
        ordinal = adapter;
        // The exception leaves through the system's own call, so the system has to catch it and go
        // on to the next adapter for the start to succeed.
        if (gScript->initThrows.count(adapter)) throw nBQGraphic4::cD3DException(D3DERR_DRIVERINTERNALERROR);
        if (gScript->initFails.count(adapter)) return false;
        cKRServiceRef<cISystemDX> system(kSystemServiceID);
        IDirect3D9* d3d = system ? system->GetDirect3D(kDirect3DHAL) : nullptr;
        if (!d3d) return false;
        // Made with no reference; the query adds the one the device holds.
        cDisplayDeviceInfo::Create()->QueryInterface(cIDisplayDeviceInfo::kIID, info.ReceiveVoid());
        // Takes the monitor as it is at this moment. If the machine's monitors change later, the
        // system has to write the new value into this info object.
        info->SetMonitor(reinterpret_cast<uintptr_t>(d3d->GetAdapterMonitor(adapter)));
        // The result is ignored on purpose of the flow: a failing query leaves the identifier as
        // it was and the device still initialises, which is why an adapter without identity keeps
        // its place in the list.
        d3d->GetAdapterIdentifier(adapter, 0, &caps->identifier);
        return true;
    }
    uint32_t GetAdapterOrdinal() override { return ordinal; }
    // Unlike MarkLost below, this also sets the lost flag. IsMarkedLost then answers true until a
    // test clears the field by hand.
    void StoreSettingsAndMarkLost(const sDisplaySettings& stored) override {
        settings = stored;
        ++storedAndLost;
        lost = true;
    }
    bool IsBusy() override { return busy; }
    bool IsMarkedLost() override { return lost; }

    cIDeviceCaps* GetCaps() override { return caps; }
    cIResourceRegistry* GetResourceRegistry() override { return nullptr; }
    cIDeviceState* GetDeviceState() override { return nullptr; }
    bool SetModeFlags(uint32_t) override { return true; }
    // Records the request and gives the scripted answer without copying it to settings, so tests
    // look for carried-over settings in applied.
    bool ApplySettings(const sDisplaySettings& requested) override {
        applied.push_back(requested);
        return applyAnswer;
    }
    // Counts the call and leaves the lost flag alone, so a refused move can be told apart from a
    // stored and lost device.
    void MarkLost() override { ++markLostCount; }
    void ReleaseDeviceResources() override { ++releaseCount; }
    void ProcessVertices(uint32_t, uint32_t, uint32_t, cIBuffer*, cIVertexDeclaration*) override {}
    void Clear(uint32_t, uint32_t, float, uint32_t) override {}
    void ClearTargets(const cRenderTargetsState&, const sSurfaceRect&, uint32_t, uint32_t, float, uint32_t) override {}
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT DrawPrimitive(uint32_t, uint32_t, uint32_t) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitive(uint32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
        return D3D_OK;
    }
    // Returns the public field, so a test can plant a size in one device and look for it in
    // another after a move or a rebuild.
    void GetDisplaySettings(sDisplaySettings* out) override { *out = settings; }
    // One field drives both HasDevice and IsUsable; clearing it simulates a device object with no
    // live Direct3D device behind it.
    bool HasDevice() override { return hasDevice; }
    bool IsUsable() override { return hasDevice; }
    bool IsInScene() override { return false; }
    bool IsFullScreen() override { return fullScreen; }
    uint32_t GetBackBufferCount() override { return 1; }
    cISurface* GetRenderTarget(uint32_t) override { return nullptr; }
    cISurface* GetDepthStencilSurface() override { return nullptr; }
    sRenderTargetSize GetRenderTargetSize() override { return {0, 0}; }
    cIDisplayDeviceInfo* GetDisplayDeviceInfo() override { return info; }
    void WriteInfo(cIKROStream*) override {}
    cIDeviceCaps* GetCapsDX() override { return caps; }
    void Flush(uint32_t) override {}
    cIDisplayDeviceInfo* GetDisplayDeviceInfoDX() override { return info; }
    IDirect3DDevice9* GetD3DDevice() override { return nullptr; }

    // Matches no adapter, so a device that was never initialised is easy to spot in a failing
    // comparison.
    uint32_t ordinal = 0xFFFFFFFF;
    // Typed pointer for the tests, kept alive by capsRef on the next line. Members are initialised
    // in the order of declaration, so caps must stay first.
    FakeDeviceCaps* caps = new FakeDeviceCaps;
    cKRAutoRef<cIDeviceCaps> capsRef{caps};
    // Empty until Initialize gets past its checks, so GetDisplayDeviceInfo gives null for a device
    // that failed.
    cKRAutoRef<cIDisplayDeviceInfo> info;
    sDisplaySettings settings;
    bool hasDevice = true;
    bool fullScreen = false;
    bool busy = false;
    bool lost = false;
    bool applyAnswer = true;
    std::vector<sDisplaySettings> applied;
    int storedAndLost = 0;
    int markLostCount = 0;
    int releaseCount = 0;
    // Zero matches Create, which hands out the object without a reference.
    uint32_t refCount = 0;

private:
    ~TestDevice() override = default;
};

// The device window as far as the system uses it: its monitor, full screen, input
// suspension, and its events (a real event source).
class TestWindow final : public cObjectBase, public QuietDeviceWindow {
public:
    // The event id leads to the connectable base and the service id to the separate service
    // member; ids not listed here go on to cObjectBase.
    bool QueryInterface(uint32_t iid, void** out) override {
        switch (iid) {
            case kDeviceWindowEventsIID: return KRAnswerInterface<cIKRConnectable>(this, out);
            case cIDeviceWindow::kIID: return KRAnswerInterface<cIDeviceWindow>(this, out);
            case cIKRSystemService::kIID: return KRAnswerInterface<cIKRSystemService>(&service, out);
            default: return cObjectBase::QueryInterface(iid, out);
        }
    }
    // Both counting methods forward to cObjectBase, so references taken through either base share
    // one count.
    uint32_t AddRef() override { return cObjectBase::AddRef(); }
    uint32_t Release() override { return cObjectBase::Release(); }
    bool Init() { return true; }
    bool Shutdown() { return true; }

    void SetFullScreen(bool on) override { fullScreen = on; }
    // Keeps every call in order, so a test can check how often input was suspended as well as the
    // last state.
    void SetInputSuspended(bool suspended) override { inputSuspensions.push_back(suspended); }
    bool IsFullScreen() override { return fullScreen; }
    uintptr_t GetMonitor() override { return monitor; }

    // Without an argument this is a finished move; adding kSizeMoveInside marks one still under
    // way. The record lives on the stack, so a receiver may use it during the broadcast but not
    // keep its address.
    void Moved(uint32_t flags = kSizeMoveMoved) {
        sCanvasSizeMoveRecord record;
        record.flags = flags;
        BroadcastMessage(kMsgCanvasSizeMoveEvent, 0, &record);
    }
    void Canvas(int32_t kind) {
        sCanvasEventRecord record;
        record.kind = kind;
        BroadcastMessage(kMsgCanvasEvent, 0, &record);
    }

    cKRServicePart<TestWindow> service{this, kDeviceWindowServiceID, 1500002};
    // Compared with the values in Machine::monitors; zero means the window is on no monitor.
    uintptr_t monitor = 0;
    bool fullScreen = false;
    std::vector<bool> inputSuspensions;

private:
    ~TestWindow() override = default;
};

// Listens to the system's events.
class SystemListener final : public cKRConnectable {
public:
    void HandleMessage(uint32_t id, uintptr_t word, void* data, cIKRConnectable* source) override {
        cKRConnectable::HandleMessage(id, word, data, source);
        // The base class has already handled this message. Without the return, connection notices
        // would be counted as events of the system.
        if (id == kKRMsgConnectionChanged) return;
        seen.push_back(id);
        // Kept for comparing addresses; the record it points to may be gone by the time a test
        // looks.
        lastData = data;
    }
    size_t Count(uint32_t id) const { return size_t(std::count(seen.begin(), seen.end(), id)); }
    std::vector<uint32_t> seen;
    void* lastData = nullptr;
};

// A started framework with a connection table, a component system whose test module
// makes the test devices under the device class, a device window and the system over
// the scripted machine (added, not yet started).
class SystemServiceTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // Has to be set before the system can create a device, since Create returns null without a
        // script.
        gScript = &script;
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // Its own class id: the layer's director, linked by other tests of this process,
        // registers the real device under kDeviceCLSID.
        static cKRCOMDirector module(0x7e58b001);
        // The module is static and outlives a single test, while Create finds the current test's
        // script through gScript.
        module.AddClass(kTestDeviceCLSID, &TestDevice::Create);
        LinkDirectors({&module});
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRConnectionRegistry));
        window = new TestWindow;
        ASSERT_TRUE(mFrameWork->AddSystemService(&window->service));
        // The system calls this whenever it needs a Direct3D object. It reads noDirect3D at the
        // time of the call, so a test can still set that after SetUp. Each object comes with one
        // reference for the system, and a version other than D3D_SDK_VERSION gets null.
        system = new cSystem([this](uint32_t version) -> IDirect3D9* {
            if (version != D3D_SDK_VERSION || noDirect3D) return nullptr;
            ++machine.created;
            return new MachineDirect3D(&machine);
        }, kTestDeviceCLSID);
        ASSERT_TRUE(system->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()));
        ASSERT_TRUE(mFrameWork->AddSystemService(service));
        listener = new SystemListener;
        // Each event is connected under its own id, so the listener can be asked for it by that
        // id. Connecting before Start() lets it hear the first DevicesChanged.
        for (uint32_t id : {kCurrentDeviceEventID, kCurrentDeviceRenderSceneEventID, kDevicesChangedEventID})
            system->Connect(id, listener, id);
    }
    void TearDown() override {
        // SetUp can stop early at a failed assertion, hence the check for null. Tests that have
        // already shut the system down come through here a second time.
        if (service) service->Shutdown();
        listener.Reset();
        service.Reset();
        system.Reset();
        window.Reset();
        // The references above are dropped while the framework still exists. The leak check comes
        // after this, when nothing should hold a device any more, and gScript is cleared last
        // because a dying device removes itself through it.
        FrameWorkFixture::TearDown();
        EXPECT_TRUE(script.made.empty()) << "a device outlived the system";
        gScript = nullptr;
    }

    bool Start() { return service->Init(); }
    // The cast holds because the system is built with the class id that makes TestDevice objects.
    // The pointer carries no reference, so it is good only while the system keeps the device.
    TestDevice* Device(int32_t index) { return static_cast<TestDevice*>(system->GetDevice(index)); }
    // Lists adapter ordinals by device index. The two differ once an adapter is skipped: with
    // adapter 0 unusable, index 0 holds ordinal 1 and the result is {1}.
    std::vector<uint32_t> Ordinals() {
        std::vector<uint32_t> ordinals;
        for (int32_t i = 0; i < system->GetDeviceCount(); ++i) ordinals.push_back(Device(i)->ordinal);
        return ordinals;
    }

    // Declared before the references below and so destroyed after them. The Direct3D objects and
    // the factory point into this and the next two members.
    Machine machine;
    DeviceScript script;
    bool noDirect3D = false;
    cKRAutoRef<TestWindow> window;
    cKRAutoRef<cSystem> system;
    cKRAutoRef<cIKRSystemService> service;
    cKRAutoRef<SystemListener> listener;
};

TEST_F(SystemServiceTest, EightAdaptersGiveSixDevicesInAdapterOrder) {
    machine.adapterCount = 8;
    ASSERT_TRUE(Start());
    EXPECT_EQ(system->GetDeviceCount(), 6);
    // The list stops at six, so adapters 6 and 7 get no device.
    EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(system->GetCurrentDeviceIndex(), 0);
    // The whole start sends one event, not one for each device.
    EXPECT_EQ(listener->Count(kDevicesChangedEventID), 1u);
}

// An adapter that cannot be used is left out and the later ones move up.
TEST_F(SystemServiceTest, AFailingAdapterIsSkipped) {
    struct Case {
        const char* name;
        std::set<uint32_t> halCapsFail, initFails, initThrows;
        std::vector<uint32_t> ordinals;
    };
    // The machine keeps its default two adapters, so one device remains in each row and takes
    // index 0, whichever adapter failed.
    const Case cases[] = {
        {"adapter 1 without hardware capabilities", {1}, {}, {}, {0}},
        {"adapter 0's device does not initialise", {}, {0}, {}, {1}},
        {"adapter 0's device throws", {}, {}, {0}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.halCapsFail = c.halCapsFail;
        script.initFails = c.initFails;
        script.initThrows = c.initThrows;
        ASSERT_TRUE(Start());
        EXPECT_EQ(Ordinals(), c.ordinals);
        EXPECT_EQ(system->GetCurrentDeviceIndex(), 0);
        // Shutting down inside the loop also checks that the same system object can start again
        // with a fresh list.
        ASSERT_TRUE(service->Shutdown());
        EXPECT_EQ(system->GetDeviceCount(), 0);
    }
}

TEST_F(SystemServiceTest, ASkippedAdapterIsLoggedWithItsReason) {
    TempFolder temp;
    const std::string file = temp.HostPath("log.txt");
    platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", file.c_str());
    cBQDebugMessage::SetDebugLevel(2);
    // Adapter 0 stays usable so that the start succeeds, while adapters 1 and 2 fail at different
    // stages and should log different reasons.
    machine.halCapsFail = {1};
    script.initFails = {2};
    machine.adapterCount = 3;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(Start());
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    // The environment and the debug level belong to the whole process, so both are put back before
    // the file is checked.
    platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", nullptr);
    cBQDebugMessage::SetDebugLevel(0);
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    // The message carries the name of the error returned by the scripted GetDeviceCaps, not just
    // the fact that it failed.
    EXPECT_NE(text.str().find("adapter 1 skipped: its hardware capabilities cannot be read (D3DERR_NOTAVAILABLE)"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("adapter 2 skipped: its device could not be initialised"), std::string::npos)
        << text.str();
}

// A start that leaves the layer without Direct3D or devices fails; a program without the
// device class runs with none.
TEST_F(SystemServiceTest, StartFailsWithoutDirect3DOrDevices) {
    struct Case {
        const char* name;
        bool noDirect3D;
        uint32_t adapters;
        std::set<uint32_t> halCapsFail;
        bool refuseCreation;
        bool started;
    };
    // The last two rows both end without devices but differ in result: unusable adapters make the
    // start fail, while a missing device class lets it succeed with an empty list.
    const Case cases[] = {
        {"no Direct3D", true, 2, {}, false, false},
        {"no adapter", false, 0, {}, false, false},
        {"no usable adapter", false, 2, {0, 1}, false, false},
        {"no device class", false, 2, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        noDirect3D = c.noDirect3D;
        machine.adapterCount = c.adapters;
        machine.halCapsFail = c.halCapsFail;
        script.refuseCreation = c.refuseCreation;
        EXPECT_EQ(Start(), c.started);
        EXPECT_EQ(system->GetDeviceCount(), 0);
        // Minus one is the index for no current device.
        EXPECT_EQ(system->GetCurrentDeviceIndex(), -1);
        EXPECT_EQ(listener->Count(kDevicesChangedEventID), 0u);
        // Shutdown has to succeed after a failed start too, and it readies the system for the next
        // row.
        ASSERT_TRUE(service->Shutdown());
    }
}

TEST_F(SystemServiceTest, TheWindowsMonitorChoosesTheCurrentDevice) {
    machine.monitors = {{0, 0x11}, {1, 0x22}};
    struct Case {
        const char* name;
        uintptr_t windowMonitor;
        bool fullScreen;
        int32_t current;
    };
    // A windowed window on 0x22 matches adapter 1 and selects index 1. Without a match the choice
    // falls back to index 0, and full screen gives 0 even on monitor 0x22.
    const Case cases[] = {
        {"on monitor 1", 0x22, false, 1},
        {"on monitor 0", 0x11, false, 0},
        {"on no monitor", 0, false, 0},
        {"on an unknown monitor", 0x33, false, 0},
        {"full screen on monitor 1", 0x22, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Start(), because the current device is chosen during the start.
        window->monitor = c.windowMonitor;
        window->fullScreen = c.fullScreen;
        ASSERT_TRUE(Start());
        EXPECT_EQ(system->GetCurrentDeviceIndex(), c.current);
        ASSERT_TRUE(service->Shutdown());
    }
}

TEST_F(SystemServiceTest, MovingTheWindowToAnotherMonitorMovesRendering) {
    machine.monitors = {{0, 0x11}, {1, 0x22}};
    window->monitor = 0x11;
    ASSERT_TRUE(Start());
    TestDevice* first = Device(0);
    TestDevice* second = Device(1);
    // Values planted to be recognised in the request that the second device receives.
    first->settings.mode.width = 640;
    first->settings.backBufferCount = 2;

    window->monitor = 0x22;
    window->Moved(kSizeMoveMoved | kSizeMoveInside);  // inside an interactive move: not yet
    EXPECT_EQ(system->GetCurrentDeviceIndex(), 0);
    window->Moved();
    EXPECT_EQ(system->GetCurrentDeviceIndex(), 1);
    // The device being left gives up its resources once, and the new one gets one request with the
    // old one's size and buffer count.
    EXPECT_EQ(first->releaseCount, 1);
    ASSERT_EQ(second->applied.size(), 1u);
    EXPECT_EQ(second->applied[0].mode.width, 640u);
    EXPECT_EQ(second->applied[0].backBufferCount, 2u);
    EXPECT_EQ(second->markLostCount, 0);

    // Settings the other device refuses leave it lost, to be recreated by its frames.
    first->applyAnswer = false;
    window->monitor = 0x11;
    window->Moved();
    // The refusal does not undo the move: the first device becomes current and is marked lost
    // once.
    EXPECT_EQ(system->GetCurrentDeviceIndex(), 0);
    EXPECT_EQ(first->markLostCount, 1);

    // Without a live device there is nothing to move.
    first->hasDevice = false;
    window->monitor = 0x22;
    window->Moved();
    EXPECT_EQ(system->GetCurrentDeviceIndex(), 0);
}

TEST_F(SystemServiceTest, ADisplayChangeWithTheSameAdaptersRefreshesMonitorsAndRecreatesTheWindowedDevice) {
    machine.monitors = {{0, 0x11}, {1, 0x22}};
    ASSERT_TRUE(Start());
    TestDevice* first = Device(0);
    TestDevice* second = Device(1);
    first->settings.mode.width = 800;

    // Adapter count and identifiers stay the same and one monitor handle changes from 0x22 to
    // 0x44, so the device objects are kept and their monitor values updated.
    machine.monitors = {{0, 0x11}, {1, 0x44}};
    window->Canvas(kCanvasPaint);  // not a display change
    EXPECT_EQ(first->storedAndLost, 0);
    window->Canvas(kCanvasDisplayChanged);
    EXPECT_EQ(system->GetDevice(0), first);
    EXPECT_EQ(system->GetDevice(1), second);
    EXPECT_EQ(second->info->GetMonitor(), 0x44u);
    EXPECT_EQ(first->info->GetMonitor(), 0x11u);
    // The current device stores its own settings, so the planted width of 800 is still there, and
    // the list did not change, so no second DevicesChanged is sent.
    EXPECT_EQ(first->storedAndLost, 1);
    EXPECT_EQ(first->settings.mode.width, 800u);
    EXPECT_EQ(listener->Count(kDevicesChangedEventID), 1u);

    // Already lost, full screen or busy: the device is left alone.
    window->Canvas(kCanvasDisplayChanged);
    // The previous change was ignored because the device was still lost. Clearing the flag leaves
    // full screen as the one reason to ignore the next change, and after that busy.
    first->lost = false;
    first->fullScreen = true;
    window->Canvas(kCanvasDisplayChanged);
    first->fullScreen = false;
    first->busy = true;
    window->Canvas(kCanvasDisplayChanged);
    EXPECT_EQ(first->storedAndLost, 1);
}

TEST_F(SystemServiceTest, ADisplayChangeWithOtherAdaptersRebuildsTheDeviceList) {
    struct Case {
        const char* name;
        uint32_t adapters;
        uint32_t generation;
        std::set<uint32_t> identifierFails;
    };
    // The first row changes the count from 2 to 3. The second keeps the count but changes the
    // identifiers, and in the third an unreadable identifier counts as a change by itself.
    const Case cases[] = {
        {"a third adapter", 3, 0, {}},
        {"another adapter 1", 2, 1, {}},
        {"an adapter without identity", 2, 0, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigns into the same object, since the factory and the Direct3D objects hold its
        // address.
        machine = Machine{};
        window->inputSuspensions.clear();
        const size_t changes = listener->Count(kDevicesChangedEventID);
        ASSERT_TRUE(Start());
        Device(0)->settings.mode.height = 600;
        machine.adapterCount = c.adapters;
        machine.generation = c.generation;
        machine.identifierFails = c.identifierFails;
        window->Canvas(kCanvasDisplayChanged);
        EXPECT_EQ(system->GetDeviceCount(), int32_t(c.adapters));
        // The listener is not cleared between rows, so the check is relative: one event from the
        // start and one from the rebuild.
        EXPECT_EQ(listener->Count(kDevicesChangedEventID), changes + 2);
        EXPECT_EQ(window->inputSuspensions, std::vector<bool>{true});
        ASSERT_GE(system->GetCurrentDeviceIndex(), 0);
        // Fetched again after the change, because a rebuild replaces the devices and pointers
        // taken earlier may no longer be good.
        TestDevice* current = Device(system->GetCurrentDeviceIndex());
        EXPECT_EQ(current->storedAndLost, 1);
        // The height was planted in the old current device, so finding it here shows that the
        // settings were carried across the rebuild.
        EXPECT_EQ(current->settings.mode.height, 600u);
        machine.identifierFails.clear();
        ASSERT_TRUE(service->Shutdown());
    }
}

TEST_F(SystemServiceTest, OnlyTheCurrentDevicesEventsAreRepeated) {
    ASSERT_TRUE(Start());
    listener->seen.clear();
    struct {
        uint32_t header = kDeviceEventParameterType;
        int32_t code = kDeviceCreated;
    } record;
    // Calls the system's handler directly with a device as the source, using the same base pointer
    // that the device gives as its identity. The system tells from the source whether the event is
    // the current device's.
    auto send = [&](uint32_t id, int32_t device) {
        system->HandleMessage(id, 0, &record, static_cast<cIKRConnectable*>(Device(device)));
    };
    // Device 0 is current after the start, so events from device 1 must not be passed on.
    send(kDeviceEventID, 1);
    send(kDeviceRenderSceneEventID, 1);
    EXPECT_TRUE(listener->seen.empty());
    send(kDeviceEventID, 0);
    send(kDeviceRenderSceneEventID, 0);
    system->SetCurrentDeviceIndex(1);
    send(kDeviceEventID, 1);
    EXPECT_EQ(listener->seen, (std::vector<uint32_t>{kCurrentDeviceEventID, kCurrentDeviceRenderSceneEventID,
                                                     kCurrentDeviceEventID}));
    // The address of the sender's record is passed on unchanged, not a copy of it.
    EXPECT_EQ(listener->lastData, &record);
}

TEST_F(SystemServiceTest, IndicesOutsideTheDeviceListAreRefused) {
    ASSERT_TRUE(Start());
    ASSERT_EQ(system->GetDeviceCount(), 2);
    // With two devices, 2 is the first index past the end. Minus one is refused as well, although
    // it is what the system reports when it has no device.
    for (int32_t index : {-1, 2, 7, INT32_MIN}) {
        SCOPED_TRACE(index);
        system->SetCurrentDeviceIndex(index);
        EXPECT_EQ(system->GetCurrentDeviceIndex(), 0);
        EXPECT_EQ(system->GetDevice(index), nullptr);
    }
    system->SetCurrentDeviceIndex(1);
    EXPECT_EQ(system->GetCurrentDeviceIndex(), 1);
}

TEST_F(SystemServiceTest, ShutdownReleasesEveryDeviceAndDirect3D) {
    ASSERT_TRUE(Start());
    TestDevice* first = Device(0);
    TestDevice* second = Device(1);
    // The extra references keep both devices alive after the shutdown, so that their counters can
    // still be read.
    first->AddRef();
    second->AddRef();
    ASSERT_TRUE(service->Shutdown());
    EXPECT_EQ(first->releaseCount, 1);
    EXPECT_EQ(second->releaseCount, 1);
    EXPECT_EQ(first->refCount, 1u);  // only the test's reference is left
    EXPECT_EQ(system->GetDeviceCount(), 0);
    EXPECT_EQ(system->GetCurrentDeviceIndex(), -1);
    EXPECT_FALSE(system->HasDirect3D(kDirect3DHAL));
    // These release the last references; without them the leak check in TearDown would fail.
    first->Release();
    second->Release();
}

TEST_F(SystemServiceTest, Direct3DObjectsByDeviceType) {
    struct Case {
        bool referenceDevice;
        bool hal, reference;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}}) {
        SCOPED_TRACE(c.referenceDevice);
        machine.referenceDevice = c.referenceDevice;
        ASSERT_TRUE(Start());
        EXPECT_EQ(system->HasDirect3D(kDirect3DHAL), c.hal);
        EXPECT_EQ(system->HasDirect3D(kDirect3DReference), c.reference);
        EXPECT_EQ(system->GetDirect3D(kDirect3DReference) != nullptr, c.reference);
        // Repeated calls have to give the same object, not a new one each time.
        EXPECT_EQ(system->GetDirect3D(kDirect3DHAL), system->GetDirect3D(kDirect3DHAL));
        // The software device type has a Direct3D object of its own, over the hardware one.
        EXPECT_TRUE(system->HasDirect3D(kDirect3DSoftware));
        IDirect3D9* software = system->GetDirect3D(kDirect3DSoftware);
        ASSERT_NE(software, nullptr);
        EXPECT_NE(software, system->GetDirect3D(kDirect3DHAL));
        D3DCAPS9 caps{};
        // The caller asks for hardware capabilities and gets a structure marked as software.
        // MachineDirect3D leaves DeviceType at zero, so the mark comes from the software object
        // itself.
        ASSERT_EQ(software->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
        EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_SW);
        // Numbers that are not one of the three device types get false and null.
        for (int32_t other : {0, 4, -1}) {
            EXPECT_FALSE(system->HasDirect3D(other));
            EXPECT_EQ(system->GetDirect3D(other), nullptr);
        }
        ASSERT_TRUE(service->Shutdown());
    }
}

TEST_F(SystemServiceTest, HandsOutTheLayersSharedObjects) {
    // Start() is not called in this test, so the shared objects must be available from a system
    // that has only been added.
    EXPECT_EQ(system->GetPixelFormatRegistry(), GetPixelFormatRegistry());
    EXPECT_EQ(system->GetVertexFormatRegistry(), GetVertexFormatRegistry());
    EXPECT_EQ(system->GetVertexDeclarationTable(), GetVertexDeclarationTable());
    EXPECT_EQ(system->GetVertexDeclarationTableDX(), GetVertexDeclarationTable());
    EXPECT_EQ(system->GetShaderProgramsManager(), GetShaderProgramsManager());
    EXPECT_EQ(system->GetSurfaceConverter(), GetSurfaceConverter());
    EXPECT_EQ(system->GetNullDevice(), GetNullDevice());
    EXPECT_EQ(system->GetNullDevice()->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);

    // Entry i of the alpha ramp is {red 0, green 0, blue 0, flags i}.
    const uint8_t* ramp = reinterpret_cast<const uint8_t*>(system->GetAlphaRampPalette());
    // Read as plain bytes, four to an entry: entry 5 occupies bytes 20 to 23 and holds 0, 0, 0, 5.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(ramp[4 * i], 0);
        ASSERT_EQ(ramp[4 * i + 1], 0);
        ASSERT_EQ(ramp[4 * i + 2], 0);
        ASSERT_EQ(ramp[4 * i + 3], i);
    }
}

TEST_F(SystemServiceTest, ErrorNamesComeFromTheRunningSystem) {
    EXPECT_STREQ(system->GetErrorString(D3DERR_DEVICELOST), "D3DERR_DEVICELOST");
    EXPECT_STREQ(system->GetErrorString(E_OUTOFMEMORY), "E_OUTOFMEMORY");
    // A code without a known name gives a fixed text instead of null, so the result can be printed
    // directly.
    EXPECT_STREQ(system->GetErrorString(KRD3DError(1)), "Unknown");
    EXPECT_STREQ(nBQGraphic4::cD3DException(D3DERR_DRIVERINTERNALERROR).GetMessage(), "D3DERR_DRIVERINTERNALERROR");
}

TEST_F(SystemServiceTest, MeshFunctionsPassThroughToTheStandIn) {
    // Two triangles, 0-1-2 and 2-1-3, that share the edge between vertices 1 and 2.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    // Nine is no valid face or vertex number here, so an entry the call leaves unwritten shows up
    // in the set comparisons.
    uint32_t faces[2] = {9, 9}, vertices[4] = {9, 9, 9, 9};
    EXPECT_EQ(system->OptimizeFaces(indices, 2, 4, false, faces), D3D_OK);
    EXPECT_EQ(system->OptimizeVertices(indices, 2, 4, false, vertices), D3D_OK);
    // Compared as sets because any order is acceptable, as long as each number appears once.
    EXPECT_EQ(std::set<uint32_t>(faces, faces + 2), (std::set<uint32_t>{0, 1}));
    EXPECT_EQ(std::set<uint32_t>(vertices, vertices + 4), (std::set<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(system->OptimizeFaces(indices, 2, 3, false, faces), D3DERR_INVALIDCALL);  // index 3 of 3 vertices
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(system->CreateMeshFVF(1, 3, 0, D3DFVF_XYZ, nullptr, &mesh), D3DERR_INVALIDCALL);
}

TEST_F(SystemServiceTest, AnswersItsInterfacesAsOneObject) {
    cKRAutoRef<cISystem> plain;
    cKRAutoRef<cISystemDX> dx;
    ASSERT_TRUE(system->QueryInterface(cISystem::kIID, plain.ReceiveVoid()));
    ASSERT_TRUE(system->QueryInterface(cISystemDX::kIID, dx.ReceiveVoid()));
    // The extended interface converts to the same cISystem address, so both queries lead to one
    // object.
    EXPECT_EQ(static_cast<cISystem*>(dx.Get()), plain.Get());
    EXPECT_EQ(service->GetServiceID(), kSystemServiceID);
    EXPECT_EQ(service->GetServicePriority(), kSystemServicePriority);
    EXPECT_EQ(service->GetServiceTickPriority(), kSystemServicePriority);
    const uint32_t count = system->GetRefCount();
    void* identity = nullptr;
    ASSERT_TRUE(plain->QueryInterface(cIKRConnectable::kIdentityIID, &identity));
    // The identity query must not add a reference, which is why the result stays in a plain
    // pointer and is not released.
    EXPECT_EQ(system->GetRefCount(), count);
    // Connections made through the system interface name the same identity.
    cKRAutoRef<SystemListener> other(new SystemListener);
    plain->Connect(kDevicesChangedEventID, other, kDevicesChangedEventID);
    ASSERT_TRUE(Start());
    // The connection was made through the plain interface, yet the event sent by the start arrives
    // exactly once.
    EXPECT_EQ(other->Count(kDevicesChangedEventID), 1u);
    sKREventType description{};
    EXPECT_STREQ(dx->FindAttributeInfo(&description, kDevicesChangedEventID)->name, "DevicesChanged");
    EXPECT_EQ(description.parameterSize, 8u);
}

}  // namespace
