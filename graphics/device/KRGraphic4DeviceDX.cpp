/*
 * Runs the life of one adapter's Direct3D 9 device: choosing mode and formats, creating or
 * resetting the device, attaching its surfaces, and taking it all down again. CreateOrReset is the
 * centre; ApplySettings calls it after storing new settings and falls back to a full release and a
 * fresh creation when a reset fails. The outcome travels through shared flags, not just return
 * values: mBusy, mLost and mResetFailed decide what IsUsable reports, and FinishCreateOrReset
 * reads them to decide whether to announce the device. Whatever was made from the device must be
 * let go before a reset or the final release, so the order of the release steps matters.
 */
#include "graphics/device/KRGraphic4DeviceDX.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRConnectionTable.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/input/KRGraphic4DeviceWindowEvents.h"
#include "graphics/device/KRGraphic4DisplayDeviceInfo.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/device/KRGraphic4FormatChoosers.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/resources/KRGraphic4ISurface.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/device/KRGraphic4PresentSettings.h"
#include "graphics/resources/KRGraphic4ResourceRegistry.h"
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/device/KRGraphic4System.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <array>
#include <utility>

namespace nKRGraphic4 {

namespace {

using nBQGraphic4::ThrowIfFailed;

constexpr const char* kLogGroup = "Graphic4";
constexpr uint32_t kWorkaroundTextureSize = 8;
constexpr int32_t kNoMinimum = 0;

// The table is a local static, so it is built on the first call and the returned reference stays
// valid afterwards.
const cKREventTypeTable& DeviceTable() {
    static cClassMessageTable sTable{
        {kDeviceEventID, "DeviceEvent", 1, kDeviceEventParameterType, 2, 8},
        {kDeviceRenderSceneEventID, "DeviceRenderSceneEvent", 1, kDeviceRenderSceneParameterType, 2, 8},
        // Heard from the device window.
        kEventCanvas,
        {kMsgCanvasSizeMoveEvent, "CanvasSizeMoveEvent", 1, kCanvasSizeMoveParameterType, 2, 4},
    };
    return sTable.GetTable();
}

cKRServiceRef<cIDeviceWindow> DeviceWindow() {
    return cKRServiceRef<cIDeviceWindow>(kDeviceWindowServiceID, cIDeviceWindow::kIID);
}

HWND WindowHandle() {
    auto window = DeviceWindow();
    return window ? reinterpret_cast<HWND>(window->GetWindowHandle()) : nullptr;
}

// Gives 0 for a null format and for one without the depth-stencil interface, which ChooseFormats
// then reads as no stencil requirement. The interface obtained by the query is released again
// before returning.
int32_t StencilBitsOf(cIPixelFormat* format) {
    void* out = nullptr;
    if (!format || !format->QueryInterface(cIDepthStencilPixelFormat::kIID, &out)) return 0;
    auto* depth = static_cast<cIDepthStencilPixelFormat*>(out);
    const int32_t bits = depth->GetStencilBits();
    depth->Release();
    return bits;
}

// Formats of another kind count as 0 bits, so in ChooseFormats they lose to an RGB format with a
// real bit count.
int32_t RGBBits(cIPixelFormat* format) {
    return format && format->GetKind() == cIRGBPixelFormat::kIID ? format->GetBitsPerPixel() : 0;
}

template <class T>
void ReleaseD3D(T*& object) {
    // The pointer is nulled before Release runs, so a second call does nothing and code reached
    // from the release cannot see a dead object.
    if (object) std::exchange(object, nullptr)->Release();
}

// Clears the busy flag however a creation, reset or release ends, so a Direct3D failure
// thrown from the middle cannot leave the device refusing every later frame.
class cBusyScope {
public:
    // Scopes must not be nested: the destructor writes false rather than the earlier value, so an
    // inner scope would end the busy state of the outer one.
    explicit cBusyScope(bool& busy) : mBusy(busy) { mBusy = true; }
    ~cBusyScope() { mBusy = false; }
    cBusyScope(const cBusyScope&) = delete;
    cBusyScope& operator=(const cBusyScope&) = delete;

private:
    bool& mBusy;
};

}  // namespace

// The result of ChooseFormats. The pointers are borrowed: nothing here releases them, and a null
// back buffer or depth-stencil means that no choice was found.
struct cDevice::sChosenFormats {
    cIPixelFormat* display = nullptr;
    cIPixelFormat* backBuffer = nullptr;
    cIPixelFormat* depthStencil = nullptr;
};

cIKRUnknown* cDevice::Create() { return static_cast<cIDevice*>(new cDevice); }

cDevice::cDevice() = default;

// An exception leaving a destructor ends the program, so a failed release is logged instead. The
// adapter's objects go in the reverse of the order in which Initialize made them, because the
// state was built with the capabilities object.
cDevice::~cDevice() {
    try {
        if (mD3DDevice) ReleaseDeviceResources();
    } catch (const cIKRExceptionBase& failure) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "device: releasing the Direct3D device failed: %s\n", failure.GetMessage());
    }
    mState.Reset();
    mRegistry.Reset();
    mCaps.Reset();
    mDisplayInfo.Reset();
}

