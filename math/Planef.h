#pragma once
#include "math/Vector3f.h"

// A plane as four floats {n.x, n.y, n.z, d}: a point p lies on it when n·p + d = 0 and on
// its positive (outside) side when n·p + d > 0. n need not be unit length.
struct Planef {
    Vector3f normal;
    float d = 0.0f;

    bool operator==(const Planef&) const = default;
};
static_assert(sizeof(Planef) == 4 * sizeof(float));
