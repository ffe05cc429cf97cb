// The orbit camera's memory: the seven saved views and the saved state.
#include "camera/cameras/NQOrbitCameraController.h"
#include "framework/files/KRStream.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer2.h"
#include "framework/com/KRServiceLookups.h"

#include <algorithm>
#include <climits>

namespace {

constexpr const char* kOrbitViewsLogGroup = "NQOrbitCamera";
constexpr int32_t kOrbitViewsLogError = 2;

// Announces a saved view. Without a server or a message nothing is sent, and the save itself still
// stands.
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

// Stores the present selection and motion values in one of the slots 0 to 6; other indices are
// ignored.
void cNQOrbitCameraController::SaveView(int32_t index) {
    if (index < 0 || size_t(index) >= kNQOrbitSavedViewCount) return;
    // The carried words of the slot stay as they were.
    sNQOrbitSavedView view = mMemory.GetView(size_t(index));
    // RestoreView refuses a slot without this flag.
    view.present = true;
    mOrbit.CaptureSelection(&view);
    mMotion.CaptureInto(&view);
    mMemory.PutView(size_t(index), view);
    // Sent after the slot is filled, so a receiver that asks for the view gets the new one.
    OrbitViewsSendSaved(kMsgViewSaved);
}

// Ignores indices outside the slots and slots that hold no view. The range test must stay in
// front, because GetView is called with the index in the same condition.
void cNQOrbitCameraController::RestoreView(int32_t index) {
    if (index < 0 || size_t(index) >= kNQOrbitSavedViewCount || !mMemory.GetView(size_t(index)).present) return;
    const sNQOrbitSavedView view = mMemory.GetView(size_t(index));
    // The selection comes first because AimAt is given the free zoom distance that it has just
    // restored.
    mOrbit.RestoreSelection(view);
    mMotion.AimAt(view, mOrbit.FreeZoomDistance());
    // Tracking would otherwise draw the centre away from the restored one towards the followed
    // node.
    SetTrackingEnabled(false);
}

// Uses slot 0 as its working place, so a view saved there earlier is overwritten, and the saved
// message is sent as well.
sNQOrbitSavedView cNQOrbitCameraController::CaptureView() {
    SaveView(0);
    return mMemory.GetView(0);
}

// Also replaces slot 0. A view that is not marked present is stored but moves nothing.
void cNQOrbitCameraController::RestoreCapturedView(const sNQOrbitSavedView& view) {
    mMemory.PutView(0, view);
    RestoreView(0);
}

// Refreshes slot 0 first, so the written state holds the present pose where ApplyRecordState looks
// for it.
bool cNQOrbitCameraController::WriteState(cIKROStream& stream) {
    SaveView(0);
    return mMemory.Write(stream);
}

// Views are repaired against the present tables, so the camera's definition should be applied
// before a state is read. Slots at and past the stored count are not touched.
void cNQOrbitCameraController::ApplyRecordState(const sNQOrbitState& state) {
    for (size_t i = 0; i < state.count; ++i) {
        if (!state.views[i].present) {
            mMemory.MarkAbsent(i);
            continue;
        }
        sNQOrbitSavedView view = state.views[i];
        mOrbit.RepairView(&view);
        mMemory.PutView(i, view);
    }
    RestoreView(0);
    SnapAll();
    // Done after the snap and to the current distance only, so the zoom starts at the farthest
    // level and still aims at the restored distance.
    if (mOrbit.ZoomLevelCount() > 0)
        mMotion.SetCurrent(cNQOrbitCameraMotion::kZoomDistance, mOrbit.FarthestDistance());
}

// Applies the single pose of versions before 3, which is given by table indices instead of a full
// view.
void cNQOrbitCameraController::ApplyOldState(const sNQOrbitState& state) {
    // Saturating matters here: a plain cast of 4294967295 would give -1 and clamp to the first
    // level, while INT32_MAX clamps to the last.
    SetZoomIndex(OrbitViewsIndex(state.zoomIndex));
    if (mOrbit.ZoomLevelCount() > 0)
        mMotion.SetCurrent(cNQOrbitCameraMotion::kZoomDistance, mOrbit.FarthestDistance());
    // Near clips without far clips have no pair to take: the clips stay as they are.
    float nearClip = 0.0f, farClip = 0.0f;
    if (mOrbit.FirstClips(&nearClip, &farClip)) {
        mMotion.SetCurrent(cNQOrbitCameraMotion::kNearClip, nearClip);
        mMotion.SetCurrent(cNQOrbitCameraMotion::kFarClip, farClip);
    }
    // Must precede the SelectedHeading call below, which reads the chosen index.
    SetHeadingIndex(OrbitViewsIndex(state.headingIndex));
    // An empty heading table has no entry to take: the heading stays.
    if (mOrbit.HasHeadings()) mMotion.SetHeadingCurrent(mOrbit.SelectedHeading());
    mMotion.JumpCentre(state.centre);
    if (state.hasPitchBlend)
        mMotion.Jump(cNQOrbitCameraMotion::kPitchBlend, std::clamp(state.pitchBlend, 0.0f, 1.0f));
    // The older layout carries no saved views, so those from before the load are dropped.
    mMemory.Clear();
}

// Reads the whole stream into a local state before applying any of it, so a failed read is logged
// and leaves the camera as it was.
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
    // FrameNode checks this mark and then keeps the restored centre and zoom instead of framing
    // the scene.
    mMemory.SetRestored();
    return true;
}
