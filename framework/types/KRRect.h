#pragma once
#include <cstdint>

// A rectangle of pixels: left and top inclusive, right and bottom exclusive.
struct cKRRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // Width and height in 64 bits: an edge pair of extreme values cannot overflow.
    int64_t Width() const { return int64_t(right) - left; }
    int64_t Height() const { return int64_t(bottom) - top; }
    bool IsEmpty() const { return left >= right || top >= bottom; }
    friend bool operator==(const cKRRect&, const cKRRect&) = default;
};
static_assert(sizeof(cKRRect) == 16);
