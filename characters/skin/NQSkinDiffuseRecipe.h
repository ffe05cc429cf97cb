#pragma once
#include "characters/skin/NQDXTBlockTracker.h"
#include "characters/skin/NQSkinTextureRecipe.h"

// The diffuse skin texture: layers laid over one another by their own alpha, kept as DXT1
// blocks so that fully covered blocks are copied without loss (the mask is not used).
class cNQSkinDiffuseRecipe final : public cNQSkinTextureRecipe {
public:
    static cKRAutoRef<cNQSkinDiffuseRecipe> Make() { return cKRAutoRef<cNQSkinDiffuseRecipe>(new cNQSkinDiffuseRecipe); }

protected:
    bool CreateDefaultImageData(cIImageData* image, uint32_t width, uint32_t height) override;
    bool InitTexture(uint32_t width, uint32_t height, cIImageData* layer, const std::string& name) override;
    bool BlendTextures(cIImageData* layer, cIImageData* mask, const std::string& name) override;
    bool Finish(nKRGraphic4::cISurface* output) override;

private:
    ~cNQSkinDiffuseRecipe() override = default;
    cNQDXTBlockTracker mTracker;
};
