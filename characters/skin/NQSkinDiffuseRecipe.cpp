/*
 * Builds the diffuse skin texture, keeping the running result in mTracker as blocks of 4x4 texels
 * rather than as an image. InitTexture starts the tracker from the first layer, BlendTextures
 * overlays each later one, and Finish writes the blocks out and frees them. The later steps rely
 * on the size that InitTexture gave the tracker.
 */
#include "characters/skin/NQSkinDiffuseRecipe.h"

#include "characters/skin/NQSkinMipLevels.h"
#include "graphics/resources/KRGraphic4ISurfaceConverter.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "scenegraph/resources/IImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

bool cNQSkinDiffuseRecipe::CreateDefaultImageData(cIImageData* image, uint32_t width, uint32_t height) {
    return image->Init(width, height, 1, kSGImageARGB32, 1.0f, 1) && image->GetLevelPixels(0);
}

bool cNQSkinDiffuseRecipe::InitTexture(uint32_t width, uint32_t height, cIImageData* layer, const std::string& name) {
    cKRAutoRef<cIImageData> level;
    const int32_t index = NQGetMipImageOfSize(layer, width, height, level);
    if (index < 0) {
        NQSkinLog(__LINE__, kNQSkinLogGroup, "Texture %s does not have a miplevel of size %dx%d! Cannot composite!\n",
                  name.c_str(), int(width), int(height));
        return false;
    }
    return mTracker.Init(level.Get(), uint32_t(index));
}

bool cNQSkinDiffuseRecipe::BlendTextures(cIImageData* layer, cIImageData*, const std::string&) {
    cKRAutoRef<cIImageData> level;
    // The size is read back from the tracker because no size is passed in: 64 blocks across stand
    // for 256 texels.
    const int32_t index =
        NQGetMipImageOfSize(layer, mTracker.GetBlocksAcross() * 4, mTracker.GetBlocksDown() * 4, level);
    if (index < 0) return false;
    mTracker.Overlay(level.Get(), uint32_t(index));
    return true;
}

bool cNQSkinDiffuseRecipe::Finish(nKRGraphic4::cISurface* output) {
    const uint32_t width = mTracker.GetBlocksAcross() * 4, height = mTracker.GetBlocksDown() * 4;
    cKRAutoRef<cIImageData> image = NQNewSkinImage(width, height, kSGImageDXT1);
    const bool written = image && mTracker.Write(image.Get(), 0);
    // Freed before the result is checked, so a failed write leaves no blocks behind. The DXT1
    // image holds the result by now, and the converter brings it into the output surface.
    mTracker.Free();
    if (!written) return false;
    return nKRGraphic4::GetSurfaceConverter()->LoadFromMemory(image->GetLevelPixels(0), image->GetPixelFormat(), width,
                                                              height, image->GetLevelPitch(0), output);
}
