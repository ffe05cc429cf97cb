#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIImageData;
namespace nKRGraphic4 {
class cITexture;
}

// Texture initializers: the objects the materials code keeps per texture name and asks to
// fill a texture whenever it builds one. The scene graph makes and fills some (the white
// texture, the generated textures); the materials library, which builds on this one,
// implements the rest and registers them by class id.

// A source of a texture's pixels, asked each time the texture is built.
class cIKRTextureInit : public cIKRUnknown {
public:
    // May change the size the texture is built with (each value in/out); true when it did.
    virtual bool AdjustSize(uint32_t* width, uint32_t* height, uint32_t* levels, float* scale) = 0;
    // Fills the built texture.
    virtual void Initialize(nKRGraphic4::cITexture* texture) = 0;
    // Called once the texture is filled.
    virtual void Done() = 0;
};

// The initializer of a texture made from image data, plain or cube.
class cIKRResourceTextureInit : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2a956da8;
    static constexpr uint32_t kPlainCLSID = 0x2a956dad;
    static constexpr uint32_t kCubeCLSID = 0x4a956dd2;

    // Holds the image (a reference is added); the texture gets levelCount levels, or as many
    // as the texture system chooses for 0.
    virtual void SetImage(cIImageData* image, uint32_t levelCount) = 0;
};
