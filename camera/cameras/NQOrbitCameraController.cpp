#include "camera/cameras/NQOrbitCameraController.h"

#include "camera/cameras/NQAngles.h"
#include "camera/cameras/NQCameraDefinition.h"
#include "camera/cameras/NQCameraMessages.h"
#include "console/INQGameComponents.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRMessage2.h"
#include "math/AlmostEqual.h"
#include "math/KRRigidTransform.h"
#include "math/KRTruncation.h"
#include "math/Matrix3f.h"
#include "scenegraph/nodes/IViewerRefNodeStandard.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kOrbitDegreesToRadians = 0.017453292f;
constexpr float kOrbitDefaultFieldOfView = 60.0f * kOrbitDegreesToRadians;
constexpr float kOrbitDefaultNearClip = 1.0f;
constexpr float kOrbitDefaultFarClip = 100.0f;
constexpr float kOrbitOrthographicScale = 0.2f;
// A moved centre smaller than this is no move.
constexpr float kOrbitPendingMoveThreshold = 0.001f;

float OrbitClamp01(float value) { return value > 1.0f ? 1.0f : value > 0.0f ? value : 0.0f; }

bool OrbitPosesEqual(const cKRRigidTransform& viewer, const Vector3f& position, const Quaternionf& orientation) {
    const Vector3f& p = viewer.translation;
    if (!KRFloatsAlmostEqual(p.x, position.x) || !KRFloatsAlmostEqual(p.y, position.y) ||
        !KRFloatsAlmostEqual(p.z, position.z))
        return false;
    const Quaternionf& q = viewer.rotation;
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
    if (iid == kSelfIID) {
        AddRef();
        *out = this;
        return true;
    }
    return cNQCameraController::QueryInterface(iid, out);
}

const cKREventTypeTable& cNQOrbitCameraController::GetEventTable() { return NQOrbitCameraMessageTable(); }

// ---- Tables and settings ----

void cNQOrbitCameraController::SetTrackingEnabled(bool enabled) {
    mTrackingEnabled = enabled;
    if (!enabled) mTrackedSubNode.Reset();
}

void cNQOrbitCameraController::SetTrackedNode(cIKRUnknown* node, const char* subNodeName, int32_t skipMask) {
    mTrackedNode = SGQueryAs<cICompositionTreeNode>(node);
    mTrackedSubNode.Reset();
    mTrackedSubNodeName.AssignCString(subNodeName ? subNodeName : "");
    mTrackedSubNodeSkipMask = skipMask;
}

void cNQOrbitCameraController::SetZoomTables(const std::vector<float>& distances, const std::vector<float>& fovs) {
    mZoomDistances = distances;
    mFovs = fovs;
}

void cNQOrbitCameraController::SetZoomIndex(int32_t index) {
    const int32_t last = int32_t(mZoomDistances.size()) - 1;
    mZoomIndex = last < 0 ? 0 : std::clamp(index, 0, last);
    mZoomIsFree = false;
}

void cNQOrbitCameraController::SetClipTables(const std::vector<float>& nearClips, const std::vector<float>& farClips) {
    mNearClips = nearClips;
    mFarClips = farClips;
}

void cNQOrbitCameraController::SetPitchTables(const std::vector<float>& minimums, const std::vector<float>& maximums) {
    mMinPitches.clear();
    mMaxPitches.clear();
    // Only pairs count: a longer minimum list would read past the maximum list.
    const size_t count = std::min(minimums.size(), maximums.size());
    for (size_t i = 0; i < count; ++i) {
        mMinPitches.push_back(minimums[i] * kOrbitDegreesToRadians);
        mMaxPitches.push_back(maximums[i] * kOrbitDegreesToRadians);
    }
}

void cNQOrbitCameraController::SetHeadingIndex(int32_t index) {
    mHeadingIndex = WrappedHeadingIndex(index);
    mHeadingIsFree = false;
}

int32_t cNQOrbitCameraController::WrappedHeadingIndex(int32_t index) const {
    const int64_t count = int64_t(mHeadings.size());
    // Wrapped by remainder: a huge index from saved state costs one division.
    return count == 0 ? 0 : int32_t(((int64_t(index) % count) + count) % count);
}

