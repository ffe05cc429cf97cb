/*
 * Runs the orbit camera's frame. Keyboard steps, the pending move, zoom, tracking and heading
 * first set targets on the shared motion member; one step then glides the current values towards
 * them, and the pose computed from those values is written to the viewer. Targets therefore have
 * to be in place before the step. Settings calls pass straight to the member that owns the topic
 * and reach the viewer at a later Update.
 */
#include "camera/cameras/NQOrbitCameraController.h"

#include "camera/cameras/NQAngles.h"
#include "camera/cameras/NQCameraDefinition.h"
#include "camera/cameras/NQCameraMessages.h"
#include "console/INQGameComponents.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRMessage2.h"
#include "math/AlmostEqual.h"
#include "math/KRRigidTransform.h"
#include "math/Matrix3f.h"
#include "scenegraph/nodes/IViewerRefNodeStandard.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kOrbitOrthographicScale = 0.2f;

bool OrbitPosesEqual(const cKRRigidTransform& viewer, const Vector3f& position, const Quaternionf& orientation) {
    const Vector3f& p = viewer.translation;
    if (!KRFloatsAlmostEqual(p.x, position.x) || !KRFloatsAlmostEqual(p.y, position.y) ||
        !KRFloatsAlmostEqual(p.z, position.z))
        return false;
    const Quaternionf& q = viewer.rotation;
    // A quaternion and its negation describe the same rotation, so (0, 0, 0, 1) and (0, 0, 0, -1)
    // must compare equal. Without the second try a mere sign flip would count as a new pose and
    // post a message.
    const auto same = [&](float sign) {
        return KRFloatsAlmostEqual(q.x, sign * orientation.x) && KRFloatsAlmostEqual(q.y, sign * orientation.y) &&
               KRFloatsAlmostEqual(q.z, sign * orientation.z) && KRFloatsAlmostEqual(q.w, sign * orientation.w);
    };
    return same(1.0f) || same(-1.0f);
}

// Posted: delivered later on the main thread.
void OrbitPostMessage(uint32_t type) {
    cIKRMessageServer2* server = KRGetMessageServer2();
    if (!server) return;
    cKRAutoRef<cIKRMessage2> message;
    if (!server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid()) || !message) return;
    message->SetType(type);
    server->PostMessage(message, false);
}

}  // namespace

cIKRUnknown* cNQOrbitCameraController::Create() {
    return static_cast<cINQCameraController*>(new cNQOrbitCameraController);
}

cNQOrbitCameraController::cNQOrbitCameraController() = default;

cNQOrbitCameraController::~cNQOrbitCameraController() = default;

bool cNQOrbitCameraController::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQOrbitCameraController::kIID) return KRAnswerInterface<cINQOrbitCameraController>(this, out);
    if (iid == cIKRWinMessageReceiver::kIID) return KRAnswerInterface<cIKRWinMessageReceiver>(this, out);
    // The caller owns the reference added here and must read the pointer back as this class,
    // because the object has several bases whose addresses can differ.
    if (iid == kSelfIID) {
        AddRef();
        *out = this;
        return true;
    }
    return cNQCameraController::QueryInterface(iid, out);
}

const cKREventTypeTable& cNQOrbitCameraController::GetEventTable() { return NQOrbitCameraMessageTable(); }

// ---- Tables and settings ----

void cNQOrbitCameraController::SetTrackingEnabled(bool enabled) { mTracking.SetEnabled(enabled); }

void cNQOrbitCameraController::SetTrackedNode(cIKRUnknown* node, const char* subNodeName, int32_t skipMask) {
    mTracking.SetNode(node, subNodeName, skipMask);
}

void cNQOrbitCameraController::SetZoomTables(const std::vector<float>& distances, const std::vector<float>& fovs) {
    mOrbit.SetZoomTables(distances, fovs);
}

void cNQOrbitCameraController::SetZoomIndex(int32_t index) { mOrbit.SetZoomIndex(index); }

void cNQOrbitCameraController::SetClipTables(const std::vector<float>& nearClips, const std::vector<float>& farClips) {
    mOrbit.SetClipTables(nearClips, farClips);
}

void cNQOrbitCameraController::SetPitchTables(const std::vector<float>& minimums, const std::vector<float>& maximums) {
    mOrbit.SetPitchTables(minimums, maximums);
}

