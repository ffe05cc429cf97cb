#pragma once
#include "imagecodecs/codecs/ShapePixelCodes.h"

#include <cstddef>
#include <cstdint>

// Unpacks rows stored in row order under one of the per-pixel forms (every form but the
// YUV and S3TC ones) into caller rows: one palette index per byte for 8 bits or fewer,
// else blue, green, red, alpha. False, with the reason logged, when the data is shorter
// than its rows or the form has no per-pixel unpacking; data past the rows is not read.
bool ShapeUnpackRows(const ShapePixelCode& code, const uint8_t* data, size_t size, int32_t width, int32_t height,
                     uint8_t* destination, int32_t pitch);

// Unpacks one 16-bit layout value of the palette and image tables into blue, green, red,
// alpha.
void ShapeUnpackBgr1555(uint32_t v, uint8_t out[4]);
void ShapeUnpack1555(uint32_t v, uint8_t out[4]);
void ShapeUnpack565(uint32_t v, uint8_t out[4]);
void ShapeUnpack655(uint32_t v, uint8_t out[4]);
void ShapeUnpack4444(uint32_t v, uint8_t out[4]);
void ShapeUnpackIa88(uint32_t v, uint8_t out[4]);
void ShapeUnpackStp555(uint32_t v, uint8_t out[4]);
void ShapeUnpackRgb5A3(uint32_t v, uint8_t out[4]);
