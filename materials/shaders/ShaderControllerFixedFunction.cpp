#include "materials/shaders/ShaderControllerFixedFunction.h"

#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "math/KRTransform.h"

#include <algorithm>

namespace {

constexpr uint32_t kFFLightingLastStandardType = 3;
constexpr uint32_t kFFLightingStandardTypes = 3;
// The neutral light of validation: a light the device must be able to enable.
constexpr float kFFLightingQuadratic = 0.2f;
constexpr float kFFLightingInnerAngle = 3.14159265358979f / 10.0f;
constexpr float kFFLightingOuterAngle = 3.14159265358979f / 3.0f;
constexpr float kFFLightingRange = 10.0f;

// Lights of types 1-3 (directional, point, spot) in the context.
uint32_t FFLightingStandardCount(const cKRRenderShaderContext& context) {
    return context.GetLightField(kFFLightingLastStandardType) - context.GetLightField(0);
}

}  // namespace

// ---- ffLighting ---------------------------------------------------------------------------

bool cShaderControllerFFLighting::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                 const cKRRenderShaderContext& context, bool hardware,
                                                                 bool verbose) {
    if (hardware && capabilities != nullptr) {
        if (!capabilities->GetFlag(nKRGraphic4::kFlagHWFixedFunction)) {
            LogControllerRefusal(verbose, __LINE__, "...failed -- no fixed function hw vp support\n");
            return false;
        }
        if (capabilities->GetLimit(nKRGraphic4::kLimitHWActiveLights) < FFLightingStandardCount(context)) {
            LogControllerRefusal(verbose, __LINE__, "...failed -- hw ff max lights enabled CAP insufficient\n");
            return false;
        }
    }
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

void cShaderControllerFFLighting::ApplyForValidation(nKRGraphic4::cIDeviceState* state,
                                                     const cKRRenderShaderContext& context) {
    nKRGraphic4::cFFActiveLightsState count;
    count.count = FFLightingStandardCount(context);
    std::fill(std::begin(count.ambient), std::end(count.ambient), 1.0f);
    state->ApplyStateValue(count);
    uint32_t index = 0;
    for (uint32_t type = 0; type < kFFLightingStandardTypes; ++type) {
        const uint32_t lights = context.GetLightCount(type + 1);
        for (uint32_t i = 0; i < lights; ++i) {
            nKRGraphic4::cFFLightState light;
            light.index = index++;
            light.type = type;
            light.direction[2] = -1.0f;
            std::fill(std::begin(light.diffuse), std::end(light.diffuse), 1.0f);
            std::fill(std::begin(light.specular), std::end(light.specular), 1.0f);
            light.constantAttenuation = 1.0f;
            light.quadraticAttenuation = kFFLightingQuadratic;
            light.theta = kFFLightingInnerAngle;
            light.phi = kFFLightingOuterAngle;
            light.range = kFFLightingRange;
            state->ApplyStateValue(light);
        }
    }
}

void cShaderControllerFFLighting::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr || entry == nullptr) return;
    // The entry's light list is not laid out for the controllers yet: an entry draws unlit
    // (no light enabled, black ambient) rather than with the lights of another draw.
    nKRGraphic4::cFFActiveLightsState count;
    context->deviceState->ApplyStateValue(count);
}

// ---- ffMatCoef ----------------------------------------------------------------------------

cShaderControllerFFMatCoef::cShaderControllerFFMatCoef() {
    for (float& c : mParameters.colors[kAmbient].rgb) c = 1.0f;
    for (float& c : mParameters.colors[kDiffuse].rgb) c = 1.0f;
    for (sShaderScalarSource& alpha : mParameters.alphas) alpha.value = 1.0f;
}

int32_t cShaderControllerFFMatCoef::GetDynamicStateFlags() {
    if (mParameters.shapeColorIndex >= 0 || mParameters.power.offset >= 0) return kDynamic;
    for (uint32_t i = 0; i < kColorCount; ++i)
        if (mParameters.colors[i].offset >= 0 || mParameters.alphas[i].offset >= 0) return kDynamic;
    return 0;
}

void cShaderControllerFFMatCoef::SetMaterial(nKRGraphic4::cIDeviceState* state, const sShaderAttributeData& data) const {
    nKRGraphic4::cFFMaterialState material;
    float* const targets[kColorCount] = {material.ambient, material.diffuse, material.specular, material.emissive};
    for (uint32_t i = 0; i < kColorCount; ++i) {
        targets[i][0] = mParameters.alphas[i].Read(data);
        mParameters.colors[i].Read(targets[i] + 1, data);
    }
    material.power = mParameters.power.Read(data);
    state->ApplyStateValue(material);
}

void cShaderControllerFFMatCoef::AddStaticState(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext&) {
    if (GetDynamicStateFlags() == 0) SetMaterial(state, sShaderAttributeData{});
}

void cShaderControllerFFMatCoef::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr) return;
    // Node colours reach the entry with the display list; until then the sources alone.
    const sShaderAttributeData data = ShaderControllerAttributeData(entry);
    SetMaterial(context->deviceState, data);
    ShaderControllerReportRefusedRead(data, GetParameterInterfaceId(), &mRefusedReadReported);
}

// ---- ffScaleModelTransform ----------------------------------------------------------------

void cShaderControllerFFScaleModelTransform::ApplyDynamicState(cKRRenderContext* context,
                                                               const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr || entry == nullptr) return;
    const sShaderAttributeData data = ShaderControllerAttributeData(entry);
    const float s = mParameters.Read(data);
    ShaderControllerReportRefusedRead(data, GetParameterInterfaceId(), &mRefusedReadReported);
    cKRTransform model;
    model.SetScale(s, s, s);
    // The entry's transform is its geometry-to-camera transform.
    if (entry->transform != nullptr) model.Compose(*entry->transform);
    context->deviceState->SetWorldTransform(model);
}

// ---- ffDepthOffset ------------------------------------------------------------------------

void cShaderControllerFFDepthOffset::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry*) {
    if (context == nullptr || context->deviceState == nullptr) return;
    Matrix4f projection = context->projection;
    projection.At(2, 1) += static_cast<float>(mParameters.offset) * kOffsetScale * projection.At(3, 1);
    context->deviceState->SetProjectionTransform(projection);
}

void cShaderControllerFFDepthOffset::RestoreState(cKRRenderContext* context) {
    if (context == nullptr || context->deviceState == nullptr) return;
    context->deviceState->SetProjectionTransform(context->projection);
}
