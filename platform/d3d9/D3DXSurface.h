#pragma once
#include "platform/d3d9/D3D9Device.h"
#include "platform/d3d9/D3DXPixelRows.h"

#include <cstdint>

// The D3DX surface loads the graphics layer calls, written for the software device.
// Pixels convert through 0xAARRGGBB; a size change resamples with the triangle filter
// and mirrored edges (every filter value is served that way).

inline constexpr uint32_t D3DX_FILTER_NONE = 1;
inline constexpr uint32_t D3DX_FILTER_POINT = 2;
inline constexpr uint32_t D3DX_FILTER_LINEAR = 3;
inline constexpr uint32_t D3DX_FILTER_TRIANGLE = 4;
inline constexpr uint32_t D3DX_FILTER_BOX = 5;
inline constexpr uint32_t D3DX_FILTER_MIRROR = 0x70000;

// Converts (and scales) the source rectangle into the destination rectangle. Texels
// equal to a non-zero colour key become transparent black. D3DERR_INVALIDCALL for a
// format that cannot be read or written, or a rectangle outside its image.
HRESULT KRD3DXLoadImage(const sKRD3DXImage& destination, const sKRD3DXRect& destinationRect,
                        const sKRD3DXImage& source, const sKRD3DXRect& sourceRect, uint32_t colourKey);

// Null rectangles mean the whole surface or image.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destination, const PALETTEENTRY* destinationPalette,
                                  const RECT* destinationRect, const void* sourceMemory, D3DFORMAT sourceFormat,
                                  uint32_t sourcePitch, const PALETTEENTRY* sourcePalette, const RECT* sourceRect,
                                  uint32_t filter, uint32_t colourKey);
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destination, const PALETTEENTRY* destinationPalette,
                                   const RECT* destinationRect, IDirect3DSurface9* source,
                                   const PALETTEENTRY* sourcePalette, const RECT* sourceRect, uint32_t filter,
                                   uint32_t colourKey);
