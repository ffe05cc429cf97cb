#pragma once
#include <cstdint>
#include <vector>

// Resampling of 0xAARRGGBB images with the triangle filter: each destination texel
// weighs the source texels under a tent as wide as the scale step (at least one texel),
// centred on the destination texel's centre mapped into the source; edges mirror
// without repeating the edge texel. Equal sizes copy. Channels round to nearest.
std::vector<uint32_t> KRD3DXScaleTriangle(const uint32_t* source, uint32_t sourceWidth, uint32_t sourceHeight,
                                          uint32_t width, uint32_t height);