void cNQOrbitCameraController::SetHeadingIndex(int32_t index) { mOrbit.SetHeadingIndex(index); }

void cNQOrbitCameraController::SetSmoothingSteps(uint32_t steps) { mMotion.SetSmoothingSteps(steps); }

void cNQOrbitCameraController::AddScreenRegion(float x, float y, float width, float height) {
    mTracking.AddScreenRegion(x, y, width, height);
}

float cNQOrbitCameraController::GetZoomFraction() {
    return mOrbit.ZoomFraction(mMotion.Level(cNQOrbitCameraMotion::kZoomDistance).current);
}

bool cNQOrbitCameraController::GetZoomRange(float* nearest, float* farthest) {
    return mOrbit.GetZoomRange(nearest, farthest);
}

// ---- The pose ----

float cNQOrbitCameraController::DesiredDistance() const {
    return mOrbit.DesiredDistance(mMotion.Level(cNQOrbitCameraMotion::kZoomDistance).target);
}

// Places the camera on a sphere around the centre plus the tracking offset. Pitch comes as a
// tangent, so dividing by sqrt(tan² + 1) gives the horizontal share of the distance: distance 50
// with tangent 0.75 gives 50 / 1.25 = 40 across and 30 up, again 50 in all. useCurrent picks the
// gliding values for centre, heading and pitch blend, otherwise their targets; the distance is the
// caller's choice.
void cNQOrbitCameraController::ComputePose(Vector3f* position, Quaternionf* orientation, float distance,
                                           bool useCurrent) const {
    const cNQValueFollower& pitchBlend = mMotion.Level(cNQOrbitCameraMotion::kPitchBlend);
    const float tanPitch = mOrbit.TanPitch(distance, useCurrent ? pitchBlend.current : pitchBlend.target);
    const float horizontal = distance / std::sqrt(tanPitch * tanPitch + 1.0f);
    const cNQVectorFollower& centre = mMotion.Centre();
    const Vector3f base = (useCurrent ? centre.current : centre.target) + mTracking.GetOffset();
    const float angle = (useCurrent ? mMotion.Heading().current : mMotion.Heading().target) + mOrbit.HeadingOffset();
    *position = {horizontal * std::cos(angle) + base.x, horizontal * std::sin(angle) + base.y,
                 tanPitch * horizontal + base.z};
    Quaternionf look;
    const Vector3f forward = base - *position;
    // A camera lying exactly on its base point has no direction to look along, so look keeps its
    // default value.
    if (Vector3fDot(forward, forward) > 0.0f) {
        Matrix3f rotation;
        Matrix3f::FromForwardAndUp(rotation, forward, {0.0f, 0.0f, 1.0f});
        Quaternionf::FromMatrix3(look, rotation);
    }
    *orientation = mOrbit.OrientationOffset();
    orientation->Multiply(look);
}

void cNQOrbitCameraController::ApplyPose(cIKRUnknown* viewer, const Vector3f& position,
                                         const Quaternionf& orientation) {
    SetPosition(position);
    SetOrientation(orientation);
    cKRAutoRef<cITransformNode> node = SGQueryAs<cITransformNode>(viewer);
    if (!node) return;
    cKRRigidTransform current;
    node->GetLocalRigidTransform(&current);
    // A resting camera stops here each frame, neither writing the node nor posting a message. The
    // controller's own position and orientation were stored above in either case.
    if (OrbitPosesEqual(current, position, orientation)) return;
    node->SetLocalTransform(position, orientation);
    OrbitPostMessage(kMsgPoseChanged);
}

// ---- Motion ----

void cNQOrbitCameraController::ApplyPendingMove(uint32_t, cIKRUnknown*) { mMotion.ApplyPendingMove(); }

void cNQOrbitCameraController::SnapAll() { mMotion.Snap(); }

void cNQOrbitCameraController::ResetKeyboard() {
    mInput.ResetVelocities();
    mMotion.ClearPendingMove();
}

void cNQOrbitCameraController::ResetMotion(bool) { ResetKeyboard(); }

void cNQOrbitCameraController::StepKeyboard(uint32_t elapsed) {
    const sNQOrbitKeyboardStep step = mInput.Step(elapsed);
    ContinueRotMovement(step.rotation, 0.0f);
    if (step.zoom) ContinueZoomMovement(step.zoomY, mInput.GetKeyboardZoomScale());
    // MoveToRelative turns tracking off and clears the pending move, so it must run only when the
    // keys really ask for a move; otherwise tracking would end on the first idle frame.
    if (step.move) MoveToRelative(step.moveX, step.moveY);
}

