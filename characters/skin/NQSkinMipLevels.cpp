/*
 * Finds, or makes, the mip level of a layer image that matches a target size. NQGetMipImageOfSize
 * picks the level nearest in pixel count, hands back the image itself when that level fits
 * exactly, and otherwise scales the level into a new image if plain halving leads to the wanted
 * size. The index it returns belongs to the image in out, which need not be the one passed in.
 */
#include "characters/skin/NQSkinMipLevels.h"

#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "scenegraph/resources/IImageData.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

namespace nNQSkinMipLevels {

// Zero needs its own test, since 0 & (0 - 1) is 0 as well. HalvesTo relies on this, because 0 - 1
// would wrap there.
bool IsPowerOfTwo(uint32_t side) { return side != 0 && (side & (side - 1)) == 0; }

// Whether halving both sides step by step ((x - 1) / 2 + 1) reaches width x height.
bool HalvesTo(uint32_t fromWidth, uint32_t fromHeight, uint32_t width, uint32_t height) {
    // Rounding up keeps a side of 1 at 1 while the other shrinks: 256x64 gives 128x32, then 64x16.
    // The starting size is not tested, as the caller has already dealt with an equal size.
    while (fromWidth > 1 || fromHeight > 1) {
        fromWidth = (fromWidth - 1) / 2 + 1;
        fromHeight = (fromHeight - 1) / 2 + 1;
        if (fromWidth == width && fromHeight == height) return true;
    }
    return false;
}

}  // namespace nNQSkinMipLevels

cKRAutoRef<cIImageData> NQNewSkinImage(uint32_t width, uint32_t height, uint32_t format) {
    cKRAutoRef<cIImageData> image;
    if (!cImageData::Create()->QueryInterface(cIImageData::kIID, image.ReceiveVoid())) return {};
    if (!image->Init(width, height, 1, format, 1.0f, 1) || !image->GetLevelPixels(0)) return {};
    return image;
}

int32_t NQFindMipLevel(cIImageData* image, uint32_t width, uint32_t height) {
    if (!image) return -1;
    for (uint32_t level = 0; level < image->GetLevelCount(); ++level)
        if (image->GetLevelWidth(level) == width && image->GetLevelHeight(level) == height) return int32_t(level);
    return -1;
}

int32_t NQFindClosestMipLevel(cIImageData* image, uint32_t width, uint32_t height) {
    if (!image || image->GetLevelCount() == 0) return -1;
    const int64_t wanted = int64_t(width) * height;
    int32_t best = 0;
    int64_t bestDistance = -1;
    for (uint32_t level = 0; level < image->GetLevelCount(); ++level) {
        const int64_t pixels = int64_t(image->GetLevelWidth(level)) * image->GetLevelHeight(level);
        const int64_t distance = pixels > wanted ? pixels - wanted : wanted - pixels;
        // Strictly less keeps the earlier of two equal levels. Nearness goes by area alone: for
        // 100x100 (10000) a 64x64 level (5904 off) beats a 128x128 one (6384 off).
        if (bestDistance < 0 || distance < bestDistance) {
            best = int32_t(level);
            bestDistance = distance;
        }
    }
    return best;
}

int32_t NQGetMipImageOfSize(cIImageData* image, uint32_t width, uint32_t height, cKRAutoRef<cIImageData>& out) {
    using namespace nNQSkinMipLevels;
    out.Reset();
    const int32_t closest = NQFindClosestMipLevel(image, width, height);
    if (closest < 0) return -1;
    const uint32_t fromWidth = image->GetLevelWidth(uint32_t(closest)), fromHeight = image->GetLevelHeight(uint32_t(closest));
    // Equal area does not mean equal shape (256x64 and 128x128 both have 16384 texels), so both
    // sides are compared.
    if (fromWidth == width && fromHeight == height) {
        out = cKRAutoRef<cIImageData>(image);
        return closest;
    }
    if (!IsPowerOfTwo(fromWidth) || !IsPowerOfTwo(fromHeight) || !HalvesTo(fromWidth, fromHeight, width, height))
        return -1;
    cKRAutoRef<cIImageData> scaled = NQNewSkinImage(width, height, image->GetFormat());
    if (!scaled || !image->GetLevelPixels(uint32_t(closest))) return -1;
    nKRGraphic4::cIPixelFormat* format = image->GetPixelFormat();
    // The surface wraps the new image's own pixels, so what the converter writes lands in scaled.
    // Source and target share one format; only the size changes.
    cKRAutoRef<nKRGraphic4::cMemorySurface> target(new nKRGraphic4::cMemorySurface(
        scaled->GetLevelPixels(0), format, width, height, int32_t(scaled->GetLevelPitch(0))));
    if (!nKRGraphic4::GetSurfaceConverter()->LoadFromMemory(image->GetLevelPixels(uint32_t(closest)), format, fromWidth,
                                                           fromHeight, image->GetLevelPitch(uint32_t(closest)),
                                                           target.Get()))
        return -1;
    out = scaled;
    return 0;
}