bool cDevice::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    switch (iid) {
        case cIDevice::kIID:
        case cIDevice::kAlternateIID: return KRAnswerInterface<cIDevice>(this, out);
        case cIDeviceSetup::kIID: return KRAnswerInterface<cIDeviceSetup>(this, out);
        // Hands out the raw device without adding a reference, so the caller must not release it.
        // Without a device the out pointer is set to null and the answer is false.
        case kD3DDeviceQuery: *out = mD3DDevice; return mD3DDevice != nullptr;
        default: return cObjectBase::QueryInterface(iid, out);
    }
}

// The count is read before the base lowers it: 1 means that this call gives up the last reference,
// and the table entry has to go while the object still exists.
uint32_t cDevice::Release() {
    // A peer that connected the device through its cIDevice pointer must lose it too
    // when the device goes; the base only removes its own identity.
    if (GetRefCount() <= 1)
        if (cIKRConnectionTable* table = GetConnectionTable())
            table->RemoveObject(static_cast<cIKRConnectable*>(static_cast<cIDevice*>(this)));
    return cObjectBase::Release();
}

const cKREventTypeTable& cDevice::GetEventTable() { return DeviceTable(); }

// The two canvas messages are consumed here even when they carry no record; other messages go on
// to the base.
void cDevice::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    switch (messageId) {
        case kMsgCanvasEvent:
            if (data) RenderFrame(static_cast<const sCanvasEventRecord*>(data)->kind);
            return;
        case kMsgCanvasSizeMoveEvent:
            if (data) OnCanvasSizeMove(*static_cast<const sCanvasSizeMoveRecord*>(data));
            return;
        default: cObjectBase::HandleMessage(messageId, word, data, source); return;
    }
}

// ---- the adapter's objects ----------------------------------------------------------------

cIDeviceCaps* cDevice::GetCaps() { return mCaps.Get(); }
cIResourceRegistry* cDevice::GetResourceRegistry() { return mRegistry.Get(); }
cIDeviceState* cDevice::GetDeviceState() { return mState.Get(); }

// Slots that have no attached buffer hold an empty reference, so an index between the current
// count and the maximum also gives null.
cISurface* cDevice::GetRenderTarget(uint32_t index) {
    return index < kMaxBackBufferCount ? mBackBuffers[index].Get() : nullptr;
}

IDirect3D9* cDevice::GetDirect3D(int32_t type) {
    cKRServiceRef<cISystem> system(kSystemServiceID);
    return system ? system->GetDirect3D(type) : nullptr;
}

bool cDevice::HasDirect3D(int32_t type) {
    cKRServiceRef<cISystem> system(kSystemServiceID);
    return system && system->HasDirect3D(type);
}

float cDevice::GetMonitorAspect() { return mDisplayInfo ? float(mDisplayInfo->GetAspectRatio()) : 0.0f; }

