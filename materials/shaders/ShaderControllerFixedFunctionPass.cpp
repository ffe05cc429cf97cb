#include "materials/shaders/ShaderControllerFixedFunctionPass.h"

#include "graphics/state/KRGraphic4IDeviceState.h"
#include "math/KRTransform.h"

cIKRUnknown* cShaderControllerFixedFunctionPass::Create() {
    return static_cast<cIShaderController*>(new cShaderControllerFixedFunctionPass);
}

void cShaderControllerFixedFunctionPass::ApplyDynamicState(cKRRenderContext* context,
                                                           const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr) return;
    cKRTransform model;  // the identity
    if (mUseGeometryTransform && entry != nullptr) {
        // Geometry to global, then global to camera.
        if (entry->transform != nullptr) model = *entry->transform;
        model.Compose(context->inverseCameraTransform);
    }
    context->deviceState->SetWorldTransform(model);
}
