#pragma once
#include "buffers2d/ITovBuffer.h"
#include "framework/types/KRRect.h"

#include <cstdint>

// Small drawing routines on pixel buffers: shaded colours, bevelled and plain rectangle
// frames, and filled ellipses and triangles. Values are raw pixel values of the buffer's
// format unless a routine takes red, green and blue. Main thread only.

// The buffer's pixel value of the colour with delta added to each channel (clamped to
// 0..255).
uint32_t KRShadeColor(cITovBuffer* buffer, int32_t red, int32_t green, int32_t blue, int32_t delta);

// A one-pixel bevel round rect in two shades of the colour: lighter on top and left when
// raised, darker when sunken; with fill the inside takes the colour first. False when a
// fill or a line fails or the buffer cannot be locked for the outline.
bool KRDrawBevel(cITovBuffer* buffer, const cKRRect& rect, int32_t red, int32_t green, int32_t blue, bool raised,
                 bool fill);

// A frame of the given thickness along rect's edges, inside it. The caller holds the lock.
bool KRDrawRectFrame(cITovBuffer* buffer, const cKRRect& rect, uint32_t value, int32_t thickness);

// The ellipse inscribed in the pixels left..right and top..bottom (inclusive).
void KRFillEllipse(cITovBuffer* buffer, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t value);

// The pixels whose centres lie inside the triangle, either winding. False when the
// buffer cannot be locked.
bool KRFillTriangle(cITovBuffer* buffer, float x0, float y0, float x1, float y1, float x2, float y2, uint32_t value);