void cNQOrbitCameraController::SetSmoothingSteps(uint32_t steps) {
    mPendingMoveSteps = steps;
    mZoomDistance.steps = steps;
    mNearClip.steps = steps;
    mFarClip.steps = steps;
}

void cNQOrbitCameraController::AddScreenRegion(float x, float y, float width, float height) {
    if (x + width < 1.0f && y + height < 1.0f) mScreenRegions.push_back({x, y, width, height});
}

float cNQOrbitCameraController::GetZoomFraction() {
    if (mZoomDistances.empty() || mZoomDistances.front() == mZoomDistances.back()) return 1.0f;
    const float first = mZoomDistances.front(), last = mZoomDistances.back();
    const float d = mZoomDistance.current;
    if (d > first) return 0.0f;
    if (d < last) return 1.0f;
    return 1.0f - (d - last) / std::fabs(first - last);
}

bool cNQOrbitCameraController::GetZoomRange(float* nearest, float* farthest) {
    if (mZoomDistances.empty()) return false;
    if (nearest) *nearest = mZoomDistances.back();
    if (farthest) *farthest = mZoomDistances.front();
    return true;
}

// ---- Lookups and the pose ----

sNQZoomLevel cNQOrbitCameraController::ZoomLevelLookup(float distance) const {
    const size_t n = mZoomDistances.size();
    if (n < 2) return {};
    size_t i = 0;
    while (i < n && !(distance >= mZoomDistances[i])) ++i;
    if (i > 0) --i;
    const size_t j = std::min(i + 1, n - 1);
    const float span = mZoomDistances[i] - mZoomDistances[j];
    // Equal neighbours (and the last level against itself) have no span: the fraction is
    // the side of the level the distance lies on, never a division by zero.
    float t = span != 0.0f ? (mZoomDistances[i] - distance) / span : (distance < mZoomDistances[i] ? 1.0f : 0.0f);
    return {int32_t(i), int32_t(j), OrbitClamp01(t)};
}

float cNQOrbitCameraController::ClampDistance(float distance) const {
    if (mZoomDistances.empty()) return distance;
    return std::min(mZoomDistances.front(), std::max(distance, mZoomDistances.back()));
}

float cNQOrbitCameraController::LevelValue(const std::vector<float>& table, const sNQZoomLevel& level) {
    if (table.empty()) return 0.0f;
    const size_t i = std::min(size_t(level.i), table.size() - 1);
    const size_t j = size_t(level.j) < table.size() ? size_t(level.j) : i;
    return table[i] + (table[j] - table[i]) * level.t;
}

int32_t cNQOrbitCameraController::LevelAtOrInside(float distance) const {
    const int32_t count = int32_t(mZoomDistances.size());
    for (int32_t i = 0; i < count; ++i)
        if (mZoomDistances[size_t(i)] <= distance) return i;
    return count - 1;
}

float cNQOrbitCameraController::DesiredDistance() const {
    if (mZoomIsFree) return mFreeZoomDistance;
    if (mZoomDistances.empty()) return mZoomDistance.target;
    return mZoomDistances[size_t(std::clamp(mZoomIndex, 0, int32_t(mZoomDistances.size()) - 1))];
}

