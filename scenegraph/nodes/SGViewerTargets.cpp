/*
 * Keeps a viewer reference's drawing destination and answers questions about it from whichever
 * source is current. The count selects the source: 0 means the texture, 1 with a null first
 * surface means the device's back buffer, and other cases mean the stored surfaces. The setters
 * switch between these, dropping the texture or the surfaces of the previous choice. Back buffer
 * and texture surfaces are looked up at each call, so answers follow the current device. Output
 * surfaces are a separate setting that the other setters leave alone.
 */
#include "scenegraph/nodes/SGViewerTargets.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

using nKRGraphic4::cISurface;

namespace {

constexpr sSGTargetSize kUnknownSize{};

cISurface* BackBuffer() {
    nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
    return device ? device->GetRenderTarget(0) : nullptr;
}

cISurface* DeviceDepthBuffer() {
    nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
    return device ? device->GetDepthStencilSurface() : nullptr;
}

// Without a device there is no description to ask for, so the size falls back to the unknown one.
sSGTargetSize BackBufferSize() {
    if (!nKRGraphic4::GetCurrentDevice()) return kUnknownSize;
    nKRGraphic4::sBackBufferDesc desc{};
    nKRGraphic4::GetBackBufferDesc(&desc);
    return {desc.width, desc.height, desc.pixelAspectRatio};
}

}  // namespace

// Resets the slots from first to the end, so surfaces of an earlier, larger set are not kept
// referenced: going from four targets to two releases slots 2 and 3.
void cSGViewerTargets::ReleaseTargetsFrom(uint32_t first) {
    for (uint32_t i = first; i < kMaxTargets; ++i) mTargets[i].Reset();
}

// A null surface selects the back buffer, because count 1 with an empty first slot is what
// UsesBackBuffer tests.
void cSGViewerTargets::SetRenderTarget(cISurface* surface, cISurface* depth, float pixelAspect) {
    mCount = 1;
    mTargets[0] = surface;
    ReleaseTargetsFrom(1);
    mDepth = depth;
    mPixelAspect = pixelAspect;
    mTexture.Release();
}

bool cSGViewerTargets::SetRenderTargets(uint32_t count, cISurface* const* surfaces, cISurface* depth,
                                        float pixelAspect) {
    // Refused before anything is changed, so the earlier targets stay in force.
    if (count < 1 || count > kMaxTargets) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("SceneGraph", 2, "viewer reference: %u render targets refused (1 to %u)\n", count, kMaxTargets);
        return false;
    }
    mCount = count;
    // A null array gives empty slots: with count 1 that means the back buffer, with a larger count
    // it means targets that answer null.
    for (uint32_t i = 0; i < count; ++i) mTargets[i] = surfaces ? surfaces[i] : nullptr;
    ReleaseTargetsFrom(count);
    mDepth = depth;
    mPixelAspect = pixelAspect;
    mTexture.Release();
    return true;
}

void cSGViewerTargets::SetTargetTexture(const cSGTextureHandle& texture) {
    // An empty handle goes back to the back buffer; count 0 with no texture would leave nothing to
    // draw to.
    if (texture.IsEmpty()) return SetRenderTarget(nullptr, nullptr, 1.0f);
    mTexture = texture;
    mCount = 0;
    ReleaseTargetsFrom(0);
}

void cSGViewerTargets::SetTargetTextureByName(const char* name) {
    if (!name) return SetRenderTarget(nullptr, nullptr, 1.0f);
    SetTargetTexture(cSGTextureHandle(name));
}

void cSGViewerTargets::SetOutputSurfaces(cISurface* surface, cISurface* depth) {
    mOutput = surface;
    mOutputDepth = depth;
}

// Null unless the texture supports the render-target interface and has its device resources, so
// callers have one null check for every way the texture can be unusable.
cIKRRenderTargetTextureInit* cSGViewerTargets::GetRenderTargetInit() {
    cIKRTextureInit* texture = mTexture.IsEmpty() ? nullptr : mTexture.GetTexture();
    if (!texture) return nullptr;
    // The texture manager keeps the initializer; the answer holds no reference.
    cKRAutoRef<cIKRRenderTargetTextureInit> init;
    if (!texture->QueryInterface(cIKRRenderTargetTextureInit::kIID, init.ReceiveVoid()) || !init) return nullptr;
    return init->HasDeviceResources() ? init.Get() : nullptr;
}

uint32_t cSGViewerTargets::GetRenderTargetCount() {
    if (mCount != 0) return mCount;
    cIKRRenderTargetTextureInit* init = GetRenderTargetInit();
    return init ? init->GetDeviceTextureCount() : 0;
}

cISurface* cSGViewerTargets::GetRenderTarget(uint32_t index) {
    // This case comes before the count test, since the back buffer also has count 1 and its empty
    // slot would otherwise answer null.
    if (UsesBackBuffer()) return index == 0 ? BackBuffer() : nullptr;
    if (mCount != 0) return index < mCount ? mTargets[index].Get() : nullptr;
    cIKRRenderTargetTextureInit* init = GetRenderTargetInit();
    return init ? init->GetTextureSurface(index) : nullptr;
}

cISurface* cSGViewerTargets::GetDepthTarget() {
    if (UsesBackBuffer()) return DeviceDepthBuffer();
    if (mCount != 0) return mDepth.Get();
    cIKRRenderTargetTextureInit* init = GetRenderTargetInit();
    return init ? init->GetDepthSurface() : nullptr;
}

sSGTargetSize cSGViewerTargets::GetTargetSize() {
    if (UsesBackBuffer()) return BackBufferSize();
    // The first surface speaks for the whole set; if it is null, the size is unknown even when
    // later slots are filled.
    if (mCount != 0) {
        cISurface* first = mTargets[0].Get();
        return first ? sSGTargetSize{first->GetWidth(), first->GetHeight(), mPixelAspect} : kUnknownSize;
    }
    cIKRRenderTargetTextureInit* init = GetRenderTargetInit();
    cISurface* first = init ? init->GetTextureSurface(0) : nullptr;
    return first ? sSGTargetSize{first->GetWidth(), first->GetHeight(), init->GetAspectScale()} : kUnknownSize;
}

cISurface* cSGViewerTargets::GetOutputSurface() { return mOutput ? mOutput.Get() : BackBuffer(); }

// Tests the output surface, not its depth: an output set without a depth surface answers null
// instead of pairing it with the device's depth buffer.
cISurface* cSGViewerTargets::GetOutputDepthSurface() { return mOutput ? mOutputDepth.Get() : DeviceDepthBuffer(); }

const char* cSGViewerTargets::GetTargetTextureName() const {
    cIKRSceneGraphTextureManager* manager = mTexture.IsEmpty() ? nullptr : GetSGTextureManager();
    if (!manager) return nullptr;
    const char* name = nullptr;
    int32_t references = 0;
    manager->GetTextureInfo(mTexture.GetIndex(), &name, &references);
    return name;
}

// Works through the other node's setters. A back buffer choice travels as count 1 with a null
// surface, which cSGViewerTargets reads as the back buffer again.
void cSGViewerTargets::CopyInto(cIViewerRefNode* other) const {
    if (mCount == 0) {
        other->SetTargetTexture(mTexture);
    } else {
        cISurface* targets[kMaxTargets] = {};
        for (uint32_t i = 0; i < mCount; ++i) targets[i] = mTargets[i].Get();
        other->SetRenderTargets(mCount, targets, mDepth.Get(), mPixelAspect);
    }
    other->SetOutputSurfaces(mOutput.Get(), mOutputDepth.Get());
}
