/*
 * Points a pass at another render target, sets its viewport and clears it before each draw. The
 * setters only record settings in mParameters and the texture handle;
 * InitDeviceResourcesAndValidate then checks the chosen target kind and surface index and stores
 * the device's target count in mDeviceTargets. ApplyDynamicState and RestoreState read that count
 * later, so validation has to come first: while it is 0, the paths that bind the viewer's whole
 * set of surfaces bind none. Per draw the order is targets, viewport, clear. RestoreState goes
 * back to the context's own targets and viewport.
 */
#include "materials/shaders/ShaderControllerRenderTarget.h"

#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <algorithm>
#include <cmath>

namespace {

// The device's clear flags.
constexpr uint32_t kRenderTargetClearColor = 1;
// Depth and stencil share one switch, so their two bits go together. With the colour bit added,
// the flags are 7.
constexpr uint32_t kRenderTargetClearDepthStencil = 2 | 4;
constexpr float kRenderTargetColorScale = 255.0f;

// Clamps to 0..1, then rounds to the nearest byte: 0.5 gives 127.5 and so 128, and 3.0 gives 255.
// The test is written as a negated "greater than" because comparisons with not-a-number are false,
// which sends it to 0 before lround could see it.
uint32_t RenderTargetColorByte(float value) {
    if (!(value > 0.0f)) return 0;  // also not-a-number
    return static_cast<uint32_t>(std::lround(std::min(value, 1.0f) * kRenderTargetColorScale));
}

// The viewer's own colour surfaces (at most the device's count) and its depth surface;
// false when the context has none to set.
bool RenderTargetViewerTargets(const cKRRenderContext* context, uint32_t deviceTargets,
                               nKRGraphic4::cRenderTargetsState* out) {
    // The smallest of the three limits wins: a device count of 4 with 2 context surfaces sets 2.
    // The last limit caps a context count above kMaxTargetSurfaces.
    const uint32_t count = std::min({deviceTargets, context->targetSurfaceCount, cKRRenderContext::kMaxTargetSurfaces});
    if (count == 0) return false;
    // Slots from count upwards keep what cRenderTargetsState was constructed with.
    for (uint32_t i = 0; i < count; ++i) out->targets[i] = context->targetSurfaces[i];
    out->depthStencil = context->targetDepthSurface;
    return true;
}

// The context stores origin and size while the device record wants edges: x 10 with width 100
// becomes left 10, right 110.
void RenderTargetSetViewport(nKRGraphic4::cIDeviceState* state, const cKRRenderContext::sViewport& viewport) {
    nKRGraphic4::cViewportState value;
    value.left = viewport.x;
    value.top = viewport.y;
    value.right = viewport.x + viewport.width;
    value.bottom = viewport.y + viewport.height;
    state->ApplyStateValue(value);
}

}  // namespace

void cShaderControllerRenderTarget::SetTargetTexture(const cSGTextureHandle& texture, int32_t surfaceIndex) {
    mTexture = texture;
    // Read from the member just assigned, so the index in the compared block and the reference
    // that mTexture holds belong to the same texture.
    mParameters.texture = mTexture.GetIndex();
    mParameters.targetKind = kTargetTexture;
    mParameters.surfaceIndex = surfaceIndex;
}

// Leaves mTexture and the block's texture index alone. Choosing kTargetTexture here therefore goes
// back to the texture last given to SetTargetTexture.
void cShaderControllerRenderTarget::SetTarget(int32_t targetKind, int32_t surfaceIndex) {
    mParameters.targetKind = targetKind;
    mParameters.surfaceIndex = surfaceIndex;
}

// The colour is stored even when clear is false, so rgba must point to four floats in either case,
// and the stored colour stays part of the parameter block.
void cShaderControllerRenderTarget::SetClearColor(bool clear, const float rgba[4]) {
    mParameters.clearColor = clear ? 1 : 0;
    std::copy(rgba, rgba + 4, mParameters.colorValue);
}

void cShaderControllerRenderTarget::SetClearDepthStencil(bool clear, float depth, int32_t stencil) {
    mParameters.clearDepthStencil = clear ? 1 : 0;
    mParameters.depthValue = depth;
    mParameters.stencilValue = stencil;
}

