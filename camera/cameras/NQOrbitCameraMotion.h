#pragma once
#include "camera/cameras/INQOrbitCameraController.h"
#include "camera/cameras/NQValueFollower.h"

#include <array>
#include <cstdint>

// The orbit camera's moves: every value it shows glides to its target through a
// follower (the heading, the zoom distance, the clip planes, the field of view, the pitch
// blend and the centre), and a pan of the screen leaves a pending move of the centre that
// repeats each update. What the targets are is decided by the camera; this class moves.
class cNQOrbitCameraMotion {
public:
    // The scalar values that glide by the same rule.
    enum eLevel : uint32_t { kZoomDistance, kNearClip, kFarClip, kFieldOfView, kPitchBlend, kLevelCount };

    // The built-in smoothing and starting targets; the pending move is dropped.
    void ResetToDefaults();
    // The smoothing of the zoom, the clip planes and the pending move.
    void SetSmoothingSteps(uint32_t steps);
    void SetHeadingSteps(uint32_t steps) { mHeading.steps = steps; }
    void SetMinimumChange(float minimum);
    // Advances every follower by elapsed milliseconds.
    void Step(uint32_t elapsed);
    // Every value at its target at once.
    void Snap();

    const cNQValueFollower& Level(eLevel which) const { return mLevels[which]; }
    void Aim(eLevel which, float target) { mLevels[which].SetTarget(target); }
    void SetCurrent(eLevel which, float value) { mLevels[which].current = value; }
    // Current and target at the value, without gliding.
    void Jump(eLevel which, float value);
    // The level targets of one update; a field-of-view target of 0 means orthographic.
    void AimLevels(float nearClip, float farClip, float fieldOfView);
    float FieldOfViewTarget() const { return mFieldOfViewTarget; }

    const cNQAngleFollower& Heading() const { return mHeading; }
    void AimHeading(float angle) { mHeading.SetTarget(angle); }
    void SetHeadingCurrent(float angle) { mHeading.current = angle; }
    // The heading at the angle now (the target wrapped); initialise marks it set.
    void TurnHeadingTo(float angle, bool initialise);
    // A relative heading offset taken into the heading itself.
    void FoldHeadingOffset(float offset);

    const cNQVectorFollower& Centre() const { return mCentre; }
    void AimCentre(const Vector3f& target) { mCentre.SetTarget(target); }
    void JumpCentre(const Vector3f& point);
    // The centre's current value at the point, then aimed there (taken at once when new).
    void MoveCentreNow(const Vector3f& point);

    // The pending move of the centre, per smoothing step.
    void SetPendingMove(const Vector3f& move) { mPendingMove = move; }
    void ClearPendingMove() { mPendingMove = Vector3f{}; }
    Vector3f GetPendingMove() const { return mPendingMove; }
    // Aims the centre past the pending move, or keeps its target when there is none.
    void ApplyPendingMove();

    // The present values into a saved view, and aiming at a saved view's values with the
    // zoom distance given (already brought inside the tables).
    void CaptureInto(sNQOrbitSavedView* view) const;
    void AimAt(const sNQOrbitSavedView& view, float distance);
    // Another camera's values: the same currents, aiming at its targets.
    void CopyFrom(const cNQOrbitCameraMotion& other);

private:
    cNQAngleFollower mHeading;
    std::array<cNQValueFollower, kLevelCount> mLevels;
    cNQVectorFollower mCentre;
    Vector3f mPendingMove;
    uint32_t mPendingMoveSteps = 0;
    // The field-of-view target of the last update: 0 makes the view orthographic.
    float mFieldOfViewTarget = 0.0f;
};
