#pragma once
#include "characters/skin/NQSkinTextureRecipe.h"

// The specular skin mask: 8-bit alpha layers, each later one laid into the target by the
// alpha of its mask (the layer's diffuse texture), as the bump texture's normal maps are.
class cNQSkinSpecRecipe final : public cNQSkinTextureRecipe {
public:
    static cKRAutoRef<cNQSkinSpecRecipe> Make() { return cKRAutoRef<cNQSkinSpecRecipe>(new cNQSkinSpecRecipe); }
    cIImageData* GetTarget() const { return mTarget.Get(); }

protected:
    bool CreateDefaultImageData(cIImageData* image, uint32_t width, uint32_t height) override;
    bool InitTexture(uint32_t width, uint32_t height, cIImageData* layer, const std::string& name) override;
    bool BlendTextures(cIImageData* layer, cIImageData* mask, const std::string& name) override;
    bool Finish(nKRGraphic4::cISurface* output) override;

private:
    ~cNQSkinSpecRecipe() override = default;
    cKRAutoRef<cIImageData> mTarget;
};