void cNQOrbitCameraController::ComputePose(Vector3f* position, Quaternionf* orientation, float distance,
                                           bool useCurrent) const {
    float tanPitch = mSlope;
    if (mUsePitchTables && !mMinPitches.empty()) {
        const sNQZoomLevel level = ZoomLevelLookup(distance);
        const float minimum = LevelValue(mMinPitches, level);
        const float maximum = LevelValue(mMaxPitches, level);
        const float blend = useCurrent ? mPitchBlend.current : mPitchBlend.target;
        tanPitch = std::tan(minimum + blend * (maximum - minimum));
    }
    const float horizontal = distance / std::sqrt(tanPitch * tanPitch + 1.0f);
    const Vector3f base = (useCurrent ? mCentre.current : mCentre.target) + mTrackingOffset;
    const float angle = (useCurrent ? mHeading.current : mHeading.target) + mHeadingOffset;
    *position = {horizontal * std::cos(angle) + base.x, horizontal * std::sin(angle) + base.y,
                 tanPitch * horizontal + base.z};
    Quaternionf look;
    const Vector3f forward = base - *position;
    if (Vector3fDot(forward, forward) > 0.0f) {
        Matrix3f rotation;
        Matrix3f::FromForwardAndUp(rotation, forward, {0.0f, 0.0f, 1.0f});
        Quaternionf::FromMatrix3(look, rotation);
    }
    *orientation = mOrientationOffset;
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
    if (OrbitPosesEqual(current, position, orientation)) return;
    node->SetLocalTransform(position, orientation);
    OrbitPostMessage(kMsgPoseChanged);
}

// ---- Motion ----

void cNQOrbitCameraController::ApplyPendingMove(uint32_t, cIKRUnknown*) {
    if (Vector3fLength(mPendingMove) > kOrbitPendingMoveThreshold)
        SetCentreTarget(mCentre.current + mPendingMove * float(mPendingMoveSteps));
    else
        SetCentreTarget(mCentre.target);
}

void cNQOrbitCameraController::SnapAll() {
    mHeading.Snap();
    mZoomDistance.Snap();
    mNearClip.Snap();
    mFarClip.Snap();
    mFieldOfView.Snap();
    mPitchBlend.Snap();
    mCentre.Snap();
}

void cNQOrbitCameraController::ResetKeyboard() {
    for (cNQValueFollower* follower : {&mKeyboardRotation, &mKeyboardZoom}) {
        follower->target = follower->current = 0.0f;
        follower->initialised = true;
    }
    mKeyboardTranslation.target = mKeyboardTranslation.current = Vector3f{};
    mKeyboardTranslation.initialised = true;
    mPendingMove = Vector3f{};
}

void cNQOrbitCameraController::ResetMotion(bool) { ResetKeyboard(); }

void cNQOrbitCameraController::StepKeyboard(uint32_t elapsed) {
    mKeyboardRotation.Step(elapsed);
    ContinueRotMovement(float(KRTruncateToInt32(mKeyboardRotation.current)), 0.0f);

    const float zoomBefore = mKeyboardZoom.current;
    mKeyboardZoom.Step(elapsed);
    if (zoomBefore != 0.0f) {
        const float dragScale = mZoomDragScale;
        mZoomDragScale = mKeyboardZoomScale;
        ContinueZoomMovement(KRTruncateToInt32(mKeyboardZoom.current + float(mLastZoomDragY)));
        mZoomDragScale = dragScale;
    }

    const Vector3f moveBefore = mKeyboardTranslation.current;
    mKeyboardTranslation.Step(elapsed);
    if (!(moveBefore == Vector3f{})) MoveToRelative(mKeyboardTranslation.current.x, mKeyboardTranslation.current.y);
}

cICompositionTreeNode* cNQOrbitCameraController::FindTrackedSubNode() {
    for (cICompositionTreeNode* node = mTrackedSubNode.Get(); node; node = node->GetParent())
        if (node == mTrackedNode.Get()) return mTrackedSubNode.Get();
    cICompositionTreeNode* found = FindNodeByName(mTrackedSubNodeName.CStr(), mTrackedNode, mTrackedSubNodeSkipMask);
    mTrackedSubNode = found ? found : mTrackedNode.Get();
    return mTrackedSubNode.Get();
}

void cNQOrbitCameraController::TrackSubNode(cIViewerRefNodeStandard* viewer) {
    if (!mTrackingEnabled || !mTrackedNode || mTrackedSubNodeName.Length() == 0 || !viewer || viewer->GetViewCount() == 0)
        return;
    cKRRigidTransform world;
    FindTrackedSubNode()->GetWorldRigidTransform(&world);
    const Vector3f target = world.translation - mTrackingOffset;
    Vector3f centreOnScreen, targetOnScreen;
    if (!viewer->WorldToTarget(&centreOnScreen, mCentre.target, 0) || !viewer->WorldToTarget(&targetOnScreen, target, 0))
        return;
    const float dx = targetOnScreen.x - centreOnScreen.x, dy = targetOnScreen.y - centreOnScreen.y;
    if (std::sqrt(dx * dx + dy * dy) > mCentreTrackingDeadZone) SetCentreTarget(target);
}

