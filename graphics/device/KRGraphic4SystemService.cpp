/*
 * Owns the Direct3D objects and the device list, and turns window and device messages into changes
 * of the current device. Init connects to the device window and then enumerates adapters, so that
 * each new device can be wired to the window as it is added; Shutdown undoes this in the opposite
 * direction. Messages arrive in HandleMessage: window moves may switch the current index, display
 * changes may rebuild the list, and events of the current device are sent on under the system's
 * own ids. The device list, the current index and the window connection are the state these paths
 * share.
 */
#include "graphics/device/KRGraphic4SystemService.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRExceptionBase.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "graphics/device/KRGraphic4AdapterList.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/input/KRGraphic4DeviceWindowEvents.h"
#include "graphics/device/KRGraphic4DisplayDeviceInfo.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/device/KRGraphic4NullDevice.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "graphics/software/KRGraphic4SoftwareDirect3D9.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "platform/d3d9/D3DXMesh.h"
#include "platform/d3d9/SoftwareDirect3D9.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace nKRGraphic4 {
namespace {

constexpr const char* kLogGroup = "Graphics";
constexpr int32_t kMessageLevel = 8;

// The message table: the three events the system sends, and the four it listens to.
const cKREventTypeTable& SystemTable() {
    // Being a function-local static, the table is built on the first call and then shared by every
    // instance.
    static cClassMessageTable sTable{
        {kCurrentDeviceEventID, "CurrentDeviceEvent", 1, kDeviceEventParameterType, 2, 8},
        {kCurrentDeviceRenderSceneEventID, "CurrentDeviceRenderSceneEvent", 1, kDeviceRenderSceneParameterType, 2, 8},
        {kDevicesChangedEventID, "DevicesChanged", 1, kDevicesChangedParameterType, 2, 8},
        {kMsgCanvasEvent, "CanvasEvent", 1, kCanvasEventParameterType, 2, 4},
        {kMsgCanvasSizeMoveEvent, "CanvasSizeMoveEvent", 1, kCanvasSizeMoveParameterType, 2, 4},
        {kDeviceEventID, "DeviceEvent", 1, kDeviceEventParameterType, 2, 4},
        {kDeviceRenderSceneEventID, "DeviceRenderSceneEvent", 1, kDeviceRenderSceneParameterType, 2, 4},
    };
    return sTable.GetTable();
}

// DevicesChanged carries no data beyond its type.
struct sDevicesChangedRecord {
    uint32_t header = kDevicesChangedParameterType;
};

// Monitor handles travel as integers in the display info but are compared as pointers by
// FindDeviceForMonitor, hence the cast.
void* MonitorPointer(uintptr_t monitor) { return reinterpret_cast<void*>(monitor); }

// A device without display info yields 0 instead of being left out, which keeps the monitor list
// in step with the device indices.
uintptr_t DeviceMonitor(cIDevice* device) {
    cIDisplayDeviceInfo* info = device->GetDisplayDeviceInfo();
    return info ? info->GetMonitor() : 0;
}

}  // namespace

cSystem::cSystem(tDirect3DCreator createDirect3D, uint32_t deviceClassId)
    : mCreateDirect3D(std::move(createDirect3D)), mDeviceClassId(deviceClassId) {
    // An empty std::function tests false, so the default constructor argument ends up here and
    // selects the regular creation function.
    if (!mCreateDirect3D) mCreateDirect3D = &KRDirect3DCreate9;
    // Only the top byte varies: entry 1 is 0x01000000, entry 128 is 0x80000000 and entry 255 is
    // 0xff000000.
    for (uint32_t i = 0; i < 256; ++i) mAlphaRamp[i] = i << 24;  // {red 0, green 0, blue 0, flags i}
}

cSystem::~cSystem() {
    // Members are destroyed after this body has run, so without the explicit clears the list's
    // device references would outlive the Direct3D references released below.
    mDevices.clear();
    mRetiredDevices.clear();
    ReleaseDirect3D();
}

