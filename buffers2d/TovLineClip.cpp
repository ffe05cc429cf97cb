#include "buffers2d/TovLineClip.h"

namespace {

constexpr uint32_t kAbove = 1, kBelow = 2, kLeft = 4, kRight = 8;

uint32_t OutCode(int64_t x, int64_t y, int64_t maxX, int64_t maxY) {
    uint32_t code = 0;
    if (y < 0) code |= kAbove;
    if (y > maxY) code |= kBelow;
    if (x < 0) code |= kLeft;
    if (x > maxX) code |= kRight;
    return code;
}

}  // namespace

bool TovClipLine(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, int32_t maxX, int32_t maxY) {
    // 64-bit arithmetic: the products of coordinate differences exceed 32 bits.
    int64_t ax = *x0, ay = *y0, bx = *x1, by = *y1;
    uint32_t codeA = OutCode(ax, ay, maxX, maxY);
    uint32_t codeB = OutCode(bx, by, maxX, maxY);
    // Each step puts one end point on an edge it can never leave again, so a handful of
    // steps always ends the loop; the bound only guards against a wrong edge rule.
    for (int step = 0; step < 16 && (codeA | codeB) != 0; ++step) {
        if (codeA & codeB) return false;
        const bool moveA = codeA != 0;
        const uint32_t code = moveA ? codeA : codeB;
        int64_t x, y;
        if (code & kAbove) {
            y = 0, x = ax + (y - ay) * (bx - ax) / (by - ay);
        } else if (code & kBelow) {
            y = maxY, x = ax + (y - ay) * (bx - ax) / (by - ay);
        } else if (code & kRight) {
            x = maxX, y = ay + (x - ax) * (by - ay) / (bx - ax);
        } else {
            x = 0, y = ay + (x - ax) * (by - ay) / (bx - ax);
        }
        if (moveA) {
            ax = x, ay = y, codeA = OutCode(ax, ay, maxX, maxY);
        } else {
            bx = x, by = y, codeB = OutCode(bx, by, maxX, maxY);
        }
    }
    if (codeA | codeB) return false;
    *x0 = int32_t(ax), *y0 = int32_t(ay), *x1 = int32_t(bx), *y1 = int32_t(by);
    return true;
}