void cNQOrbitCameraController::SetLevelTargets(float distance) {
    const sNQZoomLevel level = ZoomLevelLookup(distance);
    const size_t count = mZoomDistances.size();
    float nearClip = kOrbitDefaultNearClip, farClip = kOrbitDefaultFarClip;
    if (count > 0 && mNearClips.size() == count && mFarClips.size() == count) {
        nearClip = LevelValue(mNearClips, level);
        farClip = LevelValue(mFarClips, level);
    }
    mNearClip.SetTarget(nearClip);
    mFarClip.SetTarget(farClip);
    float fov = kOrbitDefaultFieldOfView;
    if (count > 0 && mFovs.size() == count) fov = LevelValue(mFovs, level);
    mFieldOfView.SetTarget(fov);
    mFieldOfViewTarget = fov;
}

void cNQOrbitCameraController::WritePoseToViewer(cIViewerRefNodeStandard* viewer) {
    for (cICompositionTreeNode* parent = viewer->GetParent(); parent && parent->GetParent();
         parent = parent->GetParent())
        if (cKRAutoRef<cITransformNode> transform = SGQueryAs<cITransformNode>(parent))
            transform->SetLocalRigidTransform(cKRRigidTransform{});
    Vector3f position;
    Quaternionf orientation;
    ComputePose(&position, &orientation, mZoomDistance.current, true);
    if (mFieldOfViewTarget != 0.0f) {
        viewer->SetPerspective(0, mFieldOfView.current);
        viewer->SetNearFarClip(0, mNearClip.current, mFarClip.current);
    } else {
        const float s = kOrbitOrthographicScale * mZoomDistance.current;
        viewer->SetOrthographic(0, -s, s, -s, s, mNearClip.current, mFarClip.current);
    }
    ApplyPose(viewer, position, orientation);
}

void cNQOrbitCameraController::ReportZoom() {
    if (!mEffectsSystem) return;
    const sNQZoomLevel level = ZoomLevelLookup(mZoomDistance.current);
    mEffectsSystem->SetCameraZoom(float(level.i) + level.t + 1.0f);
}

void cNQOrbitCameraController::Update(uint32_t elapsed, cIKRUnknown* viewerComponent) {
    if (mKeyboardFrozen) ResetKeyboard();
    StepKeyboard(elapsed);
    ApplyPendingMove(elapsed, viewerComponent);
    const float desired = ClampDistance(DesiredDistance());
    mZoomDistance.SetTarget(desired);

    cKRAutoRef<cIViewerRefNodeStandard> viewer = SGQueryAs<cIViewerRefNodeStandard>(viewerComponent);
    TrackSubNode(viewer);

    if (!mHeadings.empty()) {
        mHeadingIndex = WrappedHeadingIndex(mHeadingIndex);
        if (!mHeadingIsFree) mHeading.SetTarget(NQWrapAngle(mHeadings[size_t(mHeadingIndex)]));
    }
    SetLevelTargets(desired);

    mPitchBlend.Step(elapsed);
    mZoomDistance.Step(elapsed);
    mCentre.Step(elapsed);
    mHeading.Step(elapsed);
    mNearClip.Step(elapsed);
    mFarClip.Step(elapsed);
    mFieldOfView.Step(elapsed);

    if (cKRAutoRef<cITransformNode> marker = SGQueryAs<cITransformNode>(mCentreMarker))
        marker->SetTranslation(mCentre.current);
    cINQViewController* view = GetView();
    if (viewer && viewer->GetViewCount() > 0 && !(view && view->IsSuspended())) {
        WritePoseToViewer(viewer);
        cNQCameraController::Update(elapsed, viewerComponent);
    }
    ReportZoom();
}
