#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "graphics/draw2d/KRGraphic4IDraw2D.h"

#include <cstdint>

namespace nKRGraphic4 {

// What the three brushes share: the count (a new brush has 0; deleted at 0) and the
// answers to 1, cIBrush and the brush's own interface.
template <class tInterface>
class cBrushOf : public cKRUnknownOf<tInterface> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIBrush::kIID && iid != tInterface::kIID) return false;
        return KRAnswerInterface<tInterface>(this, out);
    }

protected:
    ~cBrushOf() override = default;
};

// The fan of a brush fill: count vertices (colour and texture coordinate from vertexOf
// (index, x, y, &color, &u, &v)) and the triangles (0, k + 1, k + 2). False, with nothing
// drawn, for fewer than three points or when the drawer refuses the lock; otherwise
// whether the draw succeeded.
template <class tVertexOf>
bool EmitFan(cIDraw2D* draw2D, uint32_t count, const float* points, tVertexOf vertexOf) {
    if (count < 3) return false;
    const uint64_t indexCount = (uint64_t(count) - 2) * 3;
    if (indexCount > kDraw2DMaxIndices) return false;
    sDraw2DPrimitives lock;
    if (!draw2D->LockPrimitives(count, uint32_t(indexCount), &lock)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = points[2 * i], y = points[2 * i + 1];
        uint32_t color = 0;
        float u = 0, v = 0;
        vertexOf(i, x, y, &color, &u, &v);
        WriteDraw2DVertex(lock, i, x, y, color, u, v);
    }
    for (uint32_t k = 0; k + 2 < count; ++k) {
        lock.indices[3 * k] = 0;
        lock.indices[3 * k + 1] = uint16_t(k + 1);
        lock.indices[3 * k + 2] = uint16_t(k + 2);
    }
    return KRD3DSucceeded(draw2D->FlushPrimitives());
}

}  // namespace nKRGraphic4
