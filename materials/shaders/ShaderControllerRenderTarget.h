#pragma once
#include "materials/shaders/ShaderControllerParameters.h"
#include "scenegraph/persist/SGHandles.h"

#include <cstdint>

class cIKRRenderTargetTextureInit;

// Parameters of the render-target controller: what a pass draws into, its viewport and
// what it clears before every draw.
class cIShaderControllerRenderTarget : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xec181823;

    // A render-target texture's colour surface (-1: all of them); the handle gets its own
    // reference.
    virtual void SetTargetTexture(const cSGTextureHandle& texture, int32_t surfaceIndex) = 0;
    // 0 the viewer's compositing target, 1 the viewer's render target surfaces.
    virtual void SetTarget(int32_t targetKind, int32_t surfaceIndex) = 0;
    virtual void SetRestore(bool restore) = 0;
    virtual void SetViewportMode(uint8_t mode) = 0;
    virtual void SetClearColor(bool clear, const float rgba[4]) = 0;
    virtual void SetClearDepthStencil(bool clear, float depth, int32_t stencil) = 0;

protected:
    ~cIShaderControllerRenderTarget() override = default;
};

// The hashed and compared block: 32-bit fields, the four switches packed in one word.
struct sShaderRenderTargetParameters {
    int32_t texture = cSGTextureHandle::kEmpty;
    int32_t targetKind = 2;
    uint8_t viewportMode = 3;
    uint8_t clearColor = 0;
    uint8_t clearDepthStencil = 0;
    uint8_t restore = 0;
    int32_t surfaceIndex = 0;
    int32_t stencilValue = 0;
    float depthValue = 0.0f;
    float colorValue[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// Redirects a pass's drawing to the viewer's compositing target, its render-target
// surfaces or a render-target texture, sets the viewport and clears before every draw; with
// restore it puts the viewer's targets back when another shader takes over.
class cShaderControllerRenderTarget final
    : public cShaderControllerOf<sShaderRenderTargetParameters, cIShaderControllerRenderTarget> {
public:
    static constexpr uint32_t kCLSID = 0xec181829;
    static constexpr int32_t kTargetCompositing = 0;
    static constexpr int32_t kTargetViewer = 1;
    static constexpr int32_t kTargetTexture = 2;
    static constexpr int32_t kAllSurfaces = -1;
    static constexpr uint8_t kViewportFromContext = 0;
    static constexpr uint8_t kViewportFromParent = 1;
    static constexpr uint8_t kViewportFull = 2;
    static constexpr uint8_t kViewportKeep = 3;
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerRenderTarget); }

    void ReleaseDeviceResources() override;
    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities, const cKRRenderShaderContext& context,
                                        bool hardware, bool verbose) override;
    int32_t GetDynamicStateFlags() override { return mParameters.restore ? kDynamic | kNeedsRestore : kDynamic; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void RestoreState(cKRRenderContext* context) override;

    void SetTargetTexture(const cSGTextureHandle& texture, int32_t surfaceIndex) override;
    void SetTarget(int32_t targetKind, int32_t surfaceIndex) override;
    void SetRestore(bool restore) override { mParameters.restore = restore ? 1 : 0; }
    void SetViewportMode(uint8_t mode) override { mParameters.viewportMode = mode; }
    void SetClearColor(bool clear, const float rgba[4]) override;
    void SetClearDepthStencil(bool clear, float depth, int32_t stencil) override;
    // The device's render-target count validation stored.
    uint32_t GetDeviceTargetCount() const { return mDeviceTargets; }

private:
    ~cShaderControllerRenderTarget() override = default;
    // The texture's render-target initializer (no reference); null when it has none.
    cIKRRenderTargetTextureInit* TargetTexture() const;
    bool ValidateTexture(bool verbose);
    void ApplyTargets(cKRRenderContext* context);
    void ApplyViewport(cKRRenderContext* context);
    void ApplyClear(cKRRenderContext* context);

    cSGTextureHandle mTexture;  // holds the reference the block's index stands for
    uint32_t mDeviceTargets = 0;
};