void cNQOrbitCameraController::TrackSubNode(cIViewerRefNodeStandard* viewer) {
    Vector3f target;
    if (mTracking.NewCentre(viewer, mMotion.Centre().target, &target)) SetCentreTarget(target);
}

void cNQOrbitCameraController::WritePoseToViewer(cIViewerRefNodeStandard* viewer) {
    // Resets the local transform of the parents below the topmost one, so that they add nothing to
    // the pose, which is computed in world terms but set as the viewer's local transform. The
    // topmost node is left alone.
    for (cICompositionTreeNode* parent = viewer->GetParent(); parent && parent->GetParent();
         parent = parent->GetParent())
        if (cKRAutoRef<cITransformNode> transform = SGQueryAs<cITransformNode>(parent))
            transform->SetLocalRigidTransform(cKRRigidTransform{});
    const float distance = mMotion.Level(cNQOrbitCameraMotion::kZoomDistance).current;
    const float nearClip = mMotion.Level(cNQOrbitCameraMotion::kNearClip).current;
    const float farClip = mMotion.Level(cNQOrbitCameraMotion::kFarClip).current;
    Vector3f position;
    Quaternionf orientation;
    ComputePose(&position, &orientation, distance, true);
    // A field of view target of 0 selects the orthographic view. Its half-size follows the
    // distance so that zooming still changes the picture: distance 50 spans -10 to 10 both ways.
    if (mMotion.FieldOfViewTarget() != 0.0f) {
        viewer->SetPerspective(0, mMotion.Level(cNQOrbitCameraMotion::kFieldOfView).current);
        viewer->SetNearFarClip(0, nearClip, farClip);
    } else {
        const float s = kOrbitOrthographicScale * distance;
        viewer->SetOrthographic(0, -s, s, -s, s, nearClip, farClip);
    }
    ApplyPose(viewer, position, orientation);
}

void cNQOrbitCameraController::ReportZoom() {
    if (!mEffectsSystem) return;
    const sNQZoomLevel level = ZoomLevelLookup(mMotion.Level(cNQOrbitCameraMotion::kZoomDistance).current);
    // Counts levels from one and keeps the part between them: i = 2 with t = 0.25 reports 3.25.
    mEffectsSystem->SetCameraZoom(float(level.i) + level.t + 1.0f);
}

void cNQOrbitCameraController::Update(uint32_t elapsed, cIKRUnknown* viewerComponent) {
    // Repeated on each frozen frame, before the keyboard step, so that velocities built up by held
    // keys cannot move the camera.
    if (mInput.IsFrozen()) ResetKeyboard();
    StepKeyboard(elapsed);
    ApplyPendingMove(elapsed, viewerComponent);
    const float desired = ClampDistance(DesiredDistance());
    mMotion.Aim(cNQOrbitCameraMotion::kZoomDistance, desired);

    cKRAutoRef<cIViewerRefNodeStandard> viewer = SGQueryAs<cIViewerRefNodeStandard>(viewerComponent);
    TrackSubNode(viewer);

    if (mOrbit.HasHeadings()) {
        mOrbit.WrapHeadingIndex();
        // A heading turned freely keeps its own target; aiming at the table here as well would
        // snap it back.
        if (!mOrbit.IsHeadingFree()) mMotion.AimHeading(NQWrapAngle(mOrbit.SelectedHeading()));
    }
    // Looked up from the clamped target distance rather than the gliding one, so clip planes and
    // field of view head for their final values together with the zoom.
    const sNQOrbitLevelTargets levels = mOrbit.LevelTargets(desired);
    mMotion.AimLevels(levels.nearClip, levels.farClip, levels.fieldOfView);
    mMotion.Step(elapsed);

    mTracking.MoveMarker(mMotion.Centre().current);
    cINQViewController* view = GetView();
    // Without a usable viewer, or with a suspended view, only the pose writing and the base update
    // are skipped. The followers have already moved on, so the camera does not lag when the view
    // returns.
    if (viewer && viewer->GetViewCount() > 0 && !(view && view->IsSuspended())) {
        WritePoseToViewer(viewer);
        cNQCameraController::Update(elapsed, viewerComponent);
    }
    ReportZoom();
}
