/*
 * Picks the best entry of a list in a single pass: entries that miss the limits are skipped, and a
 * comparison helper decides whether a survivor replaces the best so far. The helpers answer true
 * only for a strictly better entry, which is what keeps the earlier one on a tie. The multisample
 * chooser has no list; it asks the device capabilities about one level after another, going
 * downwards.
 */
#include "graphics/device/KRGraphic4FormatChoosers.h"

#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"

#include <algorithm>

namespace nKRGraphic4 {

namespace {

constexpr uint32_t kMaxMultiSampleType = 16;
// The non-maskable type is chosen only when asked for by number.
constexpr uint32_t kNonMaskableMultiSample = 1;

// Yields null both for a null format and for one that does not offer T, so callers can filter a
// mixed list with one test. T needs a kIID member.
template <class T>
T* As(cIPixelFormat* format) {
    void* out = nullptr;
    return format && format->QueryInterface(T::kIID, &out) ? static_cast<T*>(out) : nullptr;
}

// A format without the RGB interface counts as having no X bits, so it can still be ranked against
// RGB formats.
int32_t XBits(cIPixelFormat* format) {
    cIRGBPixelFormat* rgb = As<cIRGBPixelFormat>(format);
    return rgb ? rgb->GetXBits() : 0;
}

// Whether candidate a beats the best so far b (both qualifying).
bool BetterMode(const sDisplayMode& a, const sDisplayMode& b) {
    // The widening to 64 bits comes before the multiplication, since a 32-bit product would wrap
    // for very large sizes. As an example, 1024 x 768 (786432) beats 1280 x 720 (921600) although
    // it is taller.
    const uint64_t areaA = uint64_t(a.width) * a.height, areaB = uint64_t(b.width) * b.height;
    if (areaA != areaB) return areaA < areaB;
    if (a.width != b.width) return a.width < b.width;
    const int32_t bitsA = a.format->GetBitsPerPixel(), bitsB = b.format->GetBitsPerPixel();
    if (bitsA != bitsB) return bitsA > bitsB;
    const int32_t xA = XBits(a.format), xB = XBits(b.format);
    if (xA != xB) return xA < xB;
    return a.refreshRate < b.refreshRate;
}

// With minAlpha 0 the X bits are ignored, so among 32-bit formats one with 8 X bits and no alpha
// beats one with 8 alpha bits. With alpha wanted, X bits are compared first, as they are padding
// that brings no alpha.
bool BetterPixelFormat(cIRGBPixelFormat* a, cIRGBPixelFormat* b, int32_t minAlpha) {
    if (a->GetBitsPerPixel() != b->GetBitsPerPixel()) return a->GetBitsPerPixel() < b->GetBitsPerPixel();
    if (minAlpha != 0 && a->GetXBits() != b->GetXBits()) return a->GetXBits() < b->GetXBits();
    return a->GetAlphaBits() < b->GetAlphaBits();
}

// The float test works in one direction: a float candidate replaces an integer best at once, while
// an integer candidate facing a float best is judged by its bits alone. List order can therefore
// affect the result.
bool BetterDepthStencil(cIDepthStencilPixelFormat* a, cIDepthStencilPixelFormat* b) {
    if (a->IsFloatDepth() && !b->IsFloatDepth()) return true;
    if (a->GetDepthBits() != b->GetDepthBits()) return a->GetDepthBits() > b->GetDepthBits();
    return a->GetStencilBits() < b->GetStencilBits();
}

}  // namespace

bool FindBestDisplayMode(sDisplayMode* out, std::span<const sDisplayMode> modes, uint32_t minWidth,
                         uint32_t minHeight, int32_t minBits, int32_t maxBits, uint32_t minRefreshRate,
                         uint32_t maxRefreshRate) {
    const sDisplayMode* best = nullptr;
    for (const sDisplayMode& mode : modes) {
        // BetterMode dereferences the format of both modes, so a mode without one must never
        // become a candidate.
        if (!mode.format) continue;
        const int32_t bits = mode.format->GetBitsPerPixel();
        if (mode.width < minWidth || mode.height < minHeight || bits < minBits || bits > maxBits ||
            mode.refreshRate < minRefreshRate || mode.refreshRate > maxRefreshRate)
            continue;
        if (!best || BetterMode(mode, *best)) best = &mode;
    }
    // When nothing qualifies, out stays untouched, which lets a caller try again with looser
    // limits on the same variable.
    if (best) *out = *best;
    return best != nullptr;
}

cIPixelFormat* FindBestPixelFormat(std::span<cIPixelFormat* const> formats, int32_t minBits, int32_t minAlpha) {
    cIRGBPixelFormat* best = nullptr;
    for (cIPixelFormat* format : formats) {
        cIRGBPixelFormat* rgb = As<cIRGBPixelFormat>(format);
        if (!rgb || rgb->GetBitsPerPixel() < minBits || rgb->GetAlphaBits() < minAlpha) continue;
        if (!best || BetterPixelFormat(rgb, best, minAlpha)) best = rgb;
    }
    return best;
}

// The answer is the first match in list order, so the list has to be sorted by IsLess for it to be
// the nearest one. The format is dereferenced for each entry that is not the same object, so it
// must not be null with a non-empty list.
cIPixelFormat* FindPixelFormatNotBefore(std::span<cIPixelFormat* const> formats, cIPixelFormat* format) {
    for (cIPixelFormat* listed : formats)
        if (listed == format || format->IsLess(listed, false)) return listed;
    return formats.empty() ? nullptr : formats.back();
}

cIPixelFormat* FindBestDepthStencilFormat(std::span<cIPixelFormat* const> formats, int32_t minDepth,
                                          int32_t minStencil, bool needFloat) {
    cIDepthStencilPixelFormat* best = nullptr;
    for (cIPixelFormat* format : formats) {
        cIDepthStencilPixelFormat* depth = As<cIDepthStencilPixelFormat>(format);
        if (!depth || depth->GetDepthBits() < minDepth || depth->GetStencilBits() < minStencil ||
            (needFloat && !depth->IsFloatDepth()))
            continue;
        if (!best || BetterDepthStencil(depth, best)) best = depth;
    }
    return best;
}

// Both type and quality are read as the wish and overwritten with the result. For type 4, quality
// 2, where 4 is unsupported and 3 answers 0, the result is type 3, quality 0.
void ChooseMultiSampleType(uint32_t* type, uint32_t* quality, cIDeviceCaps* caps, cIPixelFormat* adapterFormat,
                           cIPixelFormat* surfaceFormat) {
    // Qualities compare signed: -1 is "not supported".
    auto lower = [quality](int32_t supported) { return uint32_t(std::min(supported, int32_t(*quality))); };
    // Type 1 is not a sample count on the same scale as the others, so it has no lower neighbour
    // to try: if unsupported, multisampling is switched off altogether.
    if (*type == kNonMaskableMultiSample) {
        const uint32_t chosen = lower(caps->GetMultiSampleQuality(*type, adapterFormat, surfaceFormat));
        if (int32_t(chosen) == -1) *type = 0;
        *quality = int32_t(chosen) == -1 ? 0 : chosen;
        return;
    }
    // The loop has no condition of its own. It ends because candidate 0 is accepted whatever the
    // capabilities answer, so the unsigned counter never steps below zero.
    for (uint32_t candidate = std::min(*type, kMaxMultiSampleType);; --candidate) {
        // The continue still runs the decrement, so the search goes from 2 straight to 0.
        if (candidate == kNonMaskableMultiSample) continue;
        const int32_t supported = caps->GetMultiSampleQuality(candidate, adapterFormat, surfaceFormat);
        if (supported != -1 || candidate == 0) {
            *type = candidate;
            *quality = lower(supported);
            return;
        }
    }
}

}  // namespace nKRGraphic4
