// Render targets, viewport, depth range and scissor: the deferred groups of the device
// state, sent by Flush.
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateKindsDX.h"

namespace nKRGraphic4 {

namespace {

void ApplyRenderTargets(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cRenderTargetsState>(value);
    state.SetRenderTargets(r.targets, r.depthStencil);
}

// With no device nothing is sent and the current targets stay. Otherwise the defaults are the
// device's own render target 0 and depth/stencil surface, sent through ApplyRenderTargets so both
// paths set targets in the same way.
void DefaultRenderTargets(cDeviceState& state) {
    cIDevice* device = state.GetDevice();
    if (!device) return;
    cRenderTargetsState r;
    r.targets[0] = device->GetRenderTarget(0);
    r.depthStencil = device->GetDepthStencilSurface();
    ApplyRenderTargets(state, r);
}

// One message for each failing check.
bool ValidateRenderTargets(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    const auto& r = As<cRenderTargetsState>(value);
    bool valid = true;
    // A failing check clears valid but doesn't end the function, so later checks still run and can
    // report too. The result is the same whether or not report is set.
    auto fail = [&](const char* text) {
        valid = false;
        if (report) WriteValidationMessage(text);
    };
    if (!r.targets[0]) fail("Render target surface 0 cannot be null\n");
    for (uint32_t i = 0; i < kTargetCount; ++i) {
        // Slots after the first may be empty, and gaps between used slots are allowed.
        if (!r.targets[i]) continue;
        if (!r.targets[i]->IsValid()) fail("Uninitialized render target surface\n");
        // The slot index is tested, not the number of surfaces in use. With NumSimultaneousRTs at
        // 2, a surface in slot 2 fails even when slot 1 is empty.
        if (i >= caps.NumSimultaneousRTs) fail("Too many render target surfaces\n");
    }
    if (r.depthStencil && !r.depthStencil->IsValid()) fail("Uninitialized depth/stencil render target surface\n");
    return valid;
}

void ApplyViewport(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cViewportState>(value);
    state.SetViewportRect(r.left, r.top, r.right, r.bottom);
}

void DefaultViewport(cDeviceState& state) { state.SetViewportRect(0.0f, 0.0f, 1.0f, 1.0f); }

void ApplyDepthRange(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cDepthRangeState>(value);
    state.SetDepthRange(r.minZ, r.maxZ);
}

void DefaultDepthRange(cDeviceState& state) { state.SetDepthRange(0.0f, 1.0f); }

void ApplyScissor(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cScissorTestState>(value);
    state.SetScissor(r.left, r.top, r.right, r.bottom, r.enabled != 0);
}

void DefaultScissor(cDeviceState& state) { state.SetScissor(0.0f, 0.0f, 1.0f, 1.0f, false); }

bool ValidateScissor(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    // Only an enabled test needs the device capability; a disabled one passes on any device,
    // whatever its rectangle.
    if (!As<cScissorTestState>(value).enabled || (caps.RasterCaps & D3DPRASTERCAPS_SCISSORTEST)) return true;
    if (report) WriteValidationMessage("cScissorTestState failed validation\n");
    return false;
}

}  // namespace

const sStateKindRoutines kRenderTargetsStateRoutines{ApplyRenderTargets, DefaultRenderTargets, ValidateRenderTargets};
// A null third entry means this kind has no validation routine.
const sStateKindRoutines kViewportStateRoutines{ApplyViewport, DefaultViewport, nullptr};
const sStateKindRoutines kDepthRangeStateRoutines{ApplyDepthRange, DefaultDepthRange, nullptr};
const sStateKindRoutines kScissorTestStateRoutines{ApplyScissor, DefaultScissor, ValidateScissor};

}  // namespace nKRGraphic4
