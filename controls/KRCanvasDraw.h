#pragma once
#include "framework/types/KRRect.h"

#include <cstdint>

class cITovShapeRenderer;
class cIKRUnknown;

// Frames and bevels the controls draw on a window's canvas, in the canvas's coordinates.
// Colours are 0xAARRGGBB unless a routine says otherwise.

void KRCanvasFill(cITovShapeRenderer* canvas, const cKRRect& rect, uint32_t argb);

// The outline of rect, thickness pixels wide, inside it, as four filled bands.
void KRCanvasFrame(cITovShapeRenderer* canvas, const cKRRect& rect, uint32_t argb, int32_t thickness);

// The top row and left column in light, then the bottom row and right column in dark.
void KRCanvasBevel(cITovShapeRenderer* canvas, const cKRRect& rect, uint32_t light, uint32_t dark);

// rect filled with the colour (0x00RRGGBB) and bevelled in two shades of it, each channel
// 56 lighter and 56 darker: the lighter shade on top and left when raised.
void KRCanvasBevelBox(cITovShapeRenderer* canvas, const cKRRect& rect, uint32_t rgb, bool raised);

// The part of the image from the cell's origin drawn as a three-by-three frame over dest:
// corner cells (the cell's size) copied unscaled, edges and centre stretched over the rest.
void KRCanvasNinePart(cITovShapeRenderer* canvas, cIKRUnknown* image, const cKRRect& cell, int32_t partWidth,
                      int32_t partHeight, const cKRRect& dest);

// The image as a three-by-three grid of cells of the given size over dest: corner cells
// copied at their size, the edge cells (and, when asked, the centre cell) repeated to fill
// the rest; the centre of dest is left alone otherwise.
void KRCanvasNineGrid(cITovShapeRenderer* canvas, cIKRUnknown* image, int32_t cellWidth, int32_t cellHeight,
                      const cKRRect& dest, bool drawCentre);