// The result is borrowed: it is good only as long as mTexture keeps its reference, so callers use
// it at once and do not store or release it.
cIKRRenderTargetTextureInit* cShaderControllerRenderTarget::TargetTexture() const {
    cIKRTextureInit* init = mTexture.GetTexture();
    cIKRRenderTargetTextureInit* target = nullptr;
    if (init == nullptr || !init->QueryInterface(cIKRRenderTargetTextureInit::kIID, reinterpret_cast<void**>(&target)) ||
        target == nullptr)
        return nullptr;
    target->Release();  // the handle keeps the texture alive
    return target;
}

// Goes through the general texture interface, so it does not matter here whether the texture is a
// render target. Validation requests the resources again through InitDeviceResources.
void cShaderControllerRenderTarget::ReleaseDeviceResources() {
    if (cIKRTextureInit* init = mTexture.GetTexture()) init->ReleaseDeviceResources();
}

// The checks build on each other: a handle, then the render-target interface, then device
// resources, and only then the surface count, which is compared with the index or the device
// limit.
bool cShaderControllerRenderTarget::ValidateTexture(bool verbose) {
    if (mTexture.IsEmpty()) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- render target texture handle is invalid\n");
        return false;
    }
    cIKRRenderTargetTextureInit* target = TargetTexture();
    if (target == nullptr) {
        LogControllerRefusal(verbose, __LINE__,
                             "...failed -- texture handle does not identify a render target texture\n");
        return false;
    }
    // Creation reports nothing here, so success is read from HasDeviceResources afterwards.
    target->InitDeviceResources();
    if (!target->HasDeviceResources()) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- render target texture not initialized\n");
        return false;
    }
    const uint32_t surfaces = target->GetDeviceTextureCount();
    // Binding all surfaces needs them to fit the device together: 4 surfaces on a device with 2
    // targets are refused. A single surface of that same texture is not held against the device
    // count, since it is bound alone.
    if (mParameters.surfaceIndex == kAllSurfaces) {
        if (surfaces > mDeviceTargets) {
            LogControllerRefusal(verbose, __LINE__,
                                 "...failed -- render target texture has more RT surfaces (%d) than the device "
                                 "supports (%d)\n",
                                 int32_t(surfaces), int32_t(mDeviceTargets));
            return false;
        }
        return true;
    }
    // The cast also catches negative indices other than kAllSurfaces: -2 becomes 4294967294, which
    // is beyond any surface count.
    if (static_cast<uint32_t>(mParameters.surfaceIndex) >= surfaces) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- out of range surface index\n");
        return false;
    }
    return true;
}