// The cast goes through the object base, giving the same pointer that Self() uses for connections.
cIKRUnknown* cSystem::Create() { return static_cast<cIKRConnectable*>(static_cast<cObjectBase*>(new cSystem)); }

bool cSystem::QueryInterface(uint32_t iid, void** out) {
    switch (iid) {
        case cISystem::kIID: return KRAnswerInterface<cISystem>(this, out);
        case cISystemDX::kIID: return KRAnswerInterface<cISystemDX>(this, out);
        // The service interface is answered by the member mService, not by this object's own
        // bases; ids not listed here fall through to the object base.
        case cIKRSystemService::kIID: return KRAnswerInterface<cIKRSystemService>(&mService, out);
        default: return cObjectBase::QueryInterface(iid, out);
    }
}

// ---- the object base's operations, shared by both faces ---------------------------------

bool cSystem::HandleQuery(uint32_t messageId, uintptr_t word, void* data) {
    // The qualified name in this and the following forwarders is essential: an unqualified call
    // would pick this override again and recurse without end.
    return cObjectBase::HandleQuery(messageId, word, data);
}
void cSystem::BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) {
    cObjectBase::BroadcastMessage(messageId, word, data);
}
bool cSystem::BroadcastQuery(uint32_t messageId, uintptr_t word, void* data) {
    return cObjectBase::BroadcastQuery(messageId, word, data);
}
void cSystem::SetAttribute(uint32_t attributeId, uint32_t index, const cKRTypedValue* value) {
    cObjectBase::SetAttribute(attributeId, index, value);
}
void cSystem::Connect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) {
    cObjectBase::Connect(messageId, target, cookie);
}
void cSystem::Disconnect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) {
    cObjectBase::Disconnect(messageId, target, cookie);
}
void cSystem::GetAttribute(cKRTypedValue* out, uint32_t attributeId, uint32_t index) {
    cObjectBase::GetAttribute(out, attributeId, index);
}
bool cSystem::HasConnections() { return cObjectBase::HasConnections(); }
uint32_t cSystem::GetAttributeInfoCount() { return cObjectBase::GetAttributeInfoCount(); }
cKREventTypeRange cSystem::GetAttributeInfos() { return cObjectBase::GetAttributeInfos(); }
sKREventType* cSystem::FindAttributeInfo(sKREventType* out, uint32_t messageId) {
    return cObjectBase::FindAttributeInfo(out, messageId);
}

const cKREventTypeTable& cSystem::GetEventTable() { return SystemTable(); }

// ---- start and stop -------------------------------------------------------------------

bool cSystem::Init() {
    // This has to come before the enumeration, because AdoptDevice connects a device to the window
    // only when mWindowEvents is already set.
    WatchWindow(true);
    EnumerateAdapters();
    // A value of -1 means no failure. An empty device list counts as one only if the device class
    // exists; when the class is missing, the start succeeds with no devices.
    int32_t failure = -1;
    if (!mDirect3D)
        failure = cError::kDirect3DCreateFailure;
    else if (mAdapterCount == 0 || (mDevices.empty() && !mDeviceClassMissing))
        failure = cError::kNoAdapters;
    if (failure < 0) return true;
    Note(kKRLogError, "graphics system: %s: the graphics layer cannot start", cError(failure).GetMessage());
    return false;
}

bool cSystem::Shutdown() {
    // The system stops listening first, so no window message can start a rebuild during the
    // teardown. ReleaseDevices still needs mWindowEvents to disconnect the devices, which is why
    // the reference is dropped last.
    WatchWindow(false);
    ReleaseDevices();
    mRetiredDevices.clear();
    mWindowEvents.Reset();
    return true;
}