// Prepares the objects that belong to the adapter but makes no Direct3D device; that waits for
// CreateOrReset. The order is fixed by the constructors, since the device state takes the
// capabilities object. A Direct3D failure while these are built is logged and answered with false,
// so the adapter is left out.
bool cDevice::Initialize(uint32_t adapter) {
    try {
        IDirect3D9* hal = GetDirect3D(kDirect3DHAL);
        if (!hal) return false;
        const auto monitor = reinterpret_cast<uintptr_t>(hal->GetAdapterMonitor(adapter));
        cKRAutoRef<cIDisplayDeviceInfo> display;
        if (!KRCreateInstance(cDisplayDeviceInfo::kCLSID, display.Receive())) return false;
        display->SetMonitor(monitor);
        mDisplayInfo = display;
        mAdapter = adapter;
        mCaps = new cDeviceCaps(adapter, this);
        mRegistry = new cResourceRegistry(this);
        mState = new cDeviceState(this, mCaps);
    } catch (const nBQGraphic4::cD3DException& failure) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "device: adapter %u left out: %s\n", adapter, failure.GetMessage());
        return false;
    }
    mCaps->Initialize(nullptr, mSettings.modeFlags);
    return true;
}

// ---- settings ----------------------------------------------------------------------------

bool cDevice::ApplySettings(const sDisplaySettings& settings) {
    if (settings.modeFlags != mSettings.modeFlags) ReleaseDeviceResources();
    mSettings = settings;
    const bool existed = mD3DDevice != nullptr;
    if (CreateOrReset()) return true;
    if (existed) {
        ReleaseDeviceResources();
        if (CreateOrReset()) return true;
    }
    ReleaseDeviceResources();
    return false;
}

bool cDevice::SetModeFlags(uint32_t flags) {
    if (flags == mSettings.modeFlags) return true;
    // The flags in the copy differ from the stored ones, so ApplySettings goes through a full
    // release and creation here, not a reset.
    if (IsUsable() && !mLost) {
        sDisplaySettings changed = mSettings;
        changed.modeFlags = flags;
        return ApplySettings(changed);
    }
    // Without a usable device the flags wait for the next ApplySettings.
    if (mCaps) mCaps->Initialize(nullptr, mSettings.modeFlags);
    return true;
}

// The release must come first, because it clears mLost; MarkLost then sets it again and sends the
// loss event. Afterwards there is no Direct3D device, yet HasDevice still answers true through
// mLost.
void cDevice::StoreSettingsAndMarkLost(const sDisplaySettings& settings) {
    ReleaseDeviceResources();
    mSettings = settings;
    MarkLost();
}

// The loss is announced once: the flag is set before the broadcast, so a listener that calls back
// in returns at once. ReleaseDeviceResources, CreateOrReset and BuildDeviceObjects clear the flag,
// after which a new loss is announced again.
void cDevice::MarkLost() {
    if (mLost) return;
    mLost = true;
    BroadcastDeviceEvent(kDeviceLost);
    if (auto window = DeviceWindow()) window->FillWithBrush();
}

void cDevice::BroadcastDeviceEvent(int32_t code) {
    sDeviceEventRecord record;
    record.code = code;
    BroadcastMessage(kDeviceEventID, 0, &record);
}

void cDevice::BroadcastRenderSceneStage(int32_t stage) {
    sRenderSceneEventRecord record;
    record.stage = stage;
    BroadcastMessage(kDeviceRenderSceneEventID, 0, &record);
}

// ---- release -----------------------------------------------------------------------------

void cDevice::EndSceneIfOpen() {
    if (mScene.Count() != 0) ThrowIfFailed(mD3DDevice->EndScene());
}

// Needs a live device and a device state; both callers check IsUsable first.
void cDevice::CloseOpenSceneAndReset() {
    EndSceneIfOpen();
    mState->ResetToDefaults(kStateAll);
    mState->Flush(kStateAll);
}

// Releases what this object made from the device or took from its swap chain. Direct3D 9 refuses a
// reset while default-pool resources or references to back buffers are held, so this runs before a
// reset as well as before the final release.
void cDevice::ReleaseOwnedD3DObjects() {
    ReleaseD3D(mEventQuery);
    ReleaseD3D(mFlushTarget);
    ReleaseD3D(mWorkaroundTexture);
    // The wrappers may be held elsewhere: they let go of the swap chain's surfaces now.
    auto detach = [](cKRAutoRef<cISurface>& surface) {
        if (!surface) return;
        cKRAutoRef<cISurfaceOwnerLink> link;
        // Attaching null for both owner and surface is what separates a wrapper from the swap
        // chain; dropping our reference alone would not do so while another holder keeps the
        // wrapper alive.
        if (surface->QueryInterface(cIResourceOwnerLink::kSurfaceIID, link.ReceiveVoid()))
            link->AttachAndRegister(nullptr, nullptr);
        surface.Reset();
    };
    for (auto& buffer : mBackBuffers) detach(buffer);
    detach(mDepthStencil);
    mBackBufferCount = 0;
}

