#pragma once
#include "graphics/device/KRGraphic4Device.h"

#include <cstdint>
#include <span>

// The layer's tie-breaks for choosing, out of what a device offers, a display mode, a
// colour format, a depth/stencil format and a multisample level. Each chooser walks its
// list once; on a full tie the earlier entry stays.
namespace nKRGraphic4 {

class cIDeviceCaps;
class cIPixelFormat;

// Among the modes within the limits (bits per pixel of the mode's format): the smallest
// area, then the smaller width, more bits per pixel, fewer X bits, the lower refresh
// rate. True when one qualified (written to out).
bool FindBestDisplayMode(sDisplayMode* out, std::span<const sDisplayMode> modes, uint32_t minWidth,
                         uint32_t minHeight, int32_t minBits, int32_t maxBits, uint32_t minRefreshRate,
                         uint32_t maxRefreshRate);
// Among the RGB formats with at least minBits bits per pixel and minAlpha alpha bits:
// the fewest bits per pixel, then (no alpha wanted) the fewest alpha bits, or (alpha
// wanted) the fewest X bits and then the fewest alpha bits. Null when none qualifies.
cIPixelFormat* FindBestPixelFormat(std::span<cIPixelFormat* const> formats, int32_t minBits, int32_t minAlpha);
// The first listed format that is the given one or orders after it; the last listed
// format when none does; null for an empty list.
cIPixelFormat* FindPixelFormatNotBefore(std::span<cIPixelFormat* const> formats, cIPixelFormat* format);
// Among the depth/stencil formats with enough depth and stencil bits (and float depth
// when needed): a float depth over an integer one, else more depth bits, else at equal
// depth fewer stencil bits, each against the best so far. Null when none qualifies.
cIPixelFormat* FindBestDepthStencilFormat(std::span<cIPixelFormat* const> formats, int32_t minDepth,
                                          int32_t minStencil, bool needFloat);
// Brings type and quality down to what the device supports for the formats: the highest
// supported type at or below the wanted one (at most 16; type 1 only when asked for
// exactly), its quality no higher than asked.
void ChooseMultiSampleType(uint32_t* type, uint32_t* quality, cIDeviceCaps* caps, cIPixelFormat* adapterFormat,
                           cIPixelFormat* surfaceFormat);

}  // namespace nKRGraphic4
