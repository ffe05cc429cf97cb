#pragma once
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// Copies between any two surfaces, whatever their pools: the graphics processor's copies
// (StretchRect, UpdateSurface, GetRenderTargetData) where the pools allow them, row
// copies on the processor otherwise, and system-memory twins in between.
namespace nKRGraphic4 {

// An unscaled copy of the source rectangle to the destination point. The rectangle is
// clipped to the source (a clipped left or top edge moves the point with it) and to
// what fits in the destination; nothing left to copy is a success.
bool CopySurfaceRect(cISurface* destination, const sSurfacePoint& point, cISurface* source,
                     const sSurfaceRect& sourceRect);
// A scaled copy on the graphics processor: both rectangles are clipped keeping their
// proportion; linear filtering is asked for exactly when the copy stretches.
bool StretchSurfaceRect(cISurface* destination, const sSurfaceRect& destinationRect, cISurface* source,
                        const sSurfaceRect& sourceRect);

// Whether the device can StretchRect between the two surfaces, and with which filter
// (D3DTEXF_NONE when the device names none).
bool CheckStretch(cISurface* source, const sSurfaceRect& sourceRect, cISurface* destination,
                  const sSurfaceRect& destinationRect, bool linearWanted, D3DTEXTUREFILTERTYPE* filter);

// Copies equal rectangles on the processor through locks of both surfaces; false when
// either cannot be locked.
bool CopySurfaceRows(cISurface* source, const sSurfaceRect& sourceRect, cISurface* destination,
                     const sSurfaceRect& destinationRect);

// rows rows of rowBytes bytes, each side advancing by its own pitch.
void CopyRows(uint8_t* destination, int64_t destinationPitch, const uint8_t* source, int64_t sourcePitch,
              uint64_t rowBytes, uint64_t rows);

// The Direct3D surface behind a surface wrapper, no reference added; null when none.
IDirect3DSurface9* D3DSurfaceOf(cISurface* surface);

}  // namespace nKRGraphic4
