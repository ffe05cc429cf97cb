#pragma once

namespace nBQGraphic4 {
class cD3DException;
}

// Logs a device failure of a texture initializer (group "TextureManager") with what it
// was doing and the device's result; the texture then stays without device resources.
void KRLogTextureDeviceError(const char* what, const nBQGraphic4::cD3DException& error);
