/*
 * Compares the nine input floats bit for bit with those of the last call and runs QuatSlerp only
 * when one differs or no result is kept yet.
 */
#include "animation/common/QuatSlerpMemo.h"

#include "animation/common/RotationFunctions.h"

#include <algorithm>
#include <cstring>

void sQuatSlerpMemo::Slerp(float* out, float t, const float* a, const float* b) {
    uint32_t now[9];
    std::memcpy(now, a, 4 * sizeof(float));
    std::memcpy(now + 4, b, 4 * sizeof(float));
    std::memcpy(now + 8, &t, sizeof t);
    if (!valid || std::memcmp(now, inputs, sizeof now) != 0) {
        QuatSlerp(result, t, a, b);
        std::memcpy(inputs, now, sizeof now);
        valid = true;
    }
    std::copy_n(result, 4, out);
}
