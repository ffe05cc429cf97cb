#pragma once
#include "platform/d3d9/D3DXPixelRows.h"

#include <cstdint>

// Converting a rectangle between two formats of the same size, row by row: the result of
// reading it whole as 0xAARRGGBB and writing it back (KRD3DXReadRect, KRD3DXWriteRect),
// without a copy of the whole rectangle. A8R8G8B8 rows into the 16-bit colour formats take
// a direct packer.

// False, nothing written, when either format is DXT (a row would cut its blocks; the
// caller converts the rectangle whole), the rectangles differ in size, or the rectangle
// could not be read or written whole (KRD3DXReadRect's and KRD3DXWriteRect's checks).
bool KRD3DXConvertRows(const sKRD3DXImage& destination, const sKRD3DXRect& destinationRect,
                       const sKRD3DXImage& source, const sKRD3DXRect& sourceRect, uint32_t colourKey);

// One row of A8R8G8B8 pixels packed into R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4 or X4R4G4B4
// with KRD3DPackColor's rounding; false, nothing written, for any other format.
bool KRD3DXPackArgbRow16(D3DFORMAT format, const uint8_t* argb, uint8_t* out, uint32_t width);
