#pragma once
#include <cstddef>
#include <cstdint>

// The two YUV forms of shape images, in single precision: packed 4:2:2 (Y0, U, Y1, V per
// pair of pixels) and planar 4:2:0 (a Y plane, then U and V planes of half width and half
// height). Caller pixels are blue, green, red, alpha.

// Adds 0.5 and cuts toward zero: the one rounding of the YUV formulas.
int32_t ShapeRoundHalfUp(float value);

// Bytes of a packed 4:2:2 row: the width rounded up to even, two bytes a pixel.
uint64_t ShapeYuv422RowBytes(int64_t width);
// Bytes of the planar 4:2:0 planes: width x height Y samples and two chroma planes of
// (width / 2) x (height / 2).
uint64_t ShapeYuv420PlaneBytes(int64_t width, int64_t height);

// Decodes into caller rows at the pitch; false, with the reason logged, when the data is
// shorter than the form needs.
bool ShapeYuv422Decode(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* destination,
                       int32_t pitch);
// A pixel of an odd last column or row takes the chroma of its neighbouring block; a
// picture one pixel wide or high has no chroma planes and decodes as grey.
bool ShapeYuv420Decode(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* destination,
                       int32_t pitch);

// Encodes caller rows; the output holds ShapeYuv422RowBytes(width) x height bytes, or
// width x height x 3 / 2 bytes (the planes first, zero after them) for 4:2:0.
void ShapeYuv422Encode(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height, uint8_t* output);
void ShapeYuv420Encode(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height, uint8_t* output);
