/*
 * Makes one or more render-target textures of equal size and format, with an optional depth
 * surface, and binds or clears them. Both set-up calls pass through Store, which releases the old
 * resources and records the request, and then try to create at once; without a usable device the
 * request waits for a later InitDeviceResources. Creation chooses the colour format, then a depth
 * format to go with it, fits the size to the device and clears the new surfaces.
 * HasDeviceResources is the gate for binding and clearing: it holds only when the whole set is
 * valid.
 */
#include "materials/textures/KRRenderTargetTextureInit.h"

#include "graphics/base/KRGraphic4Error.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/device/KRGraphic4FormatChoosers.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/resources/KRGraphic4TextureFitting.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/textures/KRTextureDeviceError.h"

#include <cmath>
#include <vector>

namespace {

using namespace nKRGraphic4;

constexpr uint32_t kDefaultDepthBits = 24;
constexpr uint32_t kClearAll = 0xFFFF;
constexpr uint32_t kClearColourOnly = 1;
constexpr uint32_t kClearDepthStencil = 6;
constexpr int32_t kWholeSurface = 0x7FFFFFFF;

cIDevice* UsableDevice() {
    cIDevice* device = GetCurrentDevice();
    return device && device->IsUsable() ? device : nullptr;
}

// Gives up alpha first and then half of the colour bits: a request for 32 colour and 8 alpha bits
// tries 32/8, 32/0 and 16/0. Null means that none of these was found.
cIPixelFormat* ColourFormat(cIDeviceCaps* caps, int32_t colourBits, int32_t alphaBits) {
    const std::vector<cIPixelFormat*> formats =
        caps->EnumFormatsForCurrentAdapter(kKindRenderTargetTexture, cIRGBPixelFormat::kIID);
    cIPixelFormat* found = alphaBits ? FindBestPixelFormat(formats, colourBits, alphaBits) : nullptr;
    if (!found) found = FindBestPixelFormat(formats, colourBits, 0);
    if (!found) found = FindBestPixelFormat(formats, colourBits / 2, 0);
    return found;
}

cIPixelFormat* DepthFormat(cIDeviceCaps* caps, cIPixelFormat* colour, int32_t depthBits, int32_t stencilBits) {
    // Only formats listed for the chosen colour format are candidates, so the colour format must
    // be settled first. The search falls back like the colour one: 24/8, 24/0, then 12/0.
    const std::vector<cIPixelFormat*> formats =
        caps->EnumDepthStencilFormatsForCurrentAdapter(kKindDepthStencilSurface, colour);
    cIPixelFormat* found = stencilBits ? FindBestDepthStencilFormat(formats, depthBits, stencilBits, false) : nullptr;
    if (!found) found = FindBestDepthStencilFormat(formats, depthBits, 0, false);
    if (!found) found = FindBestDepthStencilFormat(formats, depthBits / 2, 0, false);
    return found;
}

}  // namespace

cKRRenderTargetTextureInit::cKRRenderTargetTextureInit() {
    // All kMaxTextures objects are made whatever count is set up later, so the other methods can
    // use mTextures and mDepth without null checks.
    for (auto& texture : mTextures) texture = static_cast<cITexture*>(cTexture::Create());
    mDepth = static_cast<cIDepthStencilSurface*>(cDepthStencilSurface::Create());
}

bool cKRRenderTargetTextureInit::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRTextureInit::kIID || iid == cIKRRenderTargetTextureInit::kIID)
        return KRAnswerInterface<cIKRRenderTargetTextureInit>(this, out);
    return false;
}

