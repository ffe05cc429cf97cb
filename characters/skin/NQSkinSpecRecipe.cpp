/*
 * Builds the specular mask in mTarget, a one-level 8-bit alpha image of the target size.
 * InitTexture copies the first layer into it, BlendTextures lays each later layer in by its mask's
 * alpha, and Finish passes the image to the output surface and lets it go. Layers must already be
 * 8-bit alpha and have a level of exactly the target size, while masks are converted and may be
 * larger.
 */
#include "characters/skin/NQSkinSpecRecipe.h"

#include "characters/skin/NQSkinBumpRecipe.h"
#include "characters/skin/NQSkinMipLevels.h"
#include "graphics/resources/KRGraphic4ISurfaceConverter.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "scenegraph/resources/IImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <cstring>

namespace nNQSkinSpecRecipe {

constexpr char kNotAlpha[] = "Textures for spec mask compositing are not in 8-bit alpha format! Cannot composite!\n";
constexpr char kNoLevel[] = "Texture %s does not have a miplevel of size %dx%d! Cannot composite!\n";

}  // namespace nNQSkinSpecRecipe

// Serves a layer that has no spec texture. The format and the single level of the target size are
// what InitTexture and BlendTextures demand, so such a layer passes their checks.
bool cNQSkinSpecRecipe::CreateDefaultImageData(cIImageData* image, uint32_t width, uint32_t height) {
    return image->Init(width, height, 1, kSGImageAlpha8, 1.0f, 1) && image->GetLevelPixels(0);
}

bool cNQSkinSpecRecipe::InitTexture(uint32_t width, uint32_t height, cIImageData* layer, const std::string& name) {
    using namespace nNQSkinSpecRecipe;
    mTarget = NQNewSkinImage(width, height, kSGImageAlpha8);
    if (!mTarget) return false;
    if (layer->GetFormat() != kSGImageAlpha8) {
        NQSkinLog(__LINE__, kNQSkinLogGroup, kNotAlpha);
        return false;
    }
    // Compose has only checked that level 0 is large enough. Layers are not scaled here: a 512x512
    // layer without a 256x256 level fails for a 256x256 target.
    const int32_t level = NQFindMipLevel(layer, width, height);
    if (level < 0 || !layer->GetLevelPixels(uint32_t(level))) {
        NQSkinLog(__LINE__, kNQSkinLogGroup, kNoLevel, name.c_str(), int(width), int(height));
        return false;
    }
    // Copied row by row since the two pitches may differ. At one byte a texel, width is also the
    // number of bytes to copy.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(mTarget->GetLevelPixels(0) + uint64_t(y) * mTarget->GetLevelPitch(0),
                    layer->GetLevelPixels(uint32_t(level)) + uint64_t(y) * layer->GetLevelPitch(uint32_t(level)), width);
    return true;
}

bool cNQSkinSpecRecipe::BlendTextures(cIImageData* layer, cIImageData* mask, const std::string& name) {
    using namespace nNQSkinSpecRecipe;
    if (!mTarget) return false;
    const uint32_t width = mTarget->GetLevelWidth(0), height = mTarget->GetLevelHeight(0);
    if (layer->GetFormat() != kSGImageAlpha8) {
        NQSkinLog(__LINE__, kNQSkinLogGroup, kNotAlpha);
        return false;
    }
    const int32_t level = NQFindMipLevel(layer, width, height);
    if (level < 0 || !layer->GetLevelPixels(uint32_t(level))) {
        NQSkinLog(__LINE__, kNQSkinLogGroup, kNoLevel, name.c_str(), int(width), int(height));
        return false;
    }
    // The mask level only has to be near the target size. If there is no level, the search gives
    // -1, which turns into a huge unsigned index that NQConvertSkinLevel refuses, and the blend
    // fails.
    cKRAutoRef<cIImageData> alpha =
        NQConvertSkinLevel(mask, uint32_t(NQFindClosestMipLevel(mask, width, height)), kSGImageAlpha8);
    if (!alpha) return false;
    NQSkinBlendByMask(mTarget.Get(), layer->GetLevelPixels(uint32_t(level)), layer->GetLevelPitch(uint32_t(level)), 1, 1,
                      alpha.Get());
    return true;
}

bool cNQSkinSpecRecipe::Finish(nKRGraphic4::cISurface* output) {
    if (!mTarget) return false;
    const bool copied = nKRGraphic4::GetSurfaceConverter()->LoadFromMemory(
        mTarget->GetLevelPixels(0), mTarget->GetPixelFormat(), mTarget->GetLevelWidth(0), mTarget->GetLevelHeight(0),
        mTarget->GetLevelPitch(0), output);
    // Let go only after the converter has read from it. Another Finish then fails until
    // InitTexture has run again.
    mTarget.Reset();
    return copied;
}
