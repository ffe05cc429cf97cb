#pragma once
#include <cstdint>

// The inputs and result of the last QuatSlerp made through it: a slerp whose inputs are
// the same bit for bit answers the kept result without recomputing it. Outlets keep one per
// blend step, so rotations that hold still from frame to frame (constant channels, held
// poses) cost no trigonometry. The result is always QuatSlerp's own for those inputs.
struct sQuatSlerpMemo {
    // QuatSlerp(out, t, a, b); out may be a or b.
    void Slerp(float* out, float t, const float* a, const float* b);

    uint32_t inputs[9] = {};  // a, b and t as bits: NaNs and signed zeros compare exactly
    float result[4] = {};
    bool valid = false;
};
