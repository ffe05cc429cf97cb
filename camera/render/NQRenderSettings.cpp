/*
 * Connects the graphics system, the configuration manager and the properties listener behind one
 * object. Init makes the listener and Shutdown drops it; outside that span the calls that are
 * handed on to it do nothing. A device event travels from HandleMessage to the listener, which
 * refreshes the renderer. GetSummary goes its own way and reads the current device and the
 * property set directly, so it needs no Init.
 */
#include "camera/render/NQRenderSettings.h"

#include "properties/KPPropertyService.h"
#include "camera/render/NQRenderSettingsListener.h"
#include "console/INQConfigurationManager.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRString.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/device/KRGraphic4System.h"

namespace {

constexpr uint32_t kConfigurationManagerCLSID = 0x0a1d8285;
// The graphics system's event carries a record whose second word says what happened.
constexpr int32_t kDeviceBecameCurrent = 1;

// Reads the second 32-bit word of the record; without a record the answer is -1, which differs
// from kDeviceBecameCurrent.
int32_t RecordKind(const void* data) { return data ? static_cast<const int32_t*>(data)[1] : -1; }

}  // namespace

cNQRenderSettings::cNQRenderSettings() = default;

// After a Shutdown that disconnected from the system both steps do nothing: the flag is clear and
// mListener is empty.
cNQRenderSettings::~cNQRenderSettings() {
    // A caller that skipped Shutdown leaves no connection to a destroyed object.
    FollowCurrentDevice(false);
    if (mListener) mListener->Shutdown();
}

cIKRUnknown* cNQRenderSettings::Create() { return static_cast<cINQRenderSettings*>(new cNQRenderSettings); }

bool cNQRenderSettings::QueryInterface(uint32_t iid, void** out) {
    if (iid == cINQRenderSettings::kIID) return KRAnswerInterface<cINQRenderSettings>(this, out);
    return cObjectBase::QueryInterface(iid, out);
}

// The table is built on the first call and shared by all instances.
const cKREventTypeTable& cNQRenderSettings::GetEventTable() {
    static const nKRGraphic4::cClassMessageTable table{nKRGraphic4::kEventCurrentDevice};
    return table.GetTable();
}

void cNQRenderSettings::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    cObjectBase::HandleMessage(messageId, word, data, source);
    if (messageId == nKRGraphic4::kMsgCurrentDeviceEvent && RecordKind(data) == kDeviceBecameCurrent && mListener)
        mListener->RefreshRenderer();
}

// Safe to repeat: the flag keeps a second call from connecting twice. It changes only after the
// system was reached, so a call made while the service is absent can be tried again later.
void cNQRenderSettings::FollowCurrentDevice(bool follow) {
    if (follow == mFollowingDevice) return;
    cKRServiceRef<nKRGraphic4::cISystem> system(nKRGraphic4::kSystemServiceID);
    if (!system) return;
    const uint32_t id = nKRGraphic4::kMsgCurrentDeviceEvent;
    if (follow) {
        system->Connect(id, this, id);
    } else {
        system->Disconnect(id, this, id);
    }
    mFollowingDevice = follow;
}

// The answer speaks for the configuration manager alone; after false the listener is still in
// place and the device is still followed where the system exists.
bool cNQRenderSettings::Init() {
    // A listener from an earlier Init would otherwise stay registered and keep acting.
    if (mListener) mListener->Shutdown();
    mListener = new cNQRenderSettingsListener;
    bool configured = false;
    mConfigurationManager.Reset();
    cIKRCOM* com = KRGetCOM();
    if (com && com->CreateInstance(kConfigurationManagerCLSID, cINQConfigurationManager::kIID,
                                   mConfigurationManager.ReceiveVoid()))
        configured = mConfigurationManager->Init();
    // Comes after the listener is made, so that a device event finds something to refresh.
    FollowCurrentDevice(true);
    return configured;
}

// Disconnects first, so no device event arrives while the listener is being taken down. True needs
// both the manager and the listener to succeed; if the manager answers false, the listener is
// still shut down and the answer is false.
bool cNQRenderSettings::Shutdown() {
    FollowCurrentDevice(false);
    bool done = false;
    // Held objects are checked: Shutdown may come without Init, or after the manager
    // could not be made.
    if (mConfigurationManager && mConfigurationManager->Shutdown())
        done = mListener ? mListener->Shutdown() : false;
    else if (mListener)
        mListener->Shutdown();
    mListener.Reset();
    return done;
}

cIKRUnknown* cNQRenderSettings::GetConfigurationManager() { return mConfigurationManager.Get(); }

void cNQRenderSettings::RegisterProperties() {
    if (mListener) mListener->RegisterProperties();
}

void cNQRenderSettings::SetSceneRoot(cIKRUnknown* node) {
    if (mListener) mListener->SetSceneRoot(node);
}

void cNQRenderSettings::SetBloom(float a, float b, float c, float d) {
    // The array length must match the float count of the parameter's entry in kPostParameters,
    // because that count decides how much is copied: four here, three for the vignette, one for
    // the other two.
    const float values[] = {a, b, c, d};
    if (mListener) mListener->SetPostProcessingParameter(kNQBloom, values);
}

void cNQRenderSettings::SetVignette(float a, float b, float c) {
    const float values[] = {a, b, c};
    if (mListener) mListener->SetPostProcessingParameter(kNQVignette, values);
}

void cNQRenderSettings::SetFilmGrain(float a) {
    if (mListener) mListener->SetPostProcessingParameter(kNQFilmGrain, &a);
}

void cNQRenderSettings::SetLetterbox(float a) {
    if (mListener) mListener->SetPostProcessingParameter(kNQLetterbox, &a);
}

cIKRUnknown* cNQRenderSettings::GetRenderer() { return mListener ? mListener->GetRenderer() : nullptr; }

// Starts from an empty summary so that nothing of an earlier call remains.
void cNQRenderSettings::GetSummary(cIKRString& out) {
    mSummary = sNQRenderSummary{};
    NQReadSummaryDevice(mSummary, nKRGraphic4::GetCurrentDevice());
    cKRServiceRef<cIKRPropertySet> properties(cKPPropertyService::kServiceID);
    NQReadSummaryOptions(mSummary, properties.Get());
    // Computed from the device and option fields, so it has to follow both reads.
    mSummary.renderTargetEstimate = NQEstimateRenderTargets(mSummary);
    out.AssignCString(NQFormatRenderSummary(mSummary).c_str());
}
