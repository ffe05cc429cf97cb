#pragma once
#include "framework/com/KRAutoRef.h"

#include <cstdint>

class cIImageData;

// Choosing the mip level of a layer image that skin composition works at.

// The level of exactly width x height, else -1.
int32_t NQFindMipLevel(cIImageData* image, uint32_t width, uint32_t height);
// The level whose pixel count is closest to width x height (the first of equals); -1 for
// an image without levels.
int32_t NQFindClosestMipLevel(cIImageData* image, uint32_t width, uint32_t height);
// The image at width x height: the image itself with its level of that size, or, when the
// closest level has power-of-two sides that halve to that size, a new one-level image
// scaled from it by the surface converter (level 0). -1 (out empty) otherwise.
int32_t NQGetMipImageOfSize(cIImageData* image, uint32_t width, uint32_t height, cKRAutoRef<cIImageData>& out);
// A new image of one level, zeroed; null when the size or format is refused.
cKRAutoRef<cIImageData> NQNewSkinImage(uint32_t width, uint32_t height, uint32_t format);