void cSystem::WatchWindow(bool watch) {
    // The service is looked up just once and the reference kept. If no window is found the start
    // goes on, but neither the system nor its devices then follow one.
    if (watch && !mWindowEvents) {
        cKRServiceRef<cIKRConnectable> window(kDeviceWindowServiceID, kDeviceWindowEventsIID);
        if (!window) {
            Note(kKRLogWarning, "graphics system: no device window to follow");
            return;
        }
        mWindowEvents.Adopt(window.Detach());
    }
    if (!mWindowEvents) return;
    // The message id doubles as the connection cookie, so the disconnect names exactly the same
    // id, target and cookie as the connect did.
    for (uint32_t id : {kMsgCanvasSizeMoveEvent, kMsgCanvasEvent}) {
        if (watch)
            mWindowEvents->Connect(id, Self(), id);
        else
            mWindowEvents->Disconnect(id, Self(), id);
    }
}

// ---- the device list ------------------------------------------------------------------

void cSystem::EnumerateAdapters() {
    // Both pointers are overwritten below, so objects left from an earlier run must be released
    // first. On the first start they are null and this does nothing.
    ReleaseDirect3D();
    mDirect3D = mCreateDirect3D(D3D_SDK_VERSION);
    mAdapterCount = 0;
    if (!mDirect3D) {
        Note(kKRLogError, "graphics system: Direct3D could not be created (SDK version %u)", D3D_SDK_VERSION);
        return;
    }
    // The software device type's own Direct3D object stands next to it, over it.
    mSoftwareDirect3D = CreateSoftwareDirect3D(D3D_SDK_VERSION, mDirect3D);
    // Not fatal: the pointer stays null, HasDirect3D then answers false for the software type, and
    // the enumeration carries on.
    if (!mSoftwareDirect3D) Note(kKRLogWarning, "graphics system: the software device's Direct3D could not be made");
    mAdapterCount = mDirect3D->GetAdapterCount();
    if (mAdapterCount == 0) {
        Note(kKRLogError, "graphics system: Direct3D reports no adapter");
        return;
    }
    // Scratch space for this probe and for the lambda below; only the success of the calls
    // matters, the contents are not read. Reference support is probed on adapter 0 alone and that
    // answer stands for the whole system.
    D3DCAPS9 caps;
    mReferenceAvailable = KRD3DSucceeded(mDirect3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps));
    if (mAdapterCount > kMaxDeviceCount)
        Note(kKRLogInfo, "graphics system: %u adapters, devices are made for the first %u", mAdapterCount,
             kMaxDeviceCount);

    // Cleared on each enumeration so that a rebuild tries the device class again, even if an
    // earlier run could not make it.
    mDeviceClassMissing = false;
    // The first callback tells whether an adapter's hardware capabilities can be read, the second
    // builds its device. A device joins mDevices only when MakeDevice gets through all its steps,
    // so a device index need not equal the adapter number: if adapter 0 fails and adapter 1
    // succeeds, adapter 1's device has index 0.
    ChooseDeviceAdapters(
        mAdapterCount,
        [this, &caps](uint32_t adapter) {
            const HRESULT result = mDirect3D->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps);
            if (KRD3DSucceeded(result)) return true;
            Note(kKRLogWarning, "graphics system: adapter %u skipped: its hardware capabilities cannot be read (%s)",
                 adapter, KRD3DResultName(result));
            return false;
        },
        [this](uint32_t adapter) { return MakeDevice(adapter); });
    // With no devices there is nothing to announce, and the current index keeps its value of -1.
    if (mDevices.empty()) return;
    // The window's own device is preferred; if it cannot be determined, the first device is taken.
    // The index is set before the broadcast so that listeners asking for the current device get
    // the new one.
    const int32_t windowDevice = FindDeviceForWindow();
    mCurrentIndex = windowDevice == -1 ? 0 : windowDevice;
    sDevicesChangedRecord record;
    BroadcastMessage(kDevicesChangedEventID, 0, &record);
}

