// The orbit camera's memory: the seven saved views and the saved state.
#include "camera/cameras/NQAngles.h"
#include "camera/cameras/NQOrbitCameraController.h"
#include "framework/files/KRStream.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer2.h"
#include "framework/com/KRServiceLookups.h"

#include <algorithm>
#include <climits>

namespace {

constexpr float kOrbitViewsDefaultNearClip = 1.0f;
constexpr float kOrbitViewsDefaultFarClip = 100.0f;
constexpr float kOrbitViewsDefaultFieldOfView = 1.0471976f;
constexpr const char* kOrbitViewsLogGroup = "NQOrbitCamera";
constexpr int32_t kOrbitViewsLogError = 2;

void OrbitViewsSendSaved(uint32_t type) {
    cIKRMessageServer2* server = KRGetMessageServer2();
    if (!server) return;
    cKRAutoRef<cIKRMessage2> message;
    if (!server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid()) || !message) return;
    message->SetType(type);
    server->SendMessage(message);
}

// A stored unsigned index as a signed one; indices past the int32 range saturate.
int32_t OrbitViewsIndex(uint32_t index) { return index > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(index); }

}  // namespace

void cNQOrbitCameraController::SaveView(int32_t index) {
    if (index < 0 || size_t(index) >= kNQOrbitSavedViewCount) return;
    sNQOrbitSavedView& view = mSavedViews[size_t(index)];
    view.present = true;
    view.zoomIndex = mZoomIndex;
    view.zoomIsFree = mZoomIsFree;
    view.zoomDistance = mZoomDistance.current;
    view.headingIndex = mHeadingIndex;
    view.headingIsFree = mHeadingIsFree;
    view.heading = mHeading.current;
    view.nearClip = mNearClip.current;
    view.farClip = mFarClip.current;
    view.fieldOfView = mFieldOfView.current;
    view.pitchBlend = mPitchBlend.current;
    view.centre = mCentre.current;
    OrbitViewsSendSaved(kMsgViewSaved);
}

void cNQOrbitCameraController::RestoreView(int32_t index) {
    if (index < 0 || size_t(index) >= kNQOrbitSavedViewCount || !mSavedViews[size_t(index)].present) return;
    const sNQOrbitSavedView view = mSavedViews[size_t(index)];
    SetZoomIndex(view.zoomIndex);
    mZoomIsFree = view.zoomIsFree;
    const float distance = ClampDistance(view.zoomDistance);
    mFreeZoomDistance = distance;
    SetHeadingIndex(view.headingIndex);
    mHeadingIsFree = view.headingIsFree;
    mHeading.SetTarget(NQWrapAngle(view.heading));
    mNearClip.SetTarget(view.nearClip);
    mFarClip.SetTarget(view.farClip);
    mFieldOfView.SetTarget(view.fieldOfView);
    mPitchBlend.SetTarget(view.pitchBlend);
    mZoomDistance.SetTarget(distance);
    SetCentreTarget(view.centre);
    SetTrackingEnabled(false);
}

sNQOrbitSavedView cNQOrbitCameraController::CaptureView() {
    SaveView(0);
    return mSavedViews[0];
}

void cNQOrbitCameraController::RestoreCapturedView(const sNQOrbitSavedView& view) {
    mSavedViews[0] = view;
    RestoreView(0);
}

bool cNQOrbitCameraController::WriteState(cIKROStream& stream) {
    SaveView(0);
    return NQWriteOrbitState(stream, mSavedViews);
}

void cNQOrbitCameraController::RepairRecord(sNQOrbitSavedView* view) const {
    const int32_t last = int32_t(mZoomDistances.size()) - 1;
    view->zoomIndex = last < 0 ? 0 : std::clamp(view->zoomIndex, 0, last);
    view->zoomDistance = ClampDistance(view->zoomDistance);
    view->headingIndex = WrappedHeadingIndex(view->headingIndex);
    const bool clips = !mNearClips.empty() && !mFarClips.empty();
    view->nearClip = clips ? mNearClips.front() : kOrbitViewsDefaultNearClip;
    view->farClip = clips ? mFarClips.front() : kOrbitViewsDefaultFarClip;
    view->fieldOfView = mFovs.empty() ? kOrbitViewsDefaultFieldOfView : mFovs.front();
}

void cNQOrbitCameraController::ApplyRecordState(const sNQOrbitState& state) {
    for (size_t i = 0; i < state.count; ++i) {
        if (!state.views[i].present) {
            mSavedViews[i].present = false;
            continue;
        }
        mSavedViews[i] = state.views[i];
        RepairRecord(&mSavedViews[i]);
    }
    RestoreView(0);
    SnapAll();
    if (!mZoomDistances.empty()) mZoomDistance.current = mZoomDistances.front();
}

void cNQOrbitCameraController::ApplyOldState(const sNQOrbitState& state) {
    SetZoomIndex(OrbitViewsIndex(state.zoomIndex));
    if (!mZoomDistances.empty()) mZoomDistance.current = mZoomDistances.front();
    // Near clips without far clips have no pair to take: the clips stay as they are.
    if (!mNearClips.empty() && !mFarClips.empty()) {
        mNearClip.current = mNearClips.front();
        mFarClip.current = mFarClips.front();
    }
    SetHeadingIndex(OrbitViewsIndex(state.headingIndex));
    // An empty heading table has no entry to take: the heading stays.
    if (!mHeadings.empty()) mHeading.current = mHeadings[size_t(mHeadingIndex)];
    mCentre.current = mCentre.target = state.centre;
    mCentre.initialised = true;
    if (state.hasPitchBlend) {
        mPitchBlend.current = mPitchBlend.target = std::clamp(state.pitchBlend, 0.0f, 1.0f);
        mPitchBlend.initialised = true;
    }
    mSavedViews = NQOrbitSavedViews{};
}

bool cNQOrbitCameraController::ReadState(cIKRIStream& stream) {
    sNQOrbitState state;
    const char* failed = nullptr;
    if (!NQReadOrbitState(stream, &state, &failed)) {
        cBQDebugMessage(8, "NQOrbitCamera", __LINE__)
            .Log(kOrbitViewsLogGroup, kOrbitViewsLogError,
                 "Saved camera state (version %u): field %s is missing or not finite; state ignored\n",
                 unsigned(state.version), failed ? failed : "?");
        return false;
    }
    if (state.version >= sNQOrbitState::kFirstRecordVersion)
        ApplyRecordState(state);
    else
        ApplyOldState(state);
    mStateRestored = true;
    return true;
}
