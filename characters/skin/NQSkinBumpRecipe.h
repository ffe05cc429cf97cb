#pragma once
#include "characters/skin/NQSkinTextureRecipe.h"

// The bump skin texture: normal maps, each later one laid into a 32-bit target by the
// alpha of its mask (the layer's diffuse texture).
class cNQSkinBumpRecipe final : public cNQSkinTextureRecipe {
public:
    static cKRAutoRef<cNQSkinBumpRecipe> Make() { return cKRAutoRef<cNQSkinBumpRecipe>(new cNQSkinBumpRecipe); }
    cIImageData* GetTarget() const { return mTarget.Get(); }

protected:
    bool CreateDefaultImageData(cIImageData* image, uint32_t width, uint32_t height) override;
    bool InitTexture(uint32_t width, uint32_t height, cIImageData* layer, const std::string& name) override;
    bool BlendTextures(cIImageData* layer, cIImageData* mask, const std::string& name) override;
    bool Finish(nKRGraphic4::cISurface* output) override;

private:
    ~cNQSkinBumpRecipe() override = default;
    cKRAutoRef<cIImageData> mTarget;
};

// Lays the layer's colour texels (rows of texelBytes each, the first three bytes colour)
// into the target's by the mask's alpha; the target's fourth byte stays.
void NQSkinBlendByMask(cIImageData* target, const uint8_t* layer, uint32_t layerPitch, uint32_t texelBytes,
                       uint32_t colourBytes, cIImageData* alphaMask);