// A device object for the adapter, initialised and appended to the list; false (the
// reason logged) leaves the adapter out. A missing device class is said once, the later
// adapters quietly skipped.
bool cSystem::MakeDevice(uint32_t adapter) {
    if (mDeviceClassMissing) return false;
    // The entry owns its references from the start, so each early return below gives back what was
    // obtained up to that point.
    sDeviceEntry entry;
    cIKRCOM* com = KRGetCOM();
    if (!com || !com->CreateInstance(mDeviceClassId, cIDevice::kIID, entry.device.ReceiveVoid())) {
        mDeviceClassMissing = true;
        Note(kKRLogInfo, "graphics system: no graphics device class (0x%08x) can be made: running without devices",
             mDeviceClassId);
        return false;
    }
    if (!entry.device->QueryInterface(cIDeviceSetup::kIID, entry.setup.ReceiveVoid())) {
        Note(kKRLogWarning, "graphics system: adapter %u skipped: its device does not answer 0x%08x", adapter,
             cIDeviceSetup::kIID);
        return false;
    }
    bool initialised = false;
    // A device that throws is treated like one that returns false: the reason is logged and its
    // adapter left out, instead of the exception ending the enumeration.
    try {
        initialised = entry.setup->Initialize(adapter);
    } catch (const cIKRExceptionBase& error) {
        Note(kKRLogWarning, "graphics system: adapter %u skipped: its device failed: %s", adapter, error.GetMessage());
        return false;
    }
    if (!initialised) {
        Note(kKRLogWarning, "graphics system: adapter %u skipped: its device could not be initialised", adapter);
        return false;
    }
    // An object with several bases can have a different address for each interface.
    // IsCurrentDevice compares message sources by pointer, so the one identity pointer is recorded
    // here. It is kept as a plain pointer, and entry.device keeps the object alive.
    void* identity = nullptr;
    entry.device->QueryInterface(cIKRConnectable::kIdentityIID, &identity);
    entry.identity = identity ? static_cast<cIKRConnectable*>(identity) : entry.device.Get();
    AdoptDevice(std::move(entry));
    return true;
}

// Appends the device and wires it: it follows the window's paints and size, and this
// object hears its events.
void cSystem::AdoptDevice(sDeviceEntry entry) {
    // ReleaseDevices mirrors these four connections; a connection added here needs its counterpart
    // there.
    if (mWindowEvents) {
        mWindowEvents->Connect(kMsgCanvasEvent, entry.identity, kMsgCanvasEvent);
        mWindowEvents->Connect(kMsgCanvasSizeMoveEvent, entry.identity, kMsgCanvasSizeMoveEvent);
    }
    entry.device->Connect(kDeviceEventID, Self(), kDeviceEventID);
    entry.device->Connect(kDeviceRenderSceneEventID, Self(), kDeviceRenderSceneEventID);
    // This must stay last, since the move empties the entry whose pointers are used above.
    mDevices.push_back(std::move(entry));
}

void cSystem::ReleaseDevices() {
    for (sDeviceEntry& entry : mDevices) {
        // Resources go while the device is still connected, so any device events raised by this
        // call still reach HandleMessage, and while the system still holds Direct3D.
        entry.device->ReleaseDeviceResources();
        if (mWindowEvents) {
            mWindowEvents->Disconnect(kMsgCanvasEvent, entry.identity, kMsgCanvasEvent);
            mWindowEvents->Disconnect(kMsgCanvasSizeMoveEvent, entry.identity, kMsgCanvasSizeMoveEvent);
        }
        entry.device->Disconnect(kDeviceEventID, Self(), kDeviceEventID);
        entry.device->Disconnect(kDeviceRenderSceneEventID, Self(), kDeviceRenderSceneEventID);
    }
    // Drops the list's references only. A device also held elsewhere, as in the copy
    // CheckDisplayChange makes, lives on.
    mDevices.clear();
    mCurrentIndex = -1;
    ReleaseDirect3D();
}

void cSystem::ReleaseDirect3D() {
    // The software object was created over mDirect3D, so it goes first. Setting both pointers to
    // null makes a second call harmless and lets HasDirect3D report the absence.
    if (mSoftwareDirect3D) mSoftwareDirect3D->Release();
    mSoftwareDirect3D = nullptr;
    if (mDirect3D) mDirect3D->Release();
    mDirect3D = nullptr;
}

