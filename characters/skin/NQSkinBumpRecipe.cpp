/*
 * Composes a normal map in system memory: InitTexture copies the matching mip level of a layer
 * into mTarget, each BlendTextures call mixes a further layer into it by a mask's alpha, and
 * Finish loads the result into a surface and lets the target go. mTarget is the state these three
 * share, so until InitTexture has succeeded the other two only return false.
 * CreateDefaultImageData leaves mTarget alone and fills an image passed in with one flat normal.
 */
#include "characters/skin/NQSkinBumpRecipe.h"

#include "characters/skin/NQSkinMipLevels.h"
#include "graphics/resources/KRGraphic4ISurfaceConverter.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "scenegraph/resources/IImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <cstring>

namespace nNQSkinBumpRecipe {

constexpr char kLogGroup[] = "BlendTextures(): BumpStrategy";
// The bytes of one kSGImageNormalMap24 texel in memory order. InitTexture keeps that order when it
// widens texels to four bytes.
constexpr uint8_t kFlatNormal[3] = {255, 128, 128};

}  // namespace nNQSkinBumpRecipe

// Works on level 0 of the target, whose texels lie 1 byte apart for kSGImageAlpha8 and 4
// otherwise. colourBytes must not exceed that distance or texelBytes, or a texel would spill into
// its neighbour. With texelBytes and colourBytes of 3 and a 32-bit target, x = 2 reads layer bytes
// 6 to 8 and writes target bytes 8 to 10.
void NQSkinBlendByMask(cIImageData* target, const uint8_t* layer, uint32_t layerPitch, uint32_t texelBytes,
                       uint32_t colourBytes, cIImageData* alphaMask) {
    const uint32_t width = target->GetLevelWidth(0), height = target->GetLevelHeight(0);
    const uint32_t targetBytes = target->GetFormat() == kSGImageAlpha8 ? 1 : 4;
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are stepped by pitch, not by width, and the 64-bit product cannot wrap on a large
        // level.
        uint8_t* row = target->GetLevelPixels(0) + uint64_t(y) * target->GetLevelPitch(0);
        const uint8_t* from = layer + uint64_t(y) * layerPitch;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t alpha = NQSkinMaskAlpha(alphaMask, width, height, x, y);
            for (uint32_t c = 0; c < colourBytes; ++c)
                row[x * targetBytes + c] = NQSkinMaskBlend(from[x * texelBytes + c], row[x * targetBytes + c], alpha);
        }
    }
}

bool cNQSkinBumpRecipe::CreateDefaultImageData(cIImageData* image, uint32_t width, uint32_t height) {
    if (!image->Init(width, height, 1, kSGImageNormalMap24, 1.0f, 1) || !image->GetLevelPixels(0)) return false;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = image->GetLevelPixels(0) + uint64_t(y) * image->GetLevelPitch(0);
        for (uint32_t x = 0; x < width; ++x) std::memcpy(row + 3 * x, nNQSkinBumpRecipe::kFlatNormal, 3);
    }
    return true;
}

bool cNQSkinBumpRecipe::InitTexture(uint32_t width, uint32_t height, cIImageData* layer, const std::string& name) {
    const int32_t level = NQFindMipLevel(layer, width, height);
    if (level < 0 || !layer->GetLevelPixels(uint32_t(level))) {
        NQSkinLog(__LINE__, kNQSkinLogGroup, "Texture %s does not have a miplevel of size %dx%d! Cannot composite!\n",
                  name.c_str(), int(width), int(height));
        return false;
    }
    // A normal map of three bytes becomes a 32-bit target whose fourth byte is 255; any
    // other layer is copied as it is.
    const bool widen = layer->GetFormat() == kSGImageNormalMap24;
    // BlendTextures accepts only a 32-bit target, so a 24-bit map has to be widened here for later
    // layers to be laid over it.
    mTarget = NQNewSkinImage(width, height, widen ? kSGImageARGB32 : layer->GetFormat());
    if (!mTarget) return false;
    const uint8_t* from = layer->GetLevelPixels(uint32_t(level));
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = from + uint64_t(y) * layer->GetLevelPitch(uint32_t(level));
        uint8_t* row = mTarget->GetLevelPixels(0) + uint64_t(y) * mTarget->GetLevelPitch(0);
        if (!widen) {
            std::memcpy(row, source, mTarget->GetLevelPitch(0));
            continue;
        }
        for (uint32_t x = 0; x < width; ++x) {
            // Texel 5, for example, moves from source bytes 15 to 17 into target bytes 20 to 22,
            // and byte 23 becomes 255.
            std::memcpy(row + 4 * x, source + 3 * x, 3);
            row[4 * x + 3] = 255;
        }
    }
    return true;
}

