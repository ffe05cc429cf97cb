/*
 * Draws the entries of one view in the order they are given. The view's settings go to the device
 * state first, then the viewer's clear is carried out, and then each entry's shader is called with
 * the shared context and its entry. Without a device state the settings are skipped, but the clear
 * and the shaders are still tried.
 */
#include "materials/displaylist/KRDisplayListRenderer.h"

#include "framework/com/KRCOM.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/IViewerRefNode.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <algorithm>
#include <cmath>

using namespace nKRGraphic4;

namespace {

// The device state's reset of the render targets to the device's own.
constexpr uint32_t kDisplayListRendererResetTargets = 8;
// Device clear flags.
constexpr uint32_t kDisplayListClearTarget = 1;
constexpr uint32_t kDisplayListClearDepthStencil = 2 | 4;
constexpr float kDisplayListColourScale = 255.0f;

// Clamps before scaling, so values outside 0 to 1 cannot spill into a neighbouring byte of the
// packed colour. For example 0.5 gives 127.5, which rounds to 128.
uint32_t DisplayListColourByte(float value) {
    return uint32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * kDisplayListColourScale));
}

void DisplayListClear(cKRRenderContext* context) {
    auto* viewer = dynamic_cast<cIViewerRefNode*>(context->viewer);
    if (!viewer || !context->device) return;
    sSGClearParameters clear;
    viewer->GetClearParameters(&clear);
    uint32_t flags = 0;
    // The viewer's bits are translated to the device's: its bit 2 asks for depth and stencil
    // together, so viewer flags 3 become 1 | 2 | 4 = 7.
    if (clear.flags & 1) flags |= kDisplayListClearTarget;
    if (clear.flags & 2) flags |= kDisplayListClearDepthStencil;
    if (flags == 0) return;
    // Alpha takes the top byte, then red, green and blue; opaque red packs to 0xFFFF0000.
    const uint32_t colour = DisplayListColourByte(clear.a) << 24 | DisplayListColourByte(clear.r) << 16 |
                            DisplayListColourByte(clear.g) << 8 | DisplayListColourByte(clear.b);
    context->device->Clear(flags, colour, clear.depth, clear.stencil);
}

}  // namespace

bool cKRDisplayListRenderer::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIDisplayListRenderer::kIID)
        return KRAnswerInterface<cIDisplayListRenderer>(this, out);
    *out = nullptr;
    return false;
}

void cKRDisplayListRenderer::RenderEntries(cKRRenderContext* context, cKRDisplayListEntry* entries, uint32_t count) {
    if (!context) return;
    if (cIDeviceState* state = context->deviceState) {
        if (context->renderTarget)
            context->renderTarget->SetRenderTargets(state, 0);
        else
            state->ResetToDefaults(kDisplayListRendererResetTargets);
        state->SetProjectionTransform(context->projection);
        cViewportState viewport;
        viewport.left = context->viewport.x;
        viewport.top = context->viewport.y;
        // The context holds a size while the state takes edges: x 10 and width 100 give right 110.
        viewport.right = context->viewport.x + context->viewport.width;
        viewport.bottom = context->viewport.y + context->viewport.height;
        state->ApplyStateValue(viewport);
        cDepthRangeState depth;
        depth.minZ = context->viewport.minZ;
        depth.maxZ = context->viewport.maxZ;
        state->ApplyStateValue(depth);
    }
    DisplayListClear(context);
    // Counts what was handed in, including entries without a shader that the loop passes over.
    context->entriesDrawn += count;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].shader) entries[i].shader->Render(context, &entries[i]);
    }
}
