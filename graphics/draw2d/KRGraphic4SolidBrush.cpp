#include "graphics/draw2d/KRGraphic4SolidBrush.h"

#include <cmath>
#include <cstring>

namespace nKRGraphic4 {

double cSolidBrush::SideLength(double dx, double dy) {
    // A side along an axis (every side of a rectangle) is as long as its one difference:
    // in binary floating point the root of d * d is exactly |d|.
    if (dy == 0) return std::fabs(dx);
    if (dx == 0) return std::fabs(dy);
    return std::sqrt(dx * dx + dy * dy);
}

bool cSolidBrush::Emit(cIDraw2D* draw2D, uint32_t outline, uint32_t count, const float* points, const float*) {
    const uint32_t color = outline ? mLineColor : mFillColor;
    const bool filled = EmitFan(draw2D, count, points, [color](uint32_t, float, float, uint32_t* c, float*, float*) {
        *c = color;
    });
    // A line is one filled quad; a fill gets its outline even when the fill failed.
    if (outline) return filled;
    return EmitOutline(draw2D, count, points);
}

// One quad a side: P, Q, Q + o, P + o with o the side's unit direction turned a quarter
// to the right on the screen (y grows downwards), which is inward for clockwise corners.
bool cSolidBrush::EmitOutline(cIDraw2D* draw2D, uint32_t count, const float* points) {
    if (count < 3) return false;
    const uint64_t vertexCount = uint64_t(count) * 4, indexCount = uint64_t(count) * 6;
    if (vertexCount > kDraw2DMaxVertices || indexCount > kDraw2DMaxIndices) return false;
    sDraw2DPrimitives lock;
    if (!draw2D->LockPrimitives(uint32_t(vertexCount), uint32_t(indexCount), &lock)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t next = k + 1 == count ? 0 : k + 1;
        const float px = points[2 * k], py = points[2 * k + 1];
        const float qx = points[2 * next], qy = points[2 * next + 1];
        const double dx = double(qx) - px, dy = double(qy) - py;
        const double length = SideLength(dx, dy);
        // A side of no length has no direction: its band collapses onto the point.
        const float ox = length > 0 ? float(-dy / length) : 0.0f;
        const float oy = length > 0 ? float(dx / length) : 0.0f;
        WriteDraw2DVertex(lock, 4 * k, px, py, mLineColor, 0, 0);
        WriteDraw2DVertex(lock, 4 * k + 1, qx, qy, mLineColor, 0, 0);
        WriteDraw2DVertex(lock, 4 * k + 2, qx + ox, qy + oy, mLineColor, 0, 0);
        WriteDraw2DVertex(lock, 4 * k + 3, px + ox, py + oy, mLineColor, 0, 0);
        const uint32_t b = 4 * k;
        const uint16_t quad[6] = {uint16_t(b), uint16_t(b + 1), uint16_t(b + 2),
                                  uint16_t(b), uint16_t(b + 2), uint16_t(b + 3)};
        std::memcpy(lock.indices + 6 * k, quad, sizeof quad);
    }
    return KRD3DSucceeded(draw2D->FlushPrimitives());
}

}  // namespace nKRGraphic4