bool cNQSkinBumpRecipe::BlendTextures(cIImageData* layer, cIImageData* mask, const std::string& name) {
    using namespace nNQSkinBumpRecipe;
    if (!mTarget || mTarget->GetFormat() != kSGImageARGB32) return false;
    const uint32_t width = mTarget->GetLevelWidth(0), height = mTarget->GetLevelHeight(0);
    const uint32_t format = layer->GetFormat();
    if (format != kSGImageNormalMap24 && format != kSGImageLuminance8) {
        NQSkinLog(__LINE__, kLogGroup, "Texture %s is the wrong format to composite (%u != NormalMap888)\n",
                  name.c_str(), unsigned(format));
        return false;
    }
    // Level 0 itself must have the target's size. A 1024x1024 layer is refused over a 512x512
    // target, although InitTexture would accept it for its 512x512 level.
    if (layer->GetLevelWidth(0) != width || layer->GetLevelHeight(0) != height) {
        NQSkinLog(__LINE__, kLogGroup, "Texture %s does not match the dimensions of the base map\n", name.c_str());
        return false;
    }
    // The mask may differ in size from the target, so its closest level is used. A failed
    // conversion leaves alpha null, which is tested only after the normals are ready.
    cKRAutoRef<cIImageData> alpha =
        NQConvertSkinLevel(mask, uint32_t(NQFindClosestMipLevel(mask, width, height)), kSGImageAlpha8);
    const int32_t level = NQFindMipLevel(layer, width, height);
    if (level < 0) {
        NQSkinLog(__LINE__, kNQSkinLogGroup, "Texture %s does not have a miplevel of size %dx%d! Cannot composite!\n",
                  name.c_str(), int(width), int(height));
        return false;
    }
    // A height map becomes a normal map first (the image's own conversion).
    cKRAutoRef<cIImageData> normals(layer);
    if (format == kSGImageLuminance8) {
        cKRAutoRef<cIImageData> copy;
        // The conversion works on a clone because it changes the image it is called on, and the
        // caller's layer must stay a height map.
        if (!layer->Clone(copy.Receive()) || !copy->ConvertFormat(kSGImageNormalMap24)) {
            NQSkinLog(__LINE__, kNQSkinLogGroup, "Allocation failure on temporary surface of size %dx%d\n", int(width),
                      int(height));
            return false;
        }
        normals = copy;
    }
    // The level is looked up again because normals may now be the converted copy and not the layer
    // searched above.
    const int32_t normalLevel = NQFindMipLevel(normals.Get(), width, height);
    if (!alpha || normalLevel < 0 || !normals->GetLevelPixels(uint32_t(normalLevel))) return false;
    NQSkinBlendByMask(mTarget.Get(), normals->GetLevelPixels(uint32_t(normalLevel)),
                      normals->GetLevelPitch(uint32_t(normalLevel)), 3, 3, alpha.Get());
    return true;
}

bool cNQSkinBumpRecipe::Finish(nKRGraphic4::cISurface* output) {
    if (!mTarget) return false;
    const bool copied = nKRGraphic4::GetSurfaceConverter()->LoadFromMemory(
        mTarget->GetLevelPixels(0), mTarget->GetPixelFormat(), mTarget->GetLevelWidth(0), mTarget->GetLevelHeight(0),
        mTarget->GetLevelPitch(0), output);
    // The pixels handed to the converter belong to the target, so it is released only after the
    // load, whether that succeeded or not. A second Finish then returns false.
    mTarget.Reset();
    return copied;
}
