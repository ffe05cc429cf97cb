#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <cstdint>
#include <string>
#include <vector>

class cIImageData;
namespace nKRGraphic4 {
class cISurface;
}

// The log group and the message level of skin composition's messages.
inline constexpr char kNQSkinLogGroup[] = "Skin Composition";
void NQSkinLog(int32_t line, const char* group, const char* format, ...);

// A skin texture composed from layers when the texture manager builds the texture: the
// first layer starts the result, each later one is laid over it (masked by the alpha of
// its mask image, the layer's diffuse texture), and the result is written into the
// texture's level 0. The layers are loaded by name when the texture is sized and let go
// once it is filled. The kinds below say what "laid over" means. Count starts at 0.
class cNQSkinTextureRecipe : public cKRUnknownOf<cIKRImageSource> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    // Loads the inputs and reports their smallest size and largest scale (levels 0).
    bool AdjustSize(uint32_t* width, uint32_t* height, uint32_t* levels, float* scale) override;
    void Initialize(nKRGraphic4::cITexture* texture) override;
    void Done() override { ReleaseInputs(); }

    void AddLayer(const std::string& layer, const std::string& mask);
    // Composes into the surface (its size is the target size); false after a stop, when
    // the surface keeps what it held.
    bool Compose(nKRGraphic4::cISurface* output);
    // Loads every named layer and mask; false (both lists empty) when one does not load.
    bool LoadInputs();
    void ReleaseInputs();

    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }
    float GetScale() const { return mScale; }

protected:
    ~cNQSkinTextureRecipe() override = default;
    virtual bool CreateDefaultImageData(cIImageData* image, uint32_t width, uint32_t height) = 0;
    virtual bool InitTexture(uint32_t width, uint32_t height, cIImageData* layer, const std::string& name) = 0;
    virtual bool BlendTextures(cIImageData* layer, cIImageData* mask, const std::string& name) = 0;
    virtual bool Finish(nKRGraphic4::cISurface* output) = 0;

private:
    bool LoadOne(const std::string& name, cKRAutoRef<cIImageData>& out);

    std::vector<std::string> mLayerNames;
    std::vector<std::string> mMaskNames;
    std::vector<cKRAutoRef<cIImageData>> mLayers;
    std::vector<cKRAutoRef<cIImageData>> mMasks;
    uint32_t mWidth = 256;
    uint32_t mHeight = 256;
    float mScale = 0.0001f;
};

// The texture of a name ("<name>_txtr", else in the local group): whether it exists, and
// loading it.
bool NQSkinTextureExists(const char* name);
bool NQLoadSkinTexture(const char* name, cKRAutoRef<cIImageData>& out);
// The texture converted by the surface converter into a new one-level image of format;
// null when it cannot be.
cKRAutoRef<cIImageData> NQConvertSkinLevel(cIImageData* image, uint32_t level, uint32_t format);
// The mask's alpha at the target texel (x, y) of a target width x height: the nearest mask
// texel in 16.16 fixed point, starting half a step in.
uint8_t NQSkinMaskAlpha(cIImageData* alphaMask, uint32_t targetWidth, uint32_t targetHeight, uint32_t x, uint32_t y);
// A colour byte laid over another by a mask alpha: 255 takes the layer, 0 keeps the target.
inline uint8_t NQSkinMaskBlend(uint8_t layer, uint8_t target, uint8_t alpha) {
    if (alpha == 255) return layer;
    if (alpha == 0) return target;
    return uint8_t((uint32_t(layer) * alpha + uint32_t(target) * (256u - alpha)) >> 8);
}