bool cKRRenderTargetTextureInit::Store(int32_t colourBits, int32_t alphaBits, int32_t stencilBits,
                                       uint32_t textureCount, uint32_t clearColour, uint32_t flags) {
    // The count is checked before anything changes, so a refused set-up leaves the present targets
    // working.
    if (textureCount < 1 || textureCount > kMaxTextures) return false;
    ReleaseDeviceResources();
    mColourBits = colourBits;
    mAlphaBits = alphaBits;
    mStencilBits = stencilBits;
    mTextureCount = textureCount;
    mClearColour = clearColour;
    // The depth bits follow the flags of this set-up, so a repeated set-up keeps its depth.
    mDepthBits = (flags & kFlagDepth) ? int32_t(kDefaultDepthBits) : 0;
    mFlags = flags;
    mAspectScale = 1.0f;
    return true;
}

bool cKRRenderTargetTextureInit::Setup(uint32_t width, uint32_t height, int32_t colourBits, int32_t alphaBits,
                                       int32_t stencilBits, uint32_t textureCount, uint32_t clearColour,
                                       uint32_t flags) {
    // The flag is forced off here and on in SetupRelative, so a caller's flags cannot contradict
    // the kind of size that was given.
    if (!Store(colourBits, alphaBits, stencilBits, textureCount, clearColour, flags & ~kFlagRelative)) return false;
    mWidth = width;
    mHeight = height;
    mScaleX = mScaleY = 0.0f;
    // The result reports only that the request was accepted; whether surfaces exist is told by
    // HasDeviceResources.
    InitDeviceResources();
    return true;
}

bool cKRRenderTargetTextureInit::SetupRelative(float scaleX, float scaleY, int32_t colourBits, int32_t alphaBits,
                                               int32_t stencilBits, uint32_t textureCount, uint32_t clearColour,
                                               uint32_t flags) {
    if (!Store(colourBits, alphaBits, stencilBits, textureCount, clearColour, flags | kFlagRelative)) return false;
    mWidth = mHeight = 0;
    mScaleX = scaleX;
    mScaleY = scaleY;
    InitDeviceResources();
    return true;
}

void cKRRenderTargetTextureInit::InitDeviceResources() {
    try {
        MakeDeviceResources();
    } catch (const nBQGraphic4::cD3DException& error) {
        KRLogTextureDeviceError("making a render target", error);
        ReleaseDeviceResources();
    }
}

void cKRRenderTargetTextureInit::MakeDeviceResources() {
    cIDevice* device = UsableDevice();
    cIDeviceCaps* caps = device ? device->GetCaps() : nullptr;
    if (!caps || mTextureCount == 0 || HasDeviceResources()) return;
    // An earlier try may have stopped halfway, for example with one of two textures created; the
    // remains go before the set is built anew.
    ReleaseDeviceResources();
    cIPixelFormat* colour = ColourFormat(caps, mColourBits, mAlphaBits);
    if (!colour) return;
    cIPixelFormat* depth = nullptr;
    if (mFlags & kFlagDepth) {
        depth = DepthFormat(caps, colour, mDepthBits, mStencilBits);
        if (!depth) return;
    }
    uint32_t width = mWidth, height = mHeight;
    if (mFlags & kFlagRelative) {
        sBackBufferDesc back{};
        GetBackBufferDesc(&back);
        // The size is rounded to the nearest pixel with halves upward: a back buffer 1023 wide at
        // scale 0.5 gives 511.5, so 512.
        width = uint32_t(std::lround(double(back.width) * mScaleX));
        height = uint32_t(std::lround(double(back.height) * mScaleY));
        if (back.pixelAspectRatio > 0.0f) mAspectScale = back.pixelAspectRatio;
    }
    if (width == 0 || height == 0) return;
    // FitTextureSizeToCaps overwrites width and height, so the wanted ratio is taken first. If 800
    // x 600 became 1024 x 512, the factor would be 1.333 / 2.0, about 0.667.
    const double aspectBefore = double(width) / height;
    int32_t levels = 1;
    FitTextureSizeToCaps(device, colour, &width, &height, &levels, false);
    if ((mFlags & kFlagTrackAspect) && width > 0 && height > 0)
        mAspectScale *= float(aspectBefore / (double(width) / height));
    for (uint32_t i = 0; i < mTextureCount; ++i)
        if (!mTextures[i]->CreateRenderTarget(device, width, height, colour, 1)) return;
    if (depth && !mDepth->Create(device, width, height, depth, 0, 0)) return;
    // A new render target has undefined contents, so the set starts out cleared to the recorded
    // colour, depth 1 and stencil 0.
    if (HasDeviceResources()) Clear(nullptr, mClearColour, 1.0f, 0);
}

