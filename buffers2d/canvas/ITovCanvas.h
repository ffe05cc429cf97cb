#pragma once
#include "buffers2d/TovSurfaceDesc.h"
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

// One run of pixels on one row, as the span fillers read it (declared with the fillers).
struct TovSpan;

// The primitive types a shape renderer offers a canvas. Points are pairs of floats.
enum : uint32_t {
    kTovPrimitivePoints = 0,       // one point each
    kTovPrimitiveLines = 1,        // two points each
    kTovPrimitiveBeziers = 2,      // four points each (cubic)
    kTovPrimitiveRectangles = 3,   // top-left and bottom-right corner each
    kTovPrimitiveEllipses = 4,     // outline; the two corners of the box each
    kTovPrimitiveFilledEllipses = 5,
    kTovPrimitiveTriangles = 6,    // three points each
    kTovPrimitiveQuads = 7,        // four points each
    kTovPrimitivePolygon = 8,      // all points make one polygon
};

// What DrawPrimitive answers.
enum : uint32_t {
    kTovPrimitiveDrawn = 0,
    kTovPrimitiveSimplify = 1,  // not drawn: break it into simpler primitives
    kTovPrimitiveAsSpans = 2,   // not drawn: send it as pixel runs
};

// The drawing back end that a shape renderer drives: the renderer keeps the drawing state
// and breaks shapes into primitives; a canvas turns state and primitives into pixels on
// one target. Colours are 0xAARRGGBB words.
class cITovCanvas : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2ae78a07;

    // Makes the object (it must answer cITovBuffer) the target; false when it cannot be.
    virtual bool SetTarget(cIKRUnknown* object) = 0;
    virtual void ReleaseTarget() = 0;
    // The target's rectangle; all zeros without a target.
    virtual void GetTargetRect(cKRRect* out) = 0;
    // False when the clip leaves nothing of the target.
    virtual bool SetClip(const cKRRect* clip) = 0;
    // Colour 0 is the drawing colour; first + count is at most 4.
    virtual void SetColors(uint32_t first, uint32_t count, const uint32_t* colors) = 0;
    // 0 opaque, 1 blended, 2 cut-out, above 2 blended.
    virtual void SetBlendMode(int32_t mode) = 0;
    virtual void SetPremultiplied(bool on) = 0;
    virtual void SetModulate(bool on) = 0;
    virtual void SetAntiAlias(bool on) = 0;
    virtual void SetLineWidth(float width) = 0;
    // Twelve floats: the start, x slope and y slope of blue, green, red and alpha (1.0 is
    // 255), valid at the origin; null turns the gradient off.
    virtual void SetGradient(const float* gradient, float originX, float originY) = 0;
    // Textures the next fills with the object's pixels, placed at (x, y) and scaled; null
    // removes the texture. destination receives the target area the texture covers.
    virtual bool SetTexture(cIKRUnknown* object, float x, float y, float scaleX, float scaleY,
                            cKRRect* destination) = 0;
    virtual void ClearTextureTile() = 0;
    // Repeats the given rectangle of the texture over the fills.
    virtual void SetTextureTile(const cKRRect* tile) = 0;
    // Draws whatever is pending.
    virtual void Flush() = 0;
    // Suspend and Resume bracket periods in which others may draw into the target.
    virtual bool Suspend() = 0;
    virtual void Resume() = 0;
    // Direct access to the target's pixels; false when the canvas cannot give it.
    virtual bool LockSurface(TovSurfaceDesc* out, bool readOnly) = 0;
    virtual void UnlockSurface() = 0;
    // Draws count points' worth of primitives of one type; answers kTovPrimitiveDrawn,
    // kTovPrimitiveSimplify or kTovPrimitiveAsSpans.
    virtual uint32_t DrawPrimitive(uint32_t type, const float* points, uint32_t count) = 0;
    // Fills runs of pixels with the current colour, gradient or texture.
    virtual void FillSpans(const TovSpan* spans, uint32_t count) = 0;
};