// Can be called with or without a device, since each step checks for what it needs. Input is
// suspended here and is resumed by FinishCreateOrReset once a usable device exists.
void cDevice::ReleaseDeviceResources() {
    if (HasDevice())
        if (auto window = DeviceWindow()) window->SetInputSuspended(true);
    // Listeners hear of the release while the device still works and before the busy scope starts.
    // After a failed reset this step is skipped, because the device can no longer take calls.
    if (IsUsable()) {
        CloseOpenSceneAndReset();
        BroadcastDeviceEvent(kDeviceBeforeRelease);
    }
    Flush();
    {
        cBusyScope busy(mBusy);
        // The device goes last, after the registry, the state, the capabilities and the surfaces
        // have let go of it. The busy flag makes IsUsable false meanwhile, so code called from
        // these steps does not take the half-released device for a working one.
        if (mRegistry) mRegistry->ReleaseAll();
        if (mState) mState->ReleaseDeviceObjects();
        if (mCaps) mCaps->Initialize(nullptr, mSettings.modeFlags);
        ReleaseOwnedD3DObjects();
        ReleaseD3D(mD3DDevice);
    }
    // Clearing mLost as well makes HasDevice false: this is the state of having no device, as
    // distinct from having lost one.
    mFullScreen = false;
    mLost = false;
    mResetFailed = false;
    if (auto window = DeviceWindow()) {
        window->SetFullScreen(false);
        window->FillWithBrush();
    }
}

// ---- creation and reset --------------------------------------------------------------------

bool cDevice::ChooseMode(sDisplayMode* mode) {
    *mode = mSettings.mode;
    if (mSettings.IsDefaultMode()) return true;
    const std::vector<sDisplayMode> listed = mCaps->EnumDisplayModes(nullptr);
    if (ChooseFullScreenMode(mSettings.mode, listed, mode)) return true;
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kLogGroup, 2, "device: no display mode near %u x %u at %u Hz\n", mSettings.mode.width,
             mSettings.mode.height, mSettings.mode.refreshRate);
    return false;
}

// Picks the formats in the order in which they depend on each other: display, then back buffer,
// then depth-stencil, each checked against the earlier choices. A format from the settings wins if
// the adapter supports it in that combination.
bool cDevice::ChooseFormats(const sDisplayMode& mode, sChosenFormats* out) {
    out->display = mode == kDefaultDisplayMode ? GetPixelFormatRegistry()->GetUnknownPixelFormat() : mode.format;
    if (mSettings.backBufferFormat &&
        mCaps->IsFormatSupported(mSettings.backBufferFormat, kKindBackBuffer, out->display)) {
        out->backBuffer = mSettings.backBufferFormat;
    } else {
        // Takes the listed format with the most RGB bits. The comparison is strict, so the earlier
        // one wins a tie: from 16, 32 and 32 bits the first 32-bit format is kept.
        for (cIPixelFormat* format : mCaps->EnumFormats(kKindBackBuffer, out->display, cIRGBPixelFormat::kIID))
            if (!out->backBuffer || RGBBits(format) > RGBBits(out->backBuffer)) out->backBuffer = format;
    }
    if (!out->backBuffer) return false;
    if (mSettings.depthStencilFormat &&
        mCaps->IsDepthStencilSupported(mSettings.depthStencilFormat, kKindDepthStencilSurface, out->display,
                                       out->backBuffer)) {
        out->depthStencil = mSettings.depthStencilFormat;
    } else {
        const std::vector<cIPixelFormat*> listed =
            mCaps->EnumDepthStencilFormats(kKindDepthStencilSurface, out->display, out->backBuffer);
        // The wanted format is unsupported or absent here, but its stencil size still counts. If
        // it had 8 stencil bits, the first search asks for at least 8, and only when that finds
        // nothing does a second search drop the minimum. With no wanted format the minimum is
        // already 0 and one search is enough.
        const int32_t minStencil = StencilBitsOf(mSettings.depthStencilFormat);
        out->depthStencil = FindBestDepthStencilFormat(listed, kNoMinimum, minStencil, false);
        if (!out->depthStencil && minStencil != 0)
            out->depthStencil = FindBestDepthStencilFormat(listed, kNoMinimum, kNoMinimum, false);
    }
    return out->depthStencil != nullptr;
}

