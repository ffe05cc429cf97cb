#pragma once
#include <cstdint>

// Angle helpers of locomotion planning (radians).

inline constexpr float kLocoTwoPi = 6.2831855f;
inline constexpr float kLocoPi = 3.1415927f;
// Wrapped angles lie in (kLocoUpperTurn - 2 pi, kLocoUpperTurn], kLocoUpperTurn being 171
// degrees: a turn past it is planned as the turn the other way.
inline constexpr float kLocoUpperTurn = 2.984513f;
// Turn clips come in steps of 45 degrees; a turn within 40 degrees of a step takes it.
inline constexpr float kLocoTurnStep = 0.7853982f;
inline constexpr float kLocoTurnThreshold = 0.6981317f;

// The angle brought into the wrapped range as repeated adding of 2 pi while below -pi and
// subtracting while above kLocoUpperTurn would, computed directly (no loop can run for
// ever on a huge angle). A non-finite angle counts as 0.
float WrapLocoAngle(float angle);
// The angle brought into [-pi, pi] the same way; a non-finite angle counts as 0.
float WrapLocoAngleSymmetric(float angle);
// Snaps a wrapped turn to a whole number of 45-degree steps, leaving a rest within 40
// degrees; the step count is computed directly (a non-finite turn counts as 0).
int32_t QuantizeLocoTurn(float turn);
