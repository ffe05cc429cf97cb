#pragma once

// Angle helpers of the cameras, over float radians.

inline constexpr float kNQTwoPi = 6.2831855f;
inline constexpr float kNQPi = 3.1415927f;

// The angle in [0, 2π). A non-finite angle answers 0, and one many turns away is reduced
// with fmod first, so angles read from saved state never cost more than a few steps.
float NQWrapAngle(float angle);
// The signed short way from `from` to `to`, in [-π, π); 0 when either is non-finite.
float NQAngleDifference(float from, float to);
// 1 when x > 0, -1 when x < 0, otherwise 0 (also for a NaN).
float NQSignOf(float x);
