#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIImageData;
namespace nKRGraphic4 {
class cIBaseTexture;
class cIDeviceState;
class cIPixelFormat;
class cISurface;
class cITexture;
struct sSurfaceRect;
}

// Texture initializers: the objects the materials code keeps per texture name and asks to
// fill a texture whenever it builds one. The scene graph makes and fills some (the white
// texture, the generated textures); the materials library, which builds on this one,
// implements the rest and registers them by class id.

// A source of a texture's pixels, asked each time the texture is built.
class cIKRImageSource : public cIKRUnknown {
public:
    // May change the size the texture is built with (each value in/out); true when it did.
    virtual bool AdjustSize(uint32_t* width, uint32_t* height, uint32_t* levels, float* scale) = 0;
    // Fills the built texture.
    virtual void Initialize(nKRGraphic4::cITexture* texture) = 0;
    // Called once the texture is filled.
    virtual void Done() = 0;
};

// The object that owns a device texture (or a render target's textures) and makes it
// again after the device was lost or reset. Every operation on a missing or unusable
// device does nothing.
class cIKRTextureInit : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4a95f211;
    static constexpr int32_t kKind2D = 4;
    static constexpr int32_t kKindCube = 6;
    static constexpr int32_t kKindRenderTarget = 7;
    static constexpr int32_t kKindNotSetUp = 14;

    // Makes the device texture(s) on a usable current device when they do not exist.
    virtual void InitDeviceResources() = 0;
    virtual void ReleaseDeviceResources() = 0;
    virtual int32_t GetKind() = 0;
    virtual bool HasDeviceResources() = 0;
    virtual uint32_t GetDeviceTextureCount() = 0;
    // No reference added; null for an index at or beyond the count.
    virtual nKRGraphic4::cIBaseTexture* GetDeviceTexture(uint32_t index) = 0;
};

// The initializer of a texture made from image data, plain or cube; it answers
// cIKRTextureInit too.
class cIKRResourceTextureInit : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2a956da8;
    static constexpr uint32_t kPlainCLSID = 0x2a956dad;
    static constexpr uint32_t kCubeCLSID = 0x4a956dd2;

    // Holds the image (a reference is added); the texture gets levelCount levels, or as many
    // as the texture system chooses for 0. Makes the device texture again.
    virtual void SetImageData(cIImageData* image, uint32_t levelCount) = 0;
};

// Up to four colour textures and a depth surface to render into, made again after the
// device was lost; sized absolutely or relative to the back buffer.
class cIKRRenderTargetTextureInit : public cIKRTextureInit {
public:
    static constexpr uint32_t kIID = 0x0b96cc22;
    static constexpr uint32_t kCLSID = 0x2b96cc2b;
    // Set-up flags.
    static constexpr uint32_t kFlagDepth = 1;
    static constexpr uint32_t kFlagTrackAspect = 2;
    static constexpr uint32_t kFlagRelative = 0x80000000u;
    static constexpr uint32_t kMaxTextures = 4;

    // textureCount colour textures of at least the bits; a depth surface with kFlagDepth.
    // False, setting up nothing, for a count outside 1 to 4.
    virtual bool Setup(uint32_t width, uint32_t height, int32_t colourBits, int32_t alphaBits, int32_t stencilBits,
                       uint32_t textureCount, uint32_t clearColour, uint32_t flags) = 0;
    // As Setup, the size the back buffer's times the scales.
    virtual bool SetupRelative(float scaleX, float scaleY, int32_t colourBits, int32_t alphaBits, int32_t stencilBits,
                               uint32_t textureCount, uint32_t clearColour, uint32_t flags) = 0;
    // Binds texture index's level 0 (-1: every texture's) and the depth surface.
    virtual void SetRenderTargets(nKRGraphic4::cIDeviceState* state, int32_t index) = 0;
    // A null rect clears everything.
    virtual void Clear(const nKRGraphic4::sSurfaceRect* rect, uint32_t colour, float depth, uint32_t stencil) = 0;
    virtual void ClearColor(const nKRGraphic4::sSurfaceRect* rect, uint32_t colour) = 0;
    virtual void ClearDepthStencil(const nKRGraphic4::sSurfaceRect* rect, float depth, uint32_t stencil) = 0;
    virtual float GetAspectScale() = 0;
    // No reference added; null beyond the count or without device resources.
    virtual nKRGraphic4::cISurface* GetTextureSurface(uint32_t index) = 0;
    virtual nKRGraphic4::cISurface* GetDepthSurface() = 0;
};

// The class of the image initializer below: the materials library implements it, scene-graph
// code makes it by class id.
inline constexpr uint32_t kKRImageTextureInitCLSID = 0x6b81dfe9;

// A texture whose top level an image source fills each time the texture is made.
class cIKRImageTextureInit : public cIKRTextureInit {
public:
    static constexpr uint32_t kIID = 0x4b81dfe2;

    // Sets up a 2D texture; the device texture is made at the next InitDeviceResources.
    virtual void Setup2D(cIKRImageSource* source, uint32_t width, uint32_t height, uint32_t levels,
                         nKRGraphic4::cIPixelFormat* format, float scale) = 0;
    // Setup2D with the smallest registered RGB format of at least these bits; false, set
    // up nothing, when there is none.
    virtual bool Setup2DByBits(cIKRImageSource* source, uint32_t width, uint32_t height, uint32_t levels,
                               int32_t colourBits, int32_t alphaBits, float scale) = 0;
    // Sets up a cube texture of size x size with the smallest registered RGB format of at
    // least these bits, made at the next InitDeviceResources; false, set up nothing, when
    // there is none.
    virtual bool SetupCube(cIKRImageSource* source, uint32_t size, uint32_t levels, int32_t colourBits,
                           int32_t alphaBits, float scale) = 0;
    // Fills level 0 (of every face of a cube) again from the source, and the lower levels
    // from it.
    virtual void FillFromSource() = 0;
    // No reference added.
    virtual cIKRImageSource* GetSource() = 0;
};