// Runs inside the busy scope of CreateOrReset, before a creation as well as a reset. State
// objects, surfaces and registry resources must be gone by the time Reset is called, or Direct3D
// rejects it.
void cDevice::PrepareForCreateOrReset() {
    if (auto window = DeviceWindow()) {
        window->SetInputSuspended(true);
        window->Activate(true);
    }
    mState->ReleaseDeviceObjects();
    ReleaseOwnedD3DObjects();
    mRegistry->ReleaseBeforeReset();
}

// mResetFailed keeps IsUsable false although the Direct3D device pointer remains. It is cleared by
// the next CreateOrReset or by a full release.
void cDevice::MarkResetFailed() {
    MarkLost();
    mResetFailed = true;
    mState->ReleaseDeviceObjects();
    mRegistry->ReleaseAll();
}

// mFullScreen still describes the mode before this reset, since BuildDeviceObjects updates it only
// afterwards; that is how the change from full screen to window is recognised. The second reset
// runs after the window has left its full-screen state, and its result is the one returned.
HRESULT cDevice::ResetExisting(D3DPRESENT_PARAMETERS* parameters, bool windowed) {
    static constexpr HRESULT kStop[] = {D3DERR_DEVICELOST, D3DERR_DRIVERINTERNALERROR};
    auto reset = [this](D3DPRESENT_PARAMETERS* copy) { return mD3DDevice->Reset(copy); };
    HRESULT result = RetryWithFallbacks(parameters, kStop, reset);
    // A device that leaves full screen for the window is reset once more in the window.
    if (KRD3DSucceeded(result) && windowed && mFullScreen) {
        mFullScreen = false;
        if (auto window = DeviceWindow()) window->SetFullScreen(false);
        result = RetryWithFallbacks(parameters, kStop, reset);
    }
    if (KRD3DFailed(result)) MarkResetFailed();
    return result;
}

HRESULT cDevice::CreateNew(D3DPRESENT_PARAMETERS* parameters, uint32_t behaviour) {
    const D3DDEVTYPE type = mCaps->GetDeviceType();
    IDirect3D9* d3d = GetDirect3D(int32_t(type));
    if (!d3d) return D3DERR_NOTAVAILABLE;
    const HWND window = WindowHandle();
    IDirect3DDevice9* made = nullptr;
    static constexpr HRESULT kStop[] = {D3DERR_DEVICELOST};
    const HRESULT created = RetryWithFallbacks(parameters, kStop, [&](D3DPRESENT_PARAMETERS* copy) {
        return d3d->CreateDevice(mAdapter, type, window, behaviour, copy, &made);
    });
    // With no device made, mLost alone records the loss, and HasDevice stays true because of it.
    if (created == D3DERR_DEVICELOST) MarkLost();
    if (KRD3DFailed(created)) return created;
    // The pointer is stored before the steps that can throw, so a later ReleaseDeviceResources
    // finds the device and frees it.
    mD3DDevice = made;
    mRegistry->MeasureTextureMemory(mAdapter, mD3DDevice, type);
    // Reset may write into the structure it is given, so it gets a copy; the caller goes on to
    // read the back buffer count and format from the original.
    D3DPRESENT_PARAMETERS copy = *parameters;
    const HRESULT reset = mD3DDevice->Reset(&copy);
    if (reset == D3DERR_DRIVERINTERNALERROR) throw cError(cError::kInternalDriverError);
    // Any other failure leaves a device that cannot draw: it must not be announced usable.
    if (KRD3DFailed(reset)) {
        mResetFailed = true;
        MarkLost();
    }
    return reset;
}

