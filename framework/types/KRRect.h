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
    // The overlap of a and b in this rectangle, and true; rectangles that only touch
    // overlap in an empty rectangle. Without overlap all four become 0 and the answer
    // is false.
    bool Intersect(const cKRRect& a, const cKRRect& b) {
        if (a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top) {
            *this = {};
            return false;
        }
        *this = {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                 a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
        return true;
    }
    friend bool operator==(const cKRRect&, const cKRRect&) = default;
};
static_assert(sizeof(cKRRect) == 16);
