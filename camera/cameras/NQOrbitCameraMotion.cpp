/*
 * Glides the orbit camera's heading, centre and five scalar levels towards their targets. Callers
 * aim a follower, Step advances all of them, and the current values are what is shown, captured or
 * copied. Snap ends every glide at once, while the jump methods write current and target together.
 * A pending move becomes a centre target only when ApplyPendingMove is called, so that call
 * belongs before Step in each update.
 */
#include "camera/cameras/NQOrbitCameraMotion.h"

#include "camera/cameras/NQAngles.h"

namespace {

constexpr uint32_t kOrbitMotionCentreSteps = 7;
constexpr uint32_t kOrbitMotionLevelSteps = 7;
constexpr uint32_t kOrbitMotionHeadingSteps = 8;
constexpr float kOrbitMotionMinimum = 0.01f;
constexpr float kOrbitMotionHeading = 0.7853982f;
constexpr float kOrbitMotionFieldOfView = 0.5235988f;
constexpr float kOrbitMotionPitchBlend = 0.5f;
constexpr float kOrbitMotionNearClip = 1.0f;
constexpr float kOrbitMotionFarClip = 100.0f;
// A moved centre smaller than this is no move.
constexpr float kOrbitMotionPendingMoveThreshold = 0.001f;

void OrbitMotionSmoothing(cNQValueFollower& follower, uint32_t steps, float minimum, float target) {
    follower.SetSmoothing(steps, minimum);
    follower.SetTarget(target);
}

}  // namespace

void cNQOrbitCameraMotion::ResetToDefaults() {
    mPendingMove = Vector3f{};
    mPendingMoveSteps = kOrbitMotionCentreSteps;
    // The centre gets its smoothing but no target here, unlike the heading and the levels.
    mCentre.SetSmoothing(kOrbitMotionCentreSteps, kOrbitMotionMinimum);
    OrbitMotionSmoothing(mHeading, kOrbitMotionHeadingSteps, kOrbitMotionMinimum, kOrbitMotionHeading);
    OrbitMotionSmoothing(mLevels[kZoomDistance], kOrbitMotionLevelSteps, kOrbitMotionMinimum, 0.0f);
    OrbitMotionSmoothing(mLevels[kNearClip], kOrbitMotionLevelSteps, kOrbitMotionMinimum, kOrbitMotionNearClip);
    OrbitMotionSmoothing(mLevels[kFarClip], kOrbitMotionLevelSteps, kOrbitMotionMinimum, kOrbitMotionFarClip);
    OrbitMotionSmoothing(mLevels[kFieldOfView], kOrbitMotionLevelSteps, kOrbitMotionMinimum,
                         kOrbitMotionFieldOfView);
    OrbitMotionSmoothing(mLevels[kPitchBlend], kOrbitMotionLevelSteps, kOrbitMotionMinimum, kOrbitMotionPitchBlend);
}

// The heading, field of view, pitch blend and centre followers keep their own step counts. Writing
// steps directly also leaves each minimum change as it is.
void cNQOrbitCameraMotion::SetSmoothingSteps(uint32_t steps) {
    mPendingMoveSteps = steps;
    mLevels[kZoomDistance].steps = steps;
    mLevels[kNearClip].steps = steps;
    mLevels[kFarClip].steps = steps;
}

void cNQOrbitCameraMotion::SetMinimumChange(float minimum) {
    // SetSmoothing takes both values, so each follower's own step count is handed back to it.
    mHeading.SetSmoothing(mHeading.steps, minimum);
    for (cNQValueFollower& level : mLevels) level.SetSmoothing(level.steps, minimum);
    mCentre.SetSmoothing(mCentre.steps, minimum);
}

void cNQOrbitCameraMotion::Step(uint32_t elapsed) {
    mLevels[kPitchBlend].Step(elapsed);
    mLevels[kZoomDistance].Step(elapsed);
    mCentre.Step(elapsed);
    mHeading.Step(elapsed);
    mLevels[kNearClip].Step(elapsed);
    mLevels[kFarClip].Step(elapsed);
    mLevels[kFieldOfView].Step(elapsed);
}

void cNQOrbitCameraMotion::Snap() {
    mHeading.Snap();
    for (cNQValueFollower& level : mLevels) level.Snap();
    mCentre.Snap();
}