int32_t cSystem::FindDeviceForWindow() {
    cKRServiceRef<cIDeviceWindow> window(kDeviceWindowServiceID);
    if (!window) return -1;
    std::vector<void*> monitors;
    monitors.reserve(mDevices.size());
    // One monitor is pushed per device in list order, so a position found in this vector is
    // directly a device index.
    for (sDeviceEntry& entry : mDevices) monitors.push_back(MonitorPointer(DeviceMonitor(entry.device)));
    return FindDeviceForMonitor(monitors, MonitorPointer(window->GetMonitor()), window->IsFullScreen());
}

cSystem::sDeviceEntry* cSystem::CurrentEntry() {
    // Covers -1 as well as an index past the end. The returned pointer refers into mDevices and
    // must be fetched again after the list has been rebuilt.
    if (mCurrentIndex < 0 || size_t(mCurrentIndex) >= mDevices.size()) return nullptr;
    return &mDevices[size_t(mCurrentIndex)];
}

void cSystem::ReleaseFragmentLinkers(const void* data) {
    // The header is checked before any other field is used, so a null or differently typed record
    // is ignored.
    const auto* record = static_cast<const sDeviceEventRecord*>(data);
    if (!record || record->header != kDeviceEventParameterType) return;
    // A linker belongs to a Direct3D device: it goes before a reset or release and after
    // a creation.
    if (record->code != kDeviceBeforeCreate && record->code != kDeviceCreated && record->code != kDeviceBeforeRelease)
        return;
    // All slots are emptied, not just one belonging to the sender.
    for (uint32_t ordinal = 0; ordinal < cShaderProgramsManager::kLinkerSlots; ++ordinal)
        GetShaderProgramsManagerObject()->ReleaseLinker(ordinal);
}

bool cSystem::IsCurrentDevice(cIKRConnectable* source) {
    sDeviceEntry* current = CurrentEntry();
    // With no current device or no source the answer is false, so such an event is not repeated.
    return current && source && source == current->identity;
}

// ---- messages -------------------------------------------------------------------------

void cSystem::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    switch (messageId) {
        case kMsgCanvasEvent: CheckDisplayChange(data); break;
        case kMsgCanvasSizeMoveEvent: FollowWindow(data); break;
        case kDeviceEventID:
            // Runs for every device's events, not just the current one's, and before the
            // broadcast, so that listeners to the repeated event find the old linkers already
            // gone.
            ReleaseFragmentLinkers(data);
            if (IsCurrentDevice(source)) BroadcastMessage(kCurrentDeviceEventID, word, data);
            break;
        case kDeviceRenderSceneEventID:
            if (IsCurrentDevice(source)) BroadcastMessage(kCurrentDeviceRenderSceneEventID, word, data);
            break;
        default: cObjectBase::HandleMessage(messageId, word, data, source); break;
    }
}

// The window moved: when it now lies on another device's monitor, rendering moves there
// in the same display settings.
void cSystem::FollowWindow(const void* data) {
    sDeviceEntry* current = CurrentEntry();
    if (!current || !data) return;
    sCanvasSizeMoveRecord record;
    // Copying the record out avoids relying on the alignment of the untyped pointer.
    std::memcpy(&record, data, sizeof record);
    // A move flagged as inside, or a current device without a Direct3D device, leaves no switch to
    // make.
    if ((record.flags & kSizeMoveInside) || !current->device->HasDevice()) return;
    const int32_t target = FindDeviceForWindow();
    // With device 0 current and the window now on device 1's monitor, target is 1 and the switch
    // goes ahead; a target of 0 or -1 ends here.
    if (target == -1 || target == mCurrentIndex) return;
    sDisplaySettings settings;
    // The settings are read before the release. The index changes between releasing the old device
    // and starting the next one, so events from either step are recognised as coming from the
    // current device and sent on.
    current->device->GetDisplaySettings(&settings);
    current->device->ReleaseDeviceResources();
    mCurrentIndex = target;
    cIDevice* next = mDevices[size_t(target)].device;
    // If the settings cannot be applied, the new device still becomes current but is marked lost.
    if (!next->ApplySettings(settings)) next->MarkLost();
}

