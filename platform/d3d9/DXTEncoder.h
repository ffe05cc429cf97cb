#pragma once
#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/DXTBlock.h"

#include <cstdint>

// Encoding of 4 x 4 texel blocks into the S3TC formats, matched to the one decoder
// (DXTBlock.h): every index is chosen against the colours that decoder produces, so a
// block reads back as close as its endpoints allow.
//
// Colours: the endpoints span the block's principal axis (its range), then one
// least-squares step refits them to the chosen indices when that lowers the error.
// DXT1 texels with alpha below 128 become the three-colour block's transparent index;
// opaque DXT1 blocks take the three-colour form when it fits better. DXT2/DXT3 store
// alpha as n x 17 (nearest n); DXT4/DXT5 try the eight-value and the six-value-with-0-
// and-255 alpha forms and keep the closer one. Alpha is stored as given (never
// premultiplied).

// texels: 16 texels 0xAARRGGBB, row by row. block receives 8 or 16 bytes
// (KRD3DDXTBlockBytes). Nothing is written for a format that is not DXT.
void KRD3DEncodeDXTBlock(D3DFORMAT format, const uint32_t texels[kKRD3DBlockTexels], uint8_t* block);