// Writes the follower's fields directly instead of calling SetTarget, so nothing is left to glide
// and the value counts as set.
void cNQOrbitCameraMotion::Jump(eLevel which, float value) {
    cNQValueFollower& level = mLevels[which];
    level.current = level.target = value;
    level.initialised = true;
}

void cNQOrbitCameraMotion::AimLevels(float nearClip, float farClip, float fieldOfView) {
    mLevels[kNearClip].SetTarget(nearClip);
    mLevels[kFarClip].SetTarget(farClip);
    mLevels[kFieldOfView].SetTarget(fieldOfView);
    // Kept apart from the follower, because Aim, AimAt and CopyFrom can retarget the level without
    // changing what the last AimLevels call asked for.
    mFieldOfViewTarget = fieldOfView;
}

void cNQOrbitCameraMotion::TurnHeadingTo(float angle, bool initialise) {
    // The current value keeps the angle as given and only the target is wrapped, so the two can
    // differ by full turns.
    mHeading.current = angle;
    mHeading.target = NQWrapAngle(angle);
    if (initialise) mHeading.initialised = true;
}

void cNQOrbitCameraMotion::FoldHeadingOffset(float offset) {
    // Both ends shift by the same offset, so the rest of the glide is kept: current 0.2 and target
    // 0.5 with an offset of 0.3 become 0.5 and 0.8. Only the target is wrapped.
    mHeading.SetTarget(NQWrapAngle(mHeading.target + offset));
    mHeading.current += offset;
}

void cNQOrbitCameraMotion::JumpCentre(const Vector3f& point) {
    mCentre.current = mCentre.target = point;
    mCentre.initialised = true;
}

void cNQOrbitCameraMotion::MoveCentreNow(const Vector3f& point) {
    // Unlike JumpCentre, this does not mark the follower as set itself; SetTarget handles the new
    // target.
    mCentre.current = point;
    mCentre.SetTarget(point);
}

void cNQOrbitCameraMotion::ApplyPendingMove() {
    // The move is per step, so the target lies that many steps ahead of the current centre: x at
    // 10 with a move of 0.5 and 7 steps aims at 13.5. The move is not used up, so each call aims
    // ahead again and the centre keeps travelling until ClearPendingMove.
    if (Vector3fLength(mPendingMove) > kOrbitMotionPendingMoveThreshold)
        mCentre.SetTarget(mCentre.current + mPendingMove * float(mPendingMoveSteps));
    else
        mCentre.SetTarget(mCentre.target);
}

void cNQOrbitCameraMotion::CaptureInto(sNQOrbitSavedView* view) const {
    // Takes current values rather than targets, so a view saved in mid-glide holds what was on
    // show. The chosen zoom and heading indices are not written here;
    // cNQOrbitCameraOrbit::CaptureSelection fills those.
    view->zoomDistance = mLevels[kZoomDistance].current;
    view->heading = mHeading.current;
    view->nearClip = mLevels[kNearClip].current;
    view->farClip = mLevels[kFarClip].current;
    view->fieldOfView = mLevels[kFieldOfView].current;
    view->pitchBlend = mLevels[kPitchBlend].current;
    view->centre = mCentre.current;
}

void cNQOrbitCameraMotion::AimAt(const sNQOrbitSavedView& view, float distance) {
    mHeading.SetTarget(NQWrapAngle(view.heading));
    mLevels[kNearClip].SetTarget(view.nearClip);
    mLevels[kFarClip].SetTarget(view.farClip);
    mLevels[kFieldOfView].SetTarget(view.fieldOfView);
    mLevels[kPitchBlend].SetTarget(view.pitchBlend);
    // The caller's distance is used in place of view.zoomDistance, which is ignored here.
    mLevels[kZoomDistance].SetTarget(distance);
    mCentre.SetTarget(view.centre);
}

void cNQOrbitCameraMotion::CopyFrom(const cNQOrbitCameraMotion& other) {
    // Smoothing, the pending move and the remembered field-of-view target are not copied; they
    // stay this camera's own.
    const auto copy = [](auto& mine, const auto& theirs, auto target) {
        mine.current = theirs.current;
        mine.SetTarget(target);
    };
    copy(mHeading, other.mHeading, NQWrapAngle(other.mHeading.target));
    // Levels are not angles, so their targets are copied without the wrapping the heading gets.
    for (uint32_t i = 0; i < kLevelCount; ++i) copy(mLevels[i], other.mLevels[i], other.mLevels[i].target);
    copy(mCentre, other.mCentre, other.mCentre.target);
}
