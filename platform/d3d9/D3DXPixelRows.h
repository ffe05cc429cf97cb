#pragma once
#include "platform/d3d9/D3D9Device.h"

#include <cstdint>

// Reading and writing rectangles of pixels of the storage formats as 0xAARRGGBB, the
// common form every D3DX-style surface load converts through.

// Pixels of one image: rows pitch bytes apart (rows of blocks for DXT formats).
struct sKRD3DXImage {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint8_t* bits = nullptr;
    uint32_t pitch = 0;
    uint32_t width = 0, height = 0;
    const PALETTEENTRY* palette = nullptr;  // 256 entries, flags as alpha; P8 only
};

struct sKRD3DXRect {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t Width() const { return right - left; }
    uint32_t Height() const { return bottom - top; }
};

bool KRD3DXCanRead(D3DFORMAT format);
bool KRD3DXCanWrite(D3DFORMAT format);
// The rectangle is not empty, lies inside the image and its rows fit the image's pitch
// (the checks KRD3DXReadRect and KRD3DXWriteRect make of it).
bool KRD3DXRectFits(const sKRD3DXImage& image, const sKRD3DXRect& rect);
// False when the format cannot be read, the rectangle is empty or leaves the image, or a
// P8 image has no palette. out holds Width() x Height() texels, row by row.
bool KRD3DXReadRect(const sKRD3DXImage& image, const sKRD3DXRect& rect, uint32_t* out);
// The same checks for writing; the texels outside the rectangle stay as they were (DXT
// blocks the rectangle touches are re-encoded, so their other texels keep their look
// within the encoding's error).
bool KRD3DXWriteRect(const sKRD3DXImage& image, const sKRD3DXRect& rect, const uint32_t* in);
// Rows copied unchanged between two images of one format (no precision lost); for DXT
// formats only rectangles of whole blocks, else false.
bool KRD3DXCopyRect(const sKRD3DXImage& destination, const sKRD3DXRect& destinationRect, const sKRD3DXImage& source,
                    const sKRD3DXRect& sourceRect);
// Texels equal to the key become transparent black (0).
void KRD3DXApplyColourKey(uint32_t key, uint32_t* texels, uint64_t count);
// Luminance of a colour, rounded (weights 0.2125 red, 0.7154 green, 0.0721 blue).
uint32_t KRD3DXLuminance(uint32_t argb);
