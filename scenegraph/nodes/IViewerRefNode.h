#pragma once
#include "math/Planef.h"
#include "scenegraph/nodes/IRenderableNode.h"

#include <cstdint>

class cIDisplayListHandle;
class cIKRRenderTargetTextureInit;
class cSGTextureHandle;
namespace nKRGraphic4 {
class cISurface;
}

// What a view clears before it is drawn: flags (1 colour, 2 depth and stencil), the
// colour as A, R, G, B, the depth and the stencil value.
struct sSGClearParameters {
    uint32_t flags = 3;
    float a = 0.0f;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float depth = 1.0f;
    uint32_t stencil = 0;
};

// The size of what a viewer draws into, in pixels, and its pixel aspect.
struct sSGTargetSize {
    uint32_t width = 1;
    uint32_t height = 1;
    float pixelAspect = 1.0f;
};

// Renderable nodes that draw a viewer into render targets (the device's back buffer, up
// to four surfaces of their own, or a render-target texture) and may follow a target
// node, whose bounds and clip plane decide when they are drawn.
class cIViewerRefNode : public cIRenderableNode {
public:
    static constexpr uint32_t kIID = 0x0c0c0c0b;
    static constexpr uint32_t kMaxRenderTargets = 4;
    // Target flag: the viewer is skipped for eyes behind the target's clip plane.
    static constexpr uint32_t kCullByClipPlane = 4;

    virtual void SetClearParameters(const sSGClearParameters& parameters) = 0;
    // One surface (null: the back buffer); the target texture is emptied.
    virtual void SetRenderTarget(nKRGraphic4::cISurface* surface, nKRGraphic4::cISurface* depth,
                                 float pixelAspect) = 0;
    // count surfaces, 1 to 4 (false, changing nothing, for another count).
    virtual bool SetRenderTargets(uint32_t count, nKRGraphic4::cISurface* const* surfaces,
                                  nKRGraphic4::cISurface* depth, float pixelAspect) = 0;
    // An empty handle means the back buffer again.
    virtual void SetTargetTexture(const cSGTextureHandle& texture) = 0;
    // The texture of that name through the texture manager; null: the back buffer.
    virtual void SetTargetTextureByName(const char* name, const char* group) = 0;
    virtual void SetOutputSurfaces(nKRGraphic4::cISurface* surface, nKRGraphic4::cISurface* depth) = 0;
    virtual void SetViewerWord(uint32_t word) = 0;
    virtual void SetRenderByte(uint8_t value) = 0;
    virtual void SetLinkedObject1(cIKRUnknown* object) = 0;
    virtual void SetLinkedObject2(cIKRUnknown* object) = 0;
    // Follows the target (held without a reference; the connection clears it when the
    // target goes) with the plane in the target's space.
    virtual void SetTarget(cIBoundedNode* target, const Planef& clipPlane, uint32_t flags) = 0;
    virtual void SetTargetOnly(cIBoundedNode* target) = 0;
    virtual void SetReferent(cIKRUnknown* referent) = 0;
    virtual void GetClearParameters(sSGClearParameters* out) = 0;
    // The stored count, or the target texture's surface count when it draws into one.
    virtual uint32_t GetRenderTargetCount() = 0;
    // No reference added; null when the source is missing or unusable.
    virtual nKRGraphic4::cISurface* GetRenderTarget(uint32_t index) = 0;
    virtual nKRGraphic4::cISurface* GetDepthTarget() = 0;
    virtual const cSGTextureHandle& GetTargetTexture() = 0;
    virtual cIKRRenderTargetTextureInit* GetRenderTargetInit() = 0;
    // 1, 1, 1.0 when the source cannot tell.
    virtual void GetTargetSize(sSGTargetSize* out) = 0;
    virtual nKRGraphic4::cISurface* GetOutputSurface() = 0;
    virtual nKRGraphic4::cISurface* GetOutputDepthSurface() = 0;
    virtual bool UsesBackBuffer() = 0;
    virtual bool HasNoOutputSurface() = 0;
    virtual uint32_t GetViewerWord() = 0;
    virtual cIKRUnknown* GetLinkedObject1() = 0;
    virtual cIKRUnknown* GetLinkedObject2() = 0;
    virtual cIBoundedNode* GetTarget() = 0;
    virtual Planef GetClipPlane() = 0;
    virtual uint32_t GetTargetFlags() = 0;
    // The display list's per-node object (no reference); null while no display list
    // makes them.
    virtual cIDisplayListHandle* GetDisplayListHandle() = 0;
    virtual cIKRUnknown* GetReferent() = 0;
};