bool cShaderControllerRenderTarget::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                   const cKRRenderShaderContext& context,
                                                                   bool hardware, bool verbose) {
    // Set before the switch because ValidateTexture compares against it. Without capabilities it
    // is 0, which refuses each single viewer surface index.
    mDeviceTargets = capabilities ? capabilities->GetLimit(nKRGraphic4::kLimitSimultaneousRenderTargets) : 0;
    const int32_t index = mParameters.surfaceIndex;
    switch (mParameters.targetKind) {
    case kTargetCompositing:
        // This also refuses kAllSurfaces, which is -1, although the target has just one surface.
        if (index != 0) {
            LogControllerRefusal(verbose, __LINE__,
                                 "...failed -- compositing target only has one render target surface\n");
            return false;
        }
        break;
    case kTargetViewer:
        // Below the device's count: a larger index would leave the pass drawing into
        // whatever target was bound before.
        if (index != kAllSurfaces && static_cast<uint32_t>(index) >= mDeviceTargets) {
            LogControllerRefusal(verbose, __LINE__, "...failed -- out of range surface index\n");
            return false;
        }
        break;
    case kTargetTexture:
        if (!ValidateTexture(verbose)) return false;
        break;
    default:
        LogControllerRefusal(verbose, __LINE__, "...failed -- unknown render target kind %d\n", mParameters.targetKind);
        return false;
    }
    // The base validation runs only once the target has been accepted.
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

// Where the wanted colour surface or texture is missing, no state is applied and the targets
// already bound stay bound.
void cShaderControllerRenderTarget::ApplyTargets(cKRRenderContext* context) {
    nKRGraphic4::cIDeviceState* state = context->deviceState;
    nKRGraphic4::cRenderTargetsState targets;
    const int32_t index = mParameters.surfaceIndex;
    switch (mParameters.targetKind) {
    case kTargetCompositing:
        targets.targets[0] = context->compositingColorSurface;
        targets.depthStencil = context->compositingDepthSurface;
        if (targets.targets[0] != nullptr) state->ApplyStateValue(targets);
        break;
    case kTargetViewer:
        if (index == kAllSurfaces) {
            if (RenderTargetViewerTargets(context, mDeviceTargets, &targets)) state->ApplyStateValue(targets);
        } else if (static_cast<uint32_t>(index) <
                   std::min(context->targetSurfaceCount, cKRRenderContext::kMaxTargetSurfaces)) {
            // A single surface is bound to slot 0 whatever its index: index 2 puts
            // targetSurfaces[2] into targets[0]. The depth surface is the same one used for the
            // full set.
            targets.targets[0] = context->targetSurfaces[size_t(index)];
            targets.depthStencil = context->targetDepthSurface;
            if (targets.targets[0] != nullptr) state->ApplyStateValue(targets);
        }
        break;
    case kTargetTexture:
        // The index goes through unchanged, so kAllSurfaces reaches the texture as -1.
        if (cIKRRenderTargetTextureInit* target = TargetTexture()) target->SetRenderTargets(state, index);
        break;
    default:
        break;
    }
}

// kViewportKeep, the default mode, has no case of its own: it falls to the default branch and
// leaves the device's viewport as it is.
void cShaderControllerRenderTarget::ApplyViewport(cKRRenderContext* context) {
    switch (mParameters.viewportMode) {
    case kViewportFromContext:
        RenderTargetSetViewport(context->deviceState, context->viewport);
        break;
    case kViewportFromParent:
        // A context without a parent falls back to its own viewport.
        RenderTargetSetViewport(context->deviceState,
                                context->parent != nullptr ? context->parent->viewport : context->viewport);
        break;
    case kViewportFull:
        RenderTargetSetViewport(context->deviceState, cKRRenderContext::sViewport{});
        break;
    default:
        break;
    }
}

void cShaderControllerRenderTarget::ApplyClear(cKRRenderContext* context) {
    // With both switches off the device is not called, so the target keeps its contents.
    if (!mParameters.clearColor && !mParameters.clearDepthStencil) return;
    if (context->device == nullptr) return;
    const uint32_t flags = (mParameters.clearDepthStencil ? kRenderTargetClearDepthStencil : 0) |
                           (mParameters.clearColor ? kRenderTargetClearColor : 0);
    const float* c = mParameters.colorValue;
    // Packs alpha, red, green, blue from the high byte down, while colorValue is ordered red,
    // green, blue, alpha. The values 1, 0.5, 0, 1 give 0xffff8000.
    const uint32_t color = RenderTargetColorByte(c[3]) << 24 | RenderTargetColorByte(c[0]) << 16 |
                           RenderTargetColorByte(c[1]) << 8 | RenderTargetColorByte(c[2]);
    // Colour, depth and stencil are passed whichever switches are on; the flags select what is
    // cleared.
    context->device->Clear(flags, color, mParameters.depthValue, static_cast<uint32_t>(mParameters.stencilValue));
}

void cShaderControllerRenderTarget::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry*) {
    // The three helpers use the context and its device state without checking them, so both are
    // tested here.
    if (context == nullptr || context->deviceState == nullptr) return;
    // Clear takes no surface and acts on what is bound, so the targets must be set before it;
    // otherwise the previous target would be wiped.
    ApplyTargets(context);
    ApplyViewport(context);
    ApplyClear(context);
}

// Tries the viewer's surfaces first, then surface 0 of the context's render target, and resets the
// target state to defaults if there is neither. The viewport is set back in each case, whatever
// the viewport mode was.
void cShaderControllerRenderTarget::RestoreState(cKRRenderContext* context) {
    if (context == nullptr || context->deviceState == nullptr) return;
    nKRGraphic4::cRenderTargetsState targets;
    if (RenderTargetViewerTargets(context, mDeviceTargets, &targets))
        context->deviceState->ApplyStateValue(targets);
    else if (context->renderTarget != nullptr)
        context->renderTarget->SetRenderTargets(context->deviceState, 0);
    else
        context->deviceState->ResetToDefaults(nKRGraphic4::kStateTargets);
    RenderTargetSetViewport(context->deviceState, context->viewport);
}
