#pragma once
#include "platform/d3d9/D3D9Device.h"

namespace nKRGraphic4 {

// The Direct3D device of things that have none (memory surfaces, a device list with
// nothing in it): one process-wide object that is never counted and refuses every call
// with D3DERR_INVALIDCALL, save the few that answer a harmless value.
IDirect3DDevice9* GetNullDevice();

}  // namespace nKRGraphic4
