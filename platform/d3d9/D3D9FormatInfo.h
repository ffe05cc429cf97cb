#pragma once
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// What the software device knows of a storage format: its size per pixel or per 4 x 4
// block, and whether it holds depth, stencil or colour.
struct sKRD3DFormatInfo {
    uint32_t bitsPerPixel = 0;  // 0 for block-compressed formats
    uint32_t blockBytes = 0;    // bytes of one 4 x 4 block; 0 for plain formats
    bool depth = false;
    bool stencil = false;
    // A depth format the application may lock.
    bool lockableDepth = false;
};

// False for a format the device cannot store.
bool KRD3DGetFormatInfo(D3DFORMAT format, sKRD3DFormatInfo* out);
// Bytes of one row of pixels (of blocks for compressed formats) and the number of rows.
uint64_t KRD3DRowPitch(const sKRD3DFormatInfo& info, uint32_t width);
uint32_t KRD3DRowCount(const sKRD3DFormatInfo& info, uint32_t height);

// Colour conversion between 0xAARRGGBB and the packed pixels of the plain colour
// formats (8-bit channels rescaled with rounding; missing alpha reads 255). Formats
// without colour give 0.
uint32_t KRD3DPackColor(D3DFORMAT format, uint32_t argb);
uint32_t KRD3DUnpackColor(D3DFORMAT format, uint32_t pixel);
// The formats a colour copy can convert between (the back-buffer formats and A4R4G4B4).
bool KRD3DIsConvertibleColor(D3DFORMAT format);

// The raw value of a depth/stencil pixel holding depth z (0..1) and the stencil value,
// with the bits that hold each. Depth sits above the stencil bits, so raw values masked
// to the depth bits compare as the depths do.
struct sKRD3DDepthValue {
    uint32_t value;
    uint32_t depthMask;
    uint32_t stencilMask;
};
sKRD3DDepthValue KRD3DEncodeDepth(D3DFORMAT format, float z, uint32_t stencil);
