#pragma once
#include <cstdint>

// Clips the segment (x0, y0)-(x1, y1) to the box 0 <= x <= maxX, 0 <= y <= maxY in integer
// steps (Cohen-Sutherland). Outcodes: 1 above the top, 2 below the bottom, 4 left of 0,
// 8 right of maxX. While an end point is outside (the first one first), it moves to the
// edge of its lowest code in the order 1, 2, 8, 4, the other coordinate following by
// truncating division. False when the segment misses the box.
bool TovClipLine(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, int32_t maxX, int32_t maxY);
