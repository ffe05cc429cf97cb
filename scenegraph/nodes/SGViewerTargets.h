#pragma once
#include "framework/com/KRAutoRef.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "scenegraph/nodes/IViewerRefNode.h"
#include "scenegraph/persist/SGHandles.h"

#include <array>
#include <cstdint>

// Where a viewer reference draws: the device's back buffer (one target, none given), up
// to four surfaces of its own with a depth target, or a render-target texture (count 0);
// and the output surfaces used instead of the back buffer. Each getter falls back to
// null (or a 1 x 1 size of aspect 1) when its source is missing or unusable.
class cSGViewerTargets {
public:
    static constexpr uint32_t kMaxTargets = cIViewerRefNode::kMaxRenderTargets;

    void SetRenderTarget(nKRGraphic4::cISurface* surface, nKRGraphic4::cISurface* depth, float pixelAspect);
    bool SetRenderTargets(uint32_t count, nKRGraphic4::cISurface* const* surfaces, nKRGraphic4::cISurface* depth,
                          float pixelAspect);
    void SetTargetTexture(const cSGTextureHandle& texture);
    void SetTargetTextureByName(const char* name);
    void SetOutputSurfaces(nKRGraphic4::cISurface* surface, nKRGraphic4::cISurface* depth);

    uint32_t GetRenderTargetCount();
    nKRGraphic4::cISurface* GetRenderTarget(uint32_t index);
    nKRGraphic4::cISurface* GetDepthTarget();
    const cSGTextureHandle& GetTargetTexture() const { return mTexture; }
    cIKRRenderTargetTextureInit* GetRenderTargetInit();
    sSGTargetSize GetTargetSize();
    nKRGraphic4::cISurface* GetOutputSurface();
    nKRGraphic4::cISurface* GetOutputDepthSurface();
    bool UsesBackBuffer() const { return mCount == 1 && !mTargets[0]; }
    bool HasNoOutputSurface() const { return !mOutput; }
    // The texture manager's name of the target texture; null when there is none.
    const char* GetTargetTextureName() const;

    // Gives another viewer reference the same targets, texture and output surfaces.
    void CopyInto(cIViewerRefNode* other) const;

private:
    void ReleaseTargetsFrom(uint32_t first);

    uint32_t mCount = 1;
    float mPixelAspect = 1.0f;
    std::array<cKRAutoRef<nKRGraphic4::cISurface>, kMaxTargets> mTargets;
    cKRAutoRef<nKRGraphic4::cISurface> mDepth;
    cSGTextureHandle mTexture;
    cKRAutoRef<nKRGraphic4::cISurface> mOutput;
    cKRAutoRef<nKRGraphic4::cISurface> mOutputDepth;
};
