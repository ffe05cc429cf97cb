/*
 * Ties the display list to the device, the property service, the frame and the scene. Construction
 * sets up a renderer, the view contexts and the dynamic buffers, then connects a separately
 * counted listener whose device events rebuild the buffers and the quad. Init subscribes the perf
 * switches and Shutdown undoes it, so the two belong in pairs. BeginFrame moves the frame number
 * that BeginScene hands to the dump, and BeginScene and EndScene bracket the views. Slot, buffer
 * and light work is passed on to the members that hold that state.
 */
#include "materials/displaylist/KRDisplayList.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "materials/displaylist/KRDisplayListRenderer.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/drawing/SGClipSpaceQuad.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRMessage2.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4System.h"
#include "properties/KPPropertyService.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"

#include <algorithm>
#include <cstring>

using namespace nKRGraphic4;

namespace {

constexpr size_t kEventKindOffset = 4;
constexpr int32_t kDeviceBecameUsable = 1;
// The device state's reset of what a scene set.
constexpr uint32_t kDisplayListResetForScene = 8;

}  // namespace

cKRDisplayList::cKRDisplayList() : mPerfListener(this), mDeviceListener(new cDeviceListener(this)) {
    SetDefaultRenderer(nullptr);
    SetRenderContextCount(kDefaultRenderContexts);
    // Made before any device (the program opens it after the services start): the
    // buffers come with the first device event then.
    mBuffers.Remake();
    ListenToDevice();
}

cKRDisplayList::~cKRDisplayList() {
    StopListening();
    // The listener is counted on its own and may outlive this object, so its back pointer is
    // cleared; HandleMessage then ignores later events.
    mDeviceListener->Forget();
}

void cKRDisplayList::SetRenderContextCount(uint32_t count) { mViews.SetPoolSize(count); }

// Null brings back a newly made built-in renderer, so GetDefaultRenderer has one to answer from
// construction on.
void cKRDisplayList::SetDefaultRenderer(cIDisplayListRenderer* renderer) {
    if (renderer) {
        mDefaultRenderer = renderer;
        return;
    }
    mDefaultRenderer = cKRAutoRef<cIDisplayListRenderer>(new cKRDisplayListRenderer);
}

void cKRDisplayList::MakeQuad() { mQuad = cKRAutoRef<cIGeometryParts>(new cSGClipSpaceQuad); }

// ---- scenes -------------------------------------------------------------------------------

void cKRDisplayList::BeginScene() {
    if (cIDevice* device = GetCurrentDevice()) device->BeginScene();
    // Set even without a current device, so IsInScene follows the calls and not the device.
    mInScene = true;
    mViews.Clear();
    if (mDump.IsOn()) mDump.WriteScene(mFrameNumber);
}

void cKRDisplayList::EndScene() {
    mViews.Clear();
    mInScene = false;
    if (cIDevice* device = GetCurrentDevice()) {
        // The state is reset while the device's scene is still open, before its EndScene.
        if (cIDeviceState* state = device->GetDeviceState()) state->ResetToDefaults(kDisplayListResetForScene);
        device->EndScene();
    }
    mDump.EndScene();
}

bool cKRDisplayList::StartFrameDump(const char* path, uint32_t frames) { return mDump.Start(path, frames); }

cIKRUnknown* cKRDisplayList::Create() { return static_cast<cIDisplayList*>(new cKRDisplayList); }

bool cKRDisplayList::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIDisplayList::kIID) return KRAnswerInterface<cIDisplayList>(this, out);
    *out = nullptr;
    return false;
}

// ---- life ---------------------------------------------------------------------------------

bool cKRDisplayList::Init() {
    mMaterialManager = GetSGMaterialManager();
    if (cKRServiceRef<cIKPPropertyService> properties(kKRApplicationPropertiesServiceID); properties) {
        const AnyBoolean on(true);
        // Each switch is registered with true as its value, matching the initial state of mPerf.
        // The listener forwards its counting to the display list, so a reference kept with the
        // registration holds the whole list until Shutdown removes it.
        for (const sPerfProperty& p : kPerfProperties) properties->AddListener(&mPerfListener, p.id, p.name, &on);
    }
    return true;
}

bool cKRDisplayList::Shutdown() {
    mMaterialManager = nullptr;
    if (cKRServiceRef<cIKPPropertyService> properties(kKRApplicationPropertiesServiceID); properties) {
        for (const sPerfProperty& p : kPerfProperties) properties->RemoveListener(&mPerfListener, p.id, p.name);
    }
    return true;
}

