#pragma once
#include "math/Vector3f.h"

#include <cfloat>

// The axis-aligned box used for bounds. Plain value; Empty() is the start of an
// accumulation, which the first point or box replaces.
struct cKRBoundingBox {
    Vector3f min;
    Vector3f max;

    bool operator==(const cKRBoundingBox&) const = default;

    static cKRBoundingBox Empty() { return {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}}; }
};
static_assert(sizeof(cKRBoundingBox) == 6 * sizeof(float));