// The display configuration changed: with the same adapters only the monitors are read
// again and a windowed current device is recreated; otherwise the device list is rebuilt.
void cSystem::CheckDisplayChange(const void* data) {
    if (!data || !mDirect3D) return;
    sCanvasEventRecord record;
    std::memcpy(&record, data, sizeof record);
    if (record.kind != kCanvasDisplayChanged) return;
    sDeviceEntry* current = CurrentEntry();
    // While the current device is busy, the message is dropped without comparing adapters or
    // touching the list.
    if (current && current->setup->IsBusy()) return;
    bool saved = false;
    sDisplaySettings settings;
    // The settings are saved up front because the rebuild below releases the device they are read
    // from.
    if (current && current->device->HasDevice()) {
        current->device->GetDisplaySettings(&settings);
        saved = true;
    }
    // A Direct3D 9 object keeps the adapter set it saw when it was created, so a new one is needed
    // to notice a change. If it cannot be made, the rebuild branch is taken.
    IDirect3D9* fresh = mCreateDirect3D(D3D_SDK_VERSION);
    if (fresh && AdaptersUnchangedIn(fresh)) {
        for (size_t i = 0; i < mDevices.size(); ++i) {
            cIDisplayDeviceInfo* info = mDevices[i].device->GetDisplayDeviceInfo();
            const uintptr_t monitor = reinterpret_cast<uintptr_t>(mDirect3D->GetAdapterMonitor(uint32_t(i)));
            if (info && info->GetMonitor() != monitor) info->SetMonitor(monitor);
        }
        // saved is set only when current is non-null, so testing it first also protects the
        // dereferences. A full-screen device, or one already marked lost, is left as it is.
        if (saved && !current->device->IsFullScreen() && !current->setup->IsMarkedLost())
            current->setup->StoreSettingsAndMarkLost(settings);
    } else {
        // The window is still walking the targets of this event, the old devices among
        // them: they stay alive (disconnected, without Direct3D) until the next rebuild.
        std::vector<sDeviceEntry> retiring = mDevices;
        // The copy holds a second reference to each device, so clearing the list here does not
        // destroy them. Moving the list out instead would leave ReleaseDevices with nothing to
        // disconnect. The assignment that follows lets go of the devices retired by the previous
        // rebuild.
        ReleaseDevices();
        mRetiredDevices = std::move(retiring);
        EnumerateAdapters();
        cKRServiceRef<cIDeviceWindow> window(kDeviceWindowServiceID);
        if (window) window->SetInputSuspended(true);
        // The old pointer referred into the cleared list, so it must be fetched again. It is null
        // when the rebuild produced no device, and the saved settings are then dropped.
        current = CurrentEntry();
        if (saved && current) current->setup->StoreSettingsAndMarkLost(settings);
    }
    // The new object served only for the comparison; EnumerateAdapters creates its own.
    if (fresh) fresh->Release();
}

bool cSystem::AdaptersUnchangedIn(IDirect3D9* fresh) {
    // The loop uses i both as adapter number and as device index, so the counts have to match
    // first. Three adapters against two devices count as changed.
    if (fresh->GetAdapterCount() != mDevices.size()) return false;
    std::vector<GUID> now, recorded;
    for (size_t i = 0; i < mDevices.size(); ++i) {
        D3DADAPTER_IDENTIFIER9 identifier{};
        const HRESULT result = fresh->GetAdapterIdentifier(uint32_t(i), 0, &identifier);
        // Nothing to compare with: the adapters are taken as changed, so the list is rebuilt.
        if (KRD3DFailed(result)) {
            Note(kKRLogWarning, "graphics system: adapter %zu cannot be identified after a display change (%s)", i,
                 KRD3DResultName(result));
            return false;
        }
        now.push_back(identifier.DeviceIdentifier);
        D3DADAPTER_IDENTIFIER9 known{};
        if (cIDeviceCaps* caps = mDevices[i].device->GetCaps()) caps->GetIdentifier(&known);
        recorded.push_back(known.DeviceIdentifier);
    }
    return AdaptersUnchanged(now, recorded);
}

