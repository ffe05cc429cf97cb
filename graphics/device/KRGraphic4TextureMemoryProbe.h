#pragma once
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace nKRGraphic4 {

// The texture memory the device can really use of the figure it reports. Drivers
// report more than they can give, so 256 x 256 textures (full mip chains) and render
// targets of the back buffer's format are allocated until the device refuses: a probe
// that runs out below 1.1 x reported has measured the usable memory (the smaller of the
// two counts); when neither does, the reported figure stands. Everything allocated is
// released before returning. Failures of the device's own queries (the Direct3D object,
// display mode, back buffer) throw nBQGraphic4::cD3DException.
uint64_t MeasureUsableTextureMemory(uint32_t adapter, IDirect3DDevice9* device, D3DDEVTYPE type, uint64_t reported);

}  // namespace nKRGraphic4
