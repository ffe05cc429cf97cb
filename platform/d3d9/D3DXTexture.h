#pragma once
#include "platform/d3d9/D3D9Device.h"

#include <cstdint>

// The D3DX texture functions the graphics layer falls back on, for the software device.

inline constexpr uint32_t D3DX_NORMALMAP_COMPUTE_OCCLUSION = 0x00080000;
inline constexpr uint32_t D3DX_CHANNEL_LUMINANCE = 0x10;

// Each level below sourceLevel + 1 is loaded from the level above it with the triangle
// filter (every face of a cube texture). D3DERR_INVALIDCALL for a null texture, a source
// level beyond the chain or levels that cannot be locked or converted.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY* palette, uint32_t sourceLevel,
                          uint32_t filter);

// A normal map from the luminance of a height map, level by level (both 2D textures):
// each texel's normal is (-dh/dx, -dh/dy, 1) scaled by the amplitude from central
// differences with wrapped edges, stored as 128 + 127.5 x the unit vector in red, green
// and blue. Alpha is 255, or with D3DX_NORMALMAP_COMPUTE_OCCLUSION the share of the
// eight neighbours not higher than the texel (open sky 255, a pit 0). Levels differing
// in size between the two are refused.
HRESULT D3DXComputeNormalMap(IDirect3DTexture9* normalMap, IDirect3DTexture9* heightMap, const PALETTEENTRY* palette,
                             uint32_t flags, uint32_t channel, float amplitude);
