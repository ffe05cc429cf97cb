#pragma once
#include "platform/d3d9/D3D9Types.h"

namespace nKRGraphic4 {

// Saves the device's first render target (the back buffer unless another target is
// set) as a picture at the program path; the extension names the codec (".png").
// Reads through system memory, so it works headless; false, with the reason logged,
// when the target cannot be read or the picture cannot be written.
bool SaveScreenshot(IDirect3DDevice9* device, const char* path);

}  // namespace nKRGraphic4