// Fills at most kMaxBackBufferCount slots, then the depth-stencil slot. The count is raised after
// each buffer, so if a later one throws, it still matches the buffers that were attached.
void cDevice::AttachBackBuffers(uint32_t count) {
    auto attach = [this](uint32_t classId, cKRAutoRef<cISurface>& into, IDirect3DSurface9* surface) {
        cKRAutoRef<cISurface> wrapper;
        cKRAutoRef<cISurfaceOwnerLink> link;
        const bool made = KRCreateInstance(classId, wrapper.Receive()) &&
                          wrapper->QueryInterface(cIResourceOwnerLink::kSurfaceIID, link.ReceiveVoid());
        if (made) link->AttachAndRegister(this, surface);
        // GetBackBuffer and GetDepthStencilSurface add a reference for the caller, which is given
        // back here. This comes before the throw, so the surface is not leaked when no wrapper
        // could be made.
        surface->Release();
        if (!made) throw nBQGraphic4::cD3DException(E_NOINTERFACE);
        into = wrapper;
    };
    for (uint32_t i = 0; i < count && i < kMaxBackBufferCount; ++i) {
        IDirect3DSurface9* surface = nullptr;
        ThrowIfFailed(mD3DDevice->GetBackBuffer(0, i, D3DBACKBUFFER_TYPE_MONO, &surface));
        attach(cRenderTargetSurface::kCLSID, mBackBuffers[i], surface);
        mBackBufferCount = i + 1;
    }
    IDirect3DSurface9* depth = nullptr;
    ThrowIfFailed(mD3DDevice->GetDepthStencilSurface(&depth));
    attach(cDepthStencilSurface::kCLSID, mDepthStencil, depth);
}

// Makes what Flush waits on: an event query if possible, otherwise a small lockable render target.
// A software device gets neither. An unavailable query is no error, it just leads to the render
// target; other failures throw.
void cDevice::MakeSynchronisationObjects(D3DFORMAT backBufferFormat) {
    if (mCaps->GetDeviceType() == D3DDEVTYPE_SW) return;
    if (mCaps->GetOptionFlag(kOptionQueriesOK)) {
        IDirect3DQuery9* query = nullptr;
        const HRESULT result = mD3DDevice->CreateQuery(D3DQUERYTYPE_EVENT, &query);
        if (result == D3D_OK) {
            mEventQuery = query;
        } else {
            if (query) query->Release();
            if (result != D3DERR_NOTAVAILABLE && KRD3DFailed(result)) throw nBQGraphic4::cD3DException(result);
        }
    }
    if (!mEventQuery)
        ThrowIfFailed(mD3DDevice->CreateRenderTarget(kFlushTargetSize, kFlushTargetSize, backBufferFormat,
                                                     D3DMULTISAMPLE_NONE, 0, 1, &mFlushTarget, nullptr));
    if (mCaps->GetOptionFlag(kOptionCreateWorkaroundTexture))
        ThrowIfFailed(mD3DDevice->CreateTexture(kWorkaroundTextureSize, kWorkaroundTextureSize, 1, 0, D3DFMT_DXT1,
                                                D3DPOOL_DEFAULT, &mWorkaroundTexture, nullptr));
}

// Needs the capabilities refreshed from the live device first, because the synchronisation objects
// are chosen by their option flags. It runs after the busy scope has ended.
bool cDevice::BuildDeviceObjects(const D3DPRESENT_PARAMETERS& parameters, bool created) {
    mLost = false;
    mResetFailed = false;
    mFullScreen = !parameters.Windowed;
    mCaps->Initialize(mD3DDevice, mSettings.modeFlags);
    mRegistry->ReleaseMismatched();
    AttachBackBuffers(parameters.BackBufferCount);
    MakeSynchronisationObjects(parameters.BackBufferFormat);

    mState->InitializeFromDevice(mD3DDevice);
    // ValidateDevice judges the current device state, so a position-only vertex format is set for
    // it and the vertex declaration is cleared afterwards, before an ordinary validation failure
    // is returned.
    ThrowIfFailed(mD3DDevice->SetFVF(D3DFVF_XYZ));
    uint32_t passes = 0;
    const HRESULT validation = mD3DDevice->ValidateDevice(&passes);
    if (validation == D3DERR_DEVICELOST) {
        MarkLost();
        return false;
    }
    if (validation == D3DERR_DRIVERINTERNALERROR) throw cError(cError::kInternalDriverError);
    ThrowIfFailed(mD3DDevice->SetVertexDeclaration(nullptr));
    if (KRD3DFailed(validation)) return false;

    // A windowed reset is done at this point. A new device, or one in full screen, goes on to
    // present its first frames.
    if (!mFullScreen && !created) return true;
    const HRESULT presented = PresentFirstFrames(mD3DDevice, mBackBufferCount);
    // A loss at this point still returns true; FinishCreateOrReset sees mLost and answers false.
    if (presented == D3DERR_DEVICELOST)
        MarkLost();
    else if (presented == D3DERR_DRIVERINTERNALERROR)
        throw cError(cError::kInternalDriverError);
    else
        ThrowIfFailed(presented);
    return true;
}

