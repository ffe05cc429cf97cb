#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cITovBuffer;
class cITovShapeRenderer;

// The chrome of window controls: frames, bevel edges, bevelled rectangles, frames from a
// 3 x 3 tile sheet, tiled fills and radio rings. Colour words are 0xAARRGGBB.

// A frame of the given thickness inside the rectangle, in the colour; the renderer's state
// is kept.
void TovDrawFrame(cITovShapeRenderer* renderer, const cKRRect* rect, uint32_t color, int32_t thickness);

// One-pixel edges: light along the top and left, dark along the bottom and right. Leaves
// colour 0 at the dark colour.
void TovDrawBevelEdges(cITovShapeRenderer* renderer, const cKRRect* rect, uint32_t light, uint32_t dark);

// The opaque colour word of the channels each moved by delta and clamped to 0..255.
uint32_t TovAdjustColor(uint8_t red, uint8_t green, uint8_t blue, int32_t delta);

// The rectangle filled in the colour with edges 56 lighter on top when raised (darker
// when sunken).
void TovFillBevelRect(cITovShapeRenderer* renderer, const cKRRect* rect, uint8_t red, uint8_t green, uint8_t blue,
                      uint8_t raised);
// The same from a colour 0xRRGGBB; the last argument is kept for callers and has no effect.
void TovFillBevelRectRGB(cITovShapeRenderer* renderer, const cKRRect* rect, uint32_t color, uint8_t raised,
                         uint32_t unused);

// A frame from the source's 3 x 3 tile sheet whose first tile is the tile rectangle:
// corners as they are, edges (and the centre when asked) repeated. The source's key colour
// is the modulation colour when it has one.
void TovDrawTiledFrame(cITovShapeRenderer* renderer, cIKRUnknown* source, const cKRRect* tile, const cKRRect* dest,
                       uint8_t drawCentre);

// Repeats the source's tile over the destination, the grid anchored at the destination's
// corner moved by the phase. False for an empty tile, a one-pixel tile outside the source
// or objects that are not buffers.
bool TovTileBuffer(cIKRUnknown* target, cIKRUnknown* source, const cKRRect* tile, const cKRRect* dest, int32_t phaseX,
                   int32_t phaseY, const cKRRect* clip);

// A ring of the given thickness in the square box from (left, top) as wide as right - left,
// written as 16-bit values into the locked buffer's rows (a filled circle when the
// thickness reaches the radius). False when nothing is drawn.
bool TovDrawCircleRing16(cITovBuffer* buffer, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         uint32_t value, uint32_t thickness);