void cKRRenderTargetTextureInit::ReleaseDeviceResources() {
    // Every slot is released, not just the first mTextureCount, so nothing stays behind when a
    // set-up lowers the count.
    for (auto& texture : mTextures) texture->ReleaseDeviceObject();
    mDepth->ReleaseDeviceObject();
}

bool cKRRenderTargetTextureInit::HasDeviceResources() {
    // Before a set-up the loop below would find nothing invalid, so a count of 0 must be answered
    // separately.
    if (mTextureCount == 0) return false;
    for (uint32_t i = 0; i < mTextureCount; ++i)
        if (!mTextures[i]->IsValid()) return false;
    return !(mFlags & kFlagDepth) || mDepth->IsValid();
}

cIBaseTexture* cKRRenderTargetTextureInit::GetDeviceTexture(uint32_t index) {
    return index < mTextureCount ? mTextures[index].Get() : nullptr;
}

cISurface* cKRRenderTargetTextureInit::GetTextureSurface(uint32_t index) {
    if (index >= mTextureCount || !mTextures[index]->IsValid()) return nullptr;
    return mTextures[index]->GetLevelSurface(0);
}

cISurface* cKRRenderTargetTextureInit::GetDepthSurface() { return mDepth->IsValid() ? mDepth.Get() : nullptr; }

void cKRRenderTargetTextureInit::SetRenderTargets(cIDeviceState* state, int32_t index) {
    if (!state || !HasDeviceResources()) return;
    cRenderTargetsState targets;
    if (index < 0) {
        for (uint32_t i = 0; i < mTextureCount; ++i) targets.targets[i] = GetTextureSurface(i);
    } else {
        // A single texture is bound as target 0 whatever its own index; an index out of range
        // leaves the device state untouched.
        targets.targets[0] = GetTextureSurface(uint32_t(index));
        if (!targets.targets[0]) return;
    }
    if (mFlags & kFlagDepth) targets.depthStencil = GetDepthSurface();
    state->ApplyStateValue(targets);
}

void cKRRenderTargetTextureInit::ClearWith(const sSurfaceRect* rect, uint32_t clearFlags, uint32_t colour,
                                           float depth, uint32_t stencil) {
    cIDevice* device = UsableDevice();
    if (!device || !HasDeviceResources()) return;
    cRenderTargetsState targets;
    for (uint32_t i = 0; i < mTextureCount; ++i) targets.targets[i] = GetTextureSurface(i);
    if (mFlags & kFlagDepth) targets.depthStencil = GetDepthSurface();
    // Without a rectangle the clear covers 0, 0 up to the largest int32_t, so the surface size
    // need not be known here.
    const sSurfaceRect whole{0, 0, kWholeSurface, kWholeSurface};
    device->ClearTargets(targets, rect ? *rect : whole, clearFlags, colour, depth, stencil);
}

void cKRRenderTargetTextureInit::Clear(const sSurfaceRect* rect, uint32_t colour, float depth, uint32_t stencil) {
    ClearWith(rect, kClearAll, colour, depth, stencil);
}

void cKRRenderTargetTextureInit::ClearColor(const sSurfaceRect* rect, uint32_t colour) {
    ClearWith(rect, kClearColourOnly, colour, 1.0f, 0);
}

void cKRRenderTargetTextureInit::ClearDepthStencil(const sSurfaceRect* rect, float depth, uint32_t stencil) {
    ClearWith(rect, kClearDepthStencil, mClearColour, depth, stencil);
}
