/*
 * Does the arithmetic of animation times without overflow and without loops.
 */
#include "animation/time/AnimTimes.h"

#include <algorithm>
#include <cmath>

int32_t ShiftAnimTime(int32_t time, int32_t delta, int32_t sentinel) {
    if (time == sentinel) return time;
    return int32_t(std::clamp<int64_t>(int64_t(time) + int64_t(delta), INT32_MIN, INT32_MAX));
}

float WrapAnimPosition(float position, float length) {
    if (!(length > 0.0f) || !std::isfinite(position) || !std::isfinite(length)) return position;
    if (position < 0.0f) {
        // fmod keeps the sign of the position: -3 with length 10 gives -3 + 10 = 7, and -10 gives
        // 10, not 0.
        const float wrapped = std::fmod(position, length) + length;
        return wrapped > length ? length : wrapped;
    }
    if (position > length) {
        const float wrapped = std::fmod(position, length);
        return wrapped == 0.0f ? length : wrapped;
    }
    return position;
}
