#pragma once
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// The S3TC block formats (DXT1 to DXT5) as this program decodes them everywhere: the
// sampler, the surface converter and mip generation all read blocks through here, so a
// texture looks the same whichever path reads it. Texels are 0xAARRGGBB.
//
// Roundings: 5-6-5 colours widen by bit replication; four-colour blocks mix
// (171 c0 + 85 c1 + 128) >> 8; three-colour DXT1 blocks average rounding up and decode
// index 3 as transparent black; DXT3 alpha n is n x 17; DXT5 alpha steps in 8.24 fixed
// point with a half added.

constexpr uint32_t kKRD3DBlockSide = 4;
constexpr uint32_t kKRD3DBlockTexels = kKRD3DBlockSide * kKRD3DBlockSide;

bool KRD3DIsDXTFormat(D3DFORMAT format);
// 8 for DXT1, 16 for DXT2 to DXT5, 0 for any other format.
uint32_t KRD3DDXTBlockBytes(D3DFORMAT format);

// 0x00RRGGBB of a 5-6-5 colour.
uint32_t KRD3DExpand565(uint32_t colour);
// The four colours of a colour block (alpha 255 except a three-colour index 3).
void KRD3DDXTColourPalette(uint32_t c0, uint32_t c1, bool allowThreeColour, uint32_t out[4]);
// The eight alpha values of a DXT5 alpha block.
void KRD3DDXTAlphaPalette(uint32_t a0, uint32_t a1, uint32_t out[8]);

// All 16 texels of one block, row by row.
void KRD3DDecodeDXTBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[kKRD3DBlockTexels]);
// One texel of a DXT image (rows of blocks pitch bytes apart).
uint32_t KRD3DDecodeBlockTexel(D3DFORMAT format, const uint8_t* bits, uint32_t pitch, uint32_t x, uint32_t y);
