#include "platform/d3d9/D3D9DeviceState.h"

namespace {
cIKRD3DRasterizer* gRasterizer = nullptr;
}

void KRD3DSetRasterizer(cIKRD3DRasterizer* rasterizer) { gRasterizer = rasterizer; }

cIKRD3DRasterizer* KRD3DGetRasterizer() { return gRasterizer; }
