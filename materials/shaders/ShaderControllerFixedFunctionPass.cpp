/*
 * Sets the device's world transform for each draw, either to the entry's geometry-to-camera
 * transform or to the identity.
 */
#include "materials/shaders/ShaderControllerFixedFunctionPass.h"

#include "graphics/state/KRGraphic4IDeviceState.h"
#include "math/KRTransform.h"

cIKRUnknown* cShaderControllerFixedFunctionPass::Create() {
    return static_cast<cIShaderController*>(new cShaderControllerFixedFunctionPass);
}

void cShaderControllerFixedFunctionPass::ApplyDynamicState(cKRRenderContext* context,
                                                           const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr) return;
    // The identity stays in force when the flag is off, or when the entry or its transform is
    // null, so no transform lingers from an earlier draw.
    cKRTransform model;  // the identity
    // The entry's transform is its geometry-to-camera transform.
    if (mUseGeometryTransform && entry != nullptr && entry->transform != nullptr) model = *entry->transform;
    context->deviceState->SetWorldTransform(model);
}