// ---- questions ------------------------------------------------------------------------

void cSystem::SetCurrentDeviceIndex(int32_t index) {
    // With two devices, 0 and 1 are accepted, while 2 and -1 are logged and refused. Acceptance
    // only changes the index: no message is sent, and no settings are carried over as FollowWindow
    // does.
    if (index < 0 || size_t(index) >= mDevices.size()) {
        Note(kKRLogWarning, "graphics system: device index %d refused: %zu devices", index, mDevices.size());
        return;
    }
    mCurrentIndex = index;
}

cIDevice* cSystem::GetDevice(int32_t index) {
    if (index < 0 || size_t(index) >= mDevices.size()) return nullptr;
    // The pointer is borrowed from the list entry, so a caller keeping it across a display change
    // needs a reference of its own.
    return mDevices[size_t(index)].device;
}

bool cSystem::HasDirect3D(int32_t type) {
    switch (type) {
        case kDirect3DHAL: return mDirect3D != nullptr;
        case kDirect3DReference: return mDirect3D != nullptr && mReferenceAvailable;
        case kDirect3DSoftware: return mSoftwareDirect3D != nullptr;
        default: return false;
    }
}

IDirect3D9* cSystem::GetDirect3D(int32_t type) {
    if (!HasDirect3D(type)) return nullptr;
    // Hardware and reference types share one Direct3D object, because Direct3D 9 takes the device
    // type as an argument of its calls. The software type has an object of its own.
    return type == kDirect3DSoftware ? mSoftwareDirect3D : mDirect3D;
}

// The namespace qualifier here and below selects the free function; the bare name would find this
// member and recurse.
cIPixelFormatRegistry* cSystem::GetPixelFormatRegistry() { return nKRGraphic4::GetPixelFormatRegistry(); }
cIVertexFormatRegistry* cSystem::GetVertexFormatRegistry() { return nKRGraphic4::GetVertexFormatRegistry(); }
cIVertexDeclarationTable* cSystem::GetVertexDeclarationTable() { return nKRGraphic4::GetVertexDeclarationTable(); }
cIShaderProgramsManager* cSystem::GetShaderProgramsManager() { return nKRGraphic4::GetShaderProgramsManager(); }
cISurfaceConverter* cSystem::GetSurfaceConverter() { return nKRGraphic4::GetSurfaceConverter(); }
IDirect3DDevice9* cSystem::GetNullDevice() { return nKRGraphic4::GetNullDevice(); }
const char* cSystem::GetErrorString(HRESULT result) { return KRD3DResultName(result); }

HRESULT cSystem::CreateMeshFVF(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf,
                               IDirect3DDevice9* device, ID3DXMesh** out) {
    return D3DXCreateMeshFVF(faceCount, vertexCount, options, fvf, device, out);
}

HRESULT cSystem::OptimizeFaces(const void* indices, uint32_t faceCount, uint32_t vertexCount, bool indices32,
                               uint32_t* remap) {
    return D3DXOptimizeFaces(indices, faceCount, vertexCount, indices32, remap);
}

HRESULT cSystem::OptimizeVertices(const void* indices, uint32_t faceCount, uint32_t vertexCount, bool indices32,
                                  uint32_t* remap) {
    return D3DXOptimizeVertices(indices, faceCount, vertexCount, indices32, remap);
}

void cSystem::Note(int32_t logLevel, const char* format, ...) {
    // vsnprintf cuts the text to fit and terminates it, so a 600-character message is logged as
    // its first 511 characters.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text is passed as an argument to "%s", so a percent sign inside it, perhaps
    // from an error message, is not read as a format again.
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__).Log(kLogGroup, logLevel, "%s\n", text);
}

}  // namespace nKRGraphic4