// Must run outside the busy scope, since IsUsable is false within it. The window is brought in
// line with the result in either case, and input stays suspended unless the device is usable.
// Listeners get the created event first and the late one second, and both before an interrupted
// scene is begun again.
bool cDevice::FinishCreateOrReset() {
    const bool usable = IsUsable();
    if (auto window = DeviceWindow()) {
        window->Activate(true);
        window->SetFullScreen(mFullScreen);
        window->SetInputSuspended(!usable);
        if (!usable || mLost) window->FillWithBrush();
    }
    if (!usable || mLost) return false;
    BroadcastDeviceEvent(kDeviceCreated);
    BroadcastDeviceEvent(kDeviceCreatedLate);
    if (mScene.Count() != 0) ThrowIfFailed(mD3DDevice->BeginScene());
    return true;
}

// Modes and formats are settled before anything is torn down for the reset. If no match is found,
// the device there was is released too.
bool cDevice::CreateOrReset() {
    if (!mCaps) return false;
    // Chooses the device type and lists the modes this attempt works with.
    mCaps->Initialize(mD3DDevice, mSettings.modeFlags);
    sDisplayMode mode;
    sChosenFormats formats;
    if (!ChooseMode(&mode) || !ChooseFormats(mode, &formats)) {
        ReleaseDeviceResources();
        return false;
    }
    BroadcastDeviceEvent(kDeviceBeforeCreate);
    // An existing usable device is brought to rest before the reset: its scene is closed, its
    // state returned to defaults and its managed resources evicted from video memory. Flush then
    // waits for the GPU to finish.
    if (IsUsable()) {
        CloseOpenSceneAndReset();
        ThrowIfFailed(mD3DDevice->EvictManagedResources());
    }
    Flush();

    const bool windowed = mode == kDefaultDisplayMode;
    D3DPRESENT_PARAMETERS parameters{};
    bool succeeded = false;
    bool created = false;
    {
        cBusyScope busy(mBusy);
        // With the old loss cleared, a loss during this attempt is announced again, as MarkLost
        // ignores a device already marked.
        mLost = false;
        mResetFailed = false;
        PrepareForCreateOrReset();
        if (!windowed)
            if (auto window = DeviceWindow()) window->SetFullScreen(true);

        sPresentInputs inputs;
        inputs.mode = mode;
        inputs.backBufferFormat = D3DFORMAT(formats.backBuffer->GetFormatCode());
        inputs.depthStencilFormat = D3DFORMAT(formats.depthStencil->GetFormatCode());
        inputs.window = WindowHandle();
        inputs.caps = mCaps;
        inputs.displayFormat = formats.display;
        inputs.backBufferPixelFormat = formats.backBuffer;
        parameters = BuildPresentParameters(mSettings, inputs);
        const uint32_t behaviour = ChooseBehaviorFlags(mCaps, mSettings.modeFlags);

        // Read before CreateNew sets the pointer; BuildDeviceObjects needs to know later whether
        // the device is new.
        created = mD3DDevice == nullptr;
        const HRESULT result = created ? CreateNew(&parameters, behaviour) : ResetExisting(&parameters, windowed);
        succeeded = KRD3DSucceeded(result) && mD3DDevice;
    }
    if (succeeded) succeeded = BuildDeviceObjects(parameters, created);
    return FinishCreateOrReset();
}

}  // namespace nKRGraphic4
