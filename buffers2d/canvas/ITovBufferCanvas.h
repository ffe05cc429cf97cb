#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cITovBuffer;
class cITovShapeRenderer;

// The drawing face of a canvas buffer: a pixel buffer whose fills, lines, pixels and blits
// go through a shape renderer pointed at an inner buffer. Through this face callers reach
// the renderer for richer drawing.
class cITovBufferCanvas : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xab300b2b;

    // The canvas buffer's own buffer face (no reference added).
    virtual cITovBuffer* GetBuffer() = 0;
    // The renderer (no reference added), pointed at the inner buffer and left suspended
    // when it had no target yet.
    virtual cITovShapeRenderer* GetRenderer() = 0;
    // Write-locks the canvas buffer and hands out the renderer; EndCanvas unlocks.
    virtual cITovShapeRenderer* BeginCanvas() = 0;
    virtual void EndCanvas() = 0;
    // Draws through the renderer onto the inner buffer from now on.
    virtual void Attach(cITovShapeRenderer* renderer, cITovBuffer* inner) = 0;
    // Takes the inner buffer's bounds again and re-targets the renderer.
    virtual void Refresh() = 0;
    // Colour 0 of the renderer becomes the source's key colour (as 0xAARRGGBB with the
    // fourth byte as alpha), or white when it has none.
    virtual void SetColorFromKey(cIKRUnknown* source) = 0;
};
