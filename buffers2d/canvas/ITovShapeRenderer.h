#pragma once
#include "buffers2d/TovSurfaceDesc.h"
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cITovCanvas;

// The drawing front end of the 2D library: keeps the drawing state callers see (origin,
// clip, colours, blend and anti-alias flags, line width, texture and gradient use, a view
// stack and a state stack) and turns drawing requests into calls on the canvas that the
// buffer manager supplies for its target. A canvas may draw a primitive itself or ask for
// simpler primitives or pixel runs. Integer coordinates are target pixels before the
// origin is added; rectangles are left and top inclusive, right and bottom exclusive.
class cITovShapeRenderer : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2ae63219;

    // Pushes {origin, clip}; RestoreView pops them (nothing on an empty stack).
    virtual void SaveView() = 0;
    // The clip becomes the whole target.
    virtual void ResetClip() = 0;
    // Narrows the clip to the rectangle moved by the origin (truncated to whole pixels);
    // false, and an all-zero clip, when nothing is left.
    virtual bool SetClip(const cKRRect* rect) = 0;
    // The same without the origin.
    virtual bool SetClipRaw(const cKRRect* rect) = 0;
    virtual void Translate(float x, float y) = 0;
    virtual void SetOrigin(float x, float y) = 0;
    virtual void RestoreView() = 0;
    // Pushes the flags, blend mode and line width; RestoreState pops and applies them.
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    virtual void GetTargetRect(cKRRect* out) = 0;
    virtual void GetClip(cKRRect* out) = 0;
    // The origin truncated to whole pixels.
    virtual void GetOrigin(int32_t* x, int32_t* y) = 0;
    virtual uint32_t GetViewDepth() = 0;
    virtual bool HasTarget() = 0;
    // Draws into the object from now on (null: nowhere), through a canvas from the buffer
    // manager. The clip becomes the target's bounds and the origin (0, 0).
    virtual void SetTarget(cIKRUnknown* object) = 0;
    // The canvas (no reference added), or null.
    virtual cITovCanvas* GetCanvas() = 0;
    // Opaque, not premultiplied, not modulated, not anti-aliased, width 1, no texture,
    // tile or gradient.
    virtual void ResetState() = 0;
    // Colour 0 (0xAARRGGBB) draws; for textured drawing it is the modulation colour.
    virtual void SetColor(uint32_t index, uint32_t color) = 0;
    virtual void SetColor0(uint32_t color) = 0;
    virtual void SetBlendMode(int32_t mode) = 0;
    virtual void SetPremultiplied(bool on) = 0;
    virtual void SetModulate(bool on) = 0;
    virtual void SetAntiAlias(bool on) = 0;
    // Negative widths count as 0.
    virtual void SetLineWidth(float width) = 0;
    virtual void ClearGradient() = 0;
    // Passed to the canvas as they are (the origin is not applied).
    virtual void SetGradient(const float* gradient, float originX, float originY) = 0;
    virtual void ClearTexture() = 0;
    // Fills take the object's pixels placed at (x, y) plus the origin and scaled. While a
    // texture is on without a tile, drawing is clipped to the area it covers.
    virtual bool SetTexture(cIKRUnknown* object, float x, float y, float scaleX, float scaleY) = 0;
    virtual void ClearTextureTile() = 0;
    // Repeats the rectangle of the texture; an empty rectangle clears the tile.
    virtual void SetTextureTile(const cKRRect* tile) = 0;
    // Fills the whole clip.
    virtual void FillClip() = 0;
    virtual void DrawPixel(int32_t x, int32_t y) = 0;
    // A line through the centres of the two end pixels.
    virtual void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
    virtual void FillRect(const cKRRect* rect) = 0;
    // The ellipse inscribed in the box.
    virtual void FillEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void FillOval(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // Copies the source rectangle of the object, scaled, onto the destination rectangle;
    // false when either rectangle is empty.
    virtual bool StretchBlit(cIKRUnknown* source, const cKRRect* sourceRect, const cKRRect* destRect) = 0;
    // Repeats the tile rectangle of the object over the destination, the tile grid placed
    // at the destination's corner moved by the phase; false when a rectangle is empty.
    virtual bool TileBlit(cIKRUnknown* source, const cKRRect* tile, const cKRRect* destRect, int32_t phaseX,
                          int32_t phaseY) = 0;
    virtual void Flush() = 0;
    // Suspend and Resume nest; while suspended others may use the target.
    virtual bool IsSuspended() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // count points (pairs of floats) of primitives of one type (kTovPrimitive...); the
    // origin is added to every point. A trailing incomplete primitive is ignored.
    virtual void DrawPrimitives(uint32_t type, const float* points, uint32_t count) = 0;
    // The same in target pixels, without the origin.
    virtual void DrawPrimitivesRaw(uint32_t type, const float* points, uint32_t count) = 0;
    // The target's pixels, when the canvas can give them.
    virtual bool LockSurface(TovSurfaceDesc* out, bool readOnly) = 0;
    virtual void UnlockSurface() = 0;
};