// Answers false for a null message or an id outside kPerfProperties. A known id counts as handled
// even when it carries no notice or no boolean, and the switch then keeps its value.
bool cKRDisplayList::OnPerfChanged(cIKRMessage2* message) {
    if (!message) return false;
    const uint32_t id = message->GetType();
    auto at = std::find_if(kPerfProperties.begin(), kPerfProperties.end(),
                           [id](const sPerfProperty& p) { return p.id == id; });
    if (at == kPerfProperties.end()) return false;
    cKRAutoRef<cIKPPropertyNotice> notice;
    if (!message->QueryInterface(cIKPPropertyNotice::kIID, notice.ReceiveVoid())) return true;
    const AnyValue* value = notice->GetValue();
    if (value && value->GetTypeId() == AnyBoolean::kTypeId)
        mPerf[size_t(at - kPerfProperties.begin())] = static_cast<const AnyBoolean*>(value)->Get();
    return true;
}

// ---- frames and part slots --------------------------------------------------------------

void cKRDisplayList::BeginFrame(float time) {
    ++mFrameNumber;
    mFrameTime = time;
    mSlots.AdvanceFrame();
}

int32_t cKRDisplayList::AllocatePartSlots(uint32_t count) { return mSlots.Allocate(count); }

int32_t cKRDisplayList::ReallocatePartSlots(int32_t first, uint32_t oldCount, uint32_t newCount) {
    return mSlots.Reallocate(first, oldCount, newCount);
}

void cKRDisplayList::ReleasePartSlots(int32_t first, uint32_t count) { mSlots.Release(first, count); }

void cKRDisplayList::GetStatistics(uint32_t* out, bool reset) {
    // The counts are copied before any reset, so a call with reset still reports the old values.
    // out needs room for kStatisticsCount words; null with reset just clears. The two light counts
    // come from the lighting, which keeps its own.
    std::array<uint32_t, kStatisticsCount> statistics = mStatistics;
    statistics[kCachedLights] = mLighting.GetCachedLights();
    statistics[kChosenLights] = mLighting.GetChosenLights();
    if (out) std::copy(statistics.begin(), statistics.end(), out);
    if (!reset) return;
    mStatistics.fill(0);
    mLighting.ResetCounts();
}

// ---- dynamic buffers --------------------------------------------------------------------

void cKRDisplayList::SetDynamicBufferSizes(uint32_t vertexKB, uint32_t indexKB) { mBuffers.SetSizes(vertexKB, indexKB); }

void cKRDisplayList::GetDynamicBufferSizes(uint32_t* vertexKB, uint32_t* indexKB) {
    mBuffers.GetSizes(vertexKB, indexKB);
}

void cKRDisplayList::cDeviceListener::HandleMessage(uint32_t messageId, uintptr_t word, void* data,
                                                    cIKRConnectable* source) {
    cKRConnectable::HandleMessage(messageId, word, data, source);
    if (messageId != kMsgCurrentDeviceEvent || !data || !mOwner) return;
    int32_t kind = 0;
    // Copied bytewise, so the event data needs no particular alignment for the 32-bit read at byte
    // 4.
    std::memcpy(&kind, static_cast<const uint8_t*>(data) + kEventKindOffset, sizeof kind);
    if (kind != kDeviceBecameUsable) return;
    mOwner->mBuffers.Remake();
    mOwner->MakeQuad();
}

void cKRDisplayList::ListenToDevice() {
    cKRServiceRef<cIKRConnectable> system(kSystemServiceID, cISystem::kIID);
    // Without the system service nothing is connected and mDeviceSource stays null, which makes
    // StopListening return at once.
    if (!system) return;
    system->Connect(kMsgCurrentDeviceEvent, mDeviceListener.Get(), kMsgCurrentDeviceEvent);
    mDeviceSource = system.Get();
}

void cKRDisplayList::StopListening() {
    if (!mDeviceSource) return;
    // Only while the same system still runs: a stopped framework took its connections along.
    cKRServiceRef<cIKRConnectable> system(kSystemServiceID, cISystem::kIID);
    // mDeviceSource holds no reference, so it is compared by address before it is called; with the
    // system gone, the pointer is just dropped.
    if (system.Get() == mDeviceSource)
        mDeviceSource->Disconnect(kMsgCurrentDeviceEvent, mDeviceListener.Get(), kMsgCurrentDeviceEvent);
    mDeviceSource = nullptr;
}
