#include "camera/cameras/NQAngles.h"

#include <cmath>

namespace {

// Beyond this many turns an angle is reduced with fmod instead of one turn at a time.
constexpr float kLoopLimit = 16.0f * kNQTwoPi;

// Reduces a finite angle far outside the range to less than one turn from 0.
float ReduceLarge(float angle) {
    if (angle > kLoopLimit || angle < -kLoopLimit) return std::fmod(angle, kNQTwoPi);
    return angle;
}

}  // namespace

float NQWrapAngle(float angle) {
    if (!std::isfinite(angle)) return 0.0f;
    angle = ReduceLarge(angle);
    while (angle < 0.0f) angle += kNQTwoPi;
    while (angle >= kNQTwoPi) angle -= kNQTwoPi;
    return angle;
}

float NQAngleDifference(float from, float to) {
    float difference = to - from;
    if (!std::isfinite(difference)) return 0.0f;
    difference = ReduceLarge(difference);
    while (difference < -kNQPi) difference += kNQTwoPi;
    while (difference >= kNQPi) difference -= kNQTwoPi;
    return difference;
}

float NQSignOf(float x) {
    if (x > 0.0f) return 1.0f;
    if (x < 0.0f) return -1.0f;
    return 0.0f;
}
