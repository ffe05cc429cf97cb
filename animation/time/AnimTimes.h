#pragma once
#include "math/KRTruncation.h"

#include <cstdint>

// The sentinels of animation times (milliseconds of the animation clock): no time yet for
// start and current times, not yet or never for end and blend-out times, and the float
// duration or position that stands for endless.
inline constexpr int32_t kAnimTimeMin = -2147483392;  // 0x80000100
inline constexpr int32_t kAnimTimeMax = 2147483392;   // 0x7fffff00
inline constexpr float kAnimEndless = 2147483392.0f;

// t + delta for a time that is not the sentinel, saturated into int32; the sentinel stays.
int32_t ShiftAnimTime(int32_t time, int32_t delta, int32_t sentinel);
// a - b without int32 overflow.
inline int64_t AnimTimeDifference(int32_t a, int32_t b) { return int64_t(a) - int64_t(b); }
// Float times become times by the one truncation rule with their own edges: saturated at
// the two sentinels, so that no computed time passes "never", and NaN as "no time yet".
inline constexpr sKRTruncation kAnimTimeTruncation{kAnimTimeMin, kAnimTimeMax, kAnimTimeMin};
// A float time truncated toward zero under kAnimTimeTruncation.
inline int32_t AnimTimeFromFloat(double value) { return int32_t(KRTruncate(value, kAnimTimeTruncation)); }
// x + 0.5 truncated toward zero (the nearest time of a non-negative x), under the same.
inline int32_t AnimTimeNearest(double value) { return int32_t(KRTruncateHalfUp(value, kAnimTimeTruncation)); }
// A position brought into [0, length] as adding or subtracting length would (a value
// equal to length stays), computed directly: a huge position does not loop for ever.
// Non-finite positions and lengths that are not positive are returned unchanged.
float WrapAnimPosition(float position, float length);
