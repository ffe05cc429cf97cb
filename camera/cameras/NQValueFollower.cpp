/*
 * Eases a number, an angle or a point towards a target, one timed step per update. The pace and
 * smallest move come from SetSmoothing and the goal from SetTarget; Step then changes only
 * current. Numbers and angles share MoveBy, while points repeat its rule on squared lengths.
 */
#include "camera/cameras/NQValueFollower.h"

#include "camera/cameras/NQAngles.h"

#include <cmath>

namespace {

// One 50-millisecond period covers 1/steps of the gap: elapsed × 0.02 ÷ steps.
constexpr float kRatePerMillisecond = 0.02f;

}  // namespace

void cNQValueFollower::SetTarget(float value) {
    target = value;
    if (initialised) return;
    current = value;
    initialised = true;
}

void cNQValueFollower::SetSmoothing(uint32_t newSteps, float newMinChange) {
    steps = newSteps;
    minChange = newMinChange;
    minChangeSquared = newMinChange * newMinChange;
}

// With diff 10, 50 ms and 10 steps the move is 10 × 50 × 0.02 ÷ 10 = 1; from 500 ms on it would
// cover the whole gap.
void cNQValueFollower::MoveBy(float diff, uint32_t elapsed) {
    if (steps == 0) {
        current = target;
        return;
    }
    const float step = diff * static_cast<float>(elapsed) * kRatePerMillisecond / static_cast<float>(steps);
    const float stepSquared = step * step;
    const float diffSquared = diff * diff;
    if (stepSquared < minChangeSquared) {
        if (diffSquared <= minChangeSquared)
            current = target;
        else
            current = current + NQSignOf(diff) * minChange;
    } else if (stepSquared <= diffSquared) {
        current = current + step;
    } else {
        // NaN also ends here, since both comparisons are then false.
        current = target;
    }
}

void cNQValueFollower::Step(uint32_t elapsed) { MoveBy(target - current, elapsed); }

void cNQAngleFollower::Step(uint32_t elapsed) {
    // A snap stores target unwrapped, so current can leave the range until this line runs again.
    current = NQWrapAngle(current);
    // A target from damaged state is never snapped to: the angle stays where it is.
    if (!std::isfinite(target)) return;
    MoveBy(NQAngleDifference(current, target), elapsed);
}

void cNQVectorFollower::SetTarget(const Vector3f& value) {
    target = value;
    if (initialised) return;
    current = value;
    initialised = true;
}

void cNQVectorFollower::SetSmoothing(uint32_t newSteps, float newMinChange) {
    steps = newSteps;
    minChange = newMinChange;
    minChangeSquared = newMinChange * newMinChange;
}

void cNQVectorFollower::Step(uint32_t elapsed) {
    if (steps == 0) {
        current = target;
        return;
    }
    const Vector3f diff = target - current;
    const float gapSquared = Vector3fDot(diff, diff);
    const float perStep = 1.0f / static_cast<float>(steps);
    const Vector3f step = diff * static_cast<float>(elapsed) * kRatePerMillisecond * perStep;
    const float stepSquared = Vector3fDot(step, step);
    if (stepSquared < minChangeSquared) {
        // The direction is normalised only when the gap exceeds minChange, so it never has zero
        // length.
        if (minChangeSquared >= gapSquared)
            current = target;
        else
            current = current + Vector3fNormalized(diff) * minChange;
    } else if (stepSquared <= gapSquared) {
        current = current + step;
    } else {
        current = target;
    }
}
