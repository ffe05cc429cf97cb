/*
 * Declares a group of render-target textures that share one size and colour format, with an
 * optional depth surface. The private members hold the request of the last accepted set-up, and
 * InitDeviceResources turns that request into device surfaces, so the set can be released and
 * built again without another set-up call. Set-up must come first: until then the texture count is
 * 0 and the other calls find nothing to work on.
 */
#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "graphics/resources/KRGraphic4ISurface.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <array>
#include <cstdint>

// Render-target textures (class 0x2b96cc2b). The texture objects and the depth surface
// exist from construction; their device resources from the first InitDeviceResources on
// a usable device that offers the formats. Count starts at 0; deleted at 0.
class cKRRenderTargetTextureInit final : public cKRUnknownOf<cIKRRenderTargetTextureInit> {
public:
    static cIKRUnknown* Create() {
        return static_cast<cIKRRenderTargetTextureInit*>(new cKRRenderTargetTextureInit);
    }

    cKRRenderTargetTextureInit();
    cKRRenderTargetTextureInit(const cKRRenderTargetTextureInit&) = delete;
    cKRRenderTargetTextureInit& operator=(const cKRRenderTargetTextureInit&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    void InitDeviceResources() override;
    void ReleaseDeviceResources() override;
    int32_t GetKind() override { return kKindRenderTarget; }
    bool HasDeviceResources() override;
    uint32_t GetDeviceTextureCount() override { return mTextureCount; }
    nKRGraphic4::cIBaseTexture* GetDeviceTexture(uint32_t index) override;

    bool Setup(uint32_t width, uint32_t height, int32_t colourBits, int32_t alphaBits, int32_t stencilBits,
               uint32_t textureCount, uint32_t clearColour, uint32_t flags) override;
    bool SetupRelative(float scaleX, float scaleY, int32_t colourBits, int32_t alphaBits, int32_t stencilBits,
                       uint32_t textureCount, uint32_t clearColour, uint32_t flags) override;
    void SetRenderTargets(nKRGraphic4::cIDeviceState* state, int32_t index) override;
    void Clear(const nKRGraphic4::sSurfaceRect* rect, uint32_t colour, float depth, uint32_t stencil) override;
    void ClearColor(const nKRGraphic4::sSurfaceRect* rect, uint32_t colour) override;
    void ClearDepthStencil(const nKRGraphic4::sSurfaceRect* rect, float depth, uint32_t stencil) override;
    // Store resets it to 1.0; creating the textures may change it, so read it after they exist.
    float GetAspectScale() override { return mAspectScale; }
    nKRGraphic4::cISurface* GetTextureSurface(uint32_t index) override;
    nKRGraphic4::cISurface* GetDepthSurface() override;

private:
    ~cKRRenderTargetTextureInit() override = default;
    // InitDeviceResources without the guard against device failures.
    void MakeDeviceResources();
    // The values both set-ups store; false for a count outside 1 to 4.
    bool Store(int32_t colourBits, int32_t alphaBits, int32_t stencilBits, uint32_t textureCount,
               uint32_t clearColour, uint32_t flags);
    // The common path of the three public clears; a null rect stands for the whole surface.
    void ClearWith(const nKRGraphic4::sSurfaceRect* rect, uint32_t clearFlags, uint32_t colour, float depth,
                   uint32_t stencil);

    // Requested pixels; both are 0 for a relative set-up, whose size is worked out at creation.
    uint32_t mWidth = 0, mHeight = 0;
    int32_t mColourBits = 0, mAlphaBits = 0, mDepthBits = 0, mStencilBits = 0;
    // Fractions of the back buffer, such as 0.5 for half its width; used only with kFlagRelative.
    float mScaleX = 0.0f, mScaleY = 0.0f;
    uint32_t mFlags = 0;
    uint32_t mTextureCount = 0;
    float mAspectScale = 1.0f;
    uint32_t mClearColour = 0;
    // Slots from mTextureCount up hold objects too, but without device textures.
    std::array<cKRAutoRef<nKRGraphic4::cITexture>, kMaxTextures> mTextures;
    cKRAutoRef<nKRGraphic4::cIDepthStencilSurface> mDepth;
};
