#pragma once
#include "animation/common/RotationFunctions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The inputs and result of the last QuatSlerp made through it: a slerp whose inputs are
// the same bit for bit answers the kept result without recomputing it. Outlets keep one per
// blend step, so rotations that hold still from frame to frame (constant channels, held
// poses) cost no trigonometry. The result is always QuatSlerp's own for those inputs.
struct sQuatSlerpMemo {
    // QuatSlerp(out, t, a, b); out may be a or b. Inline: an outlet makes one per blend step
    // and frame, and the comparison is cheaper than the call around it.
    void Slerp(float* out, float t, const float* a, const float* b) {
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

    uint32_t inputs[9] = {};  // a, b and t as bits: NaNs and signed zeros compare exactly
    float result[4] = {};
    bool valid = false;
};
