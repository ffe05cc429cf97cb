/*
 * Turns display-list entries and shader parameters into fixed-function device state: active
 * lights, a material, a scaled model transform and a depth-shifted projection. The per-draw
 * methods gather their values from the entry or the render context, build a record or matrix
 * locally and hand it to the context's device state, doing nothing when the context or that state
 * is null. Lighting also has a validation path, which checks device limits and applies neutral
 * lights in place of an entry's. The material goes out once as static state when all its sources
 * are constants, otherwise per draw. The depth offset replaces the projection, so its draw has to
 * be followed by RestoreState.
 */
#include "materials/shaders/ShaderControllerFixedFunction.h"

#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/shaders/ShaderEntryLights.h"
#include "math/KRTransform.h"

#include <algorithm>

namespace {

constexpr uint32_t kFFLightingLastStandardType = 3;
constexpr uint32_t kFFLightingStandardTypes = 3;
// The neutral light of validation: a light the device must be able to enable.
constexpr float kFFLightingQuadratic = 0.2f;
// The inner cone is 18 degrees and the outer 60, so the validation spot light has an inner angle
// smaller than its outer one.
constexpr float kFFLightingInnerAngle = 3.14159265358979f / 10.0f;
constexpr float kFFLightingOuterAngle = 3.14159265358979f / 3.0f;
constexpr float kFFLightingRange = 10.0f;

// Lights of types 1-3 (directional, point, spot) in the context.
uint32_t FFLightingStandardCount(const cKRRenderShaderContext& context) {
    // The light fields are running totals, so the difference leaves out what field 0 counts. With
    // field 0 at 1 and field 3 at 4, the context has 3 standard lights.
    return context.GetLightField(kFFLightingLastStandardType) - context.GetLightField(0);
}

// The most standard lights a context counts (a 4-bit field).
constexpr uint32_t kFFLightingMostLights = cKRRenderShaderContext::kLightFieldMask;
// Entry light types count from 1 while the device record counts from 0, so these constants are
// compared with the entry's type and not with the record's.
constexpr uint32_t kFFLightingDirectional = 1;
constexpr uint32_t kFFLightingSpot = 3;
// A directional light reaches everywhere: its range is not used.
constexpr float kFFLightingDirectionalRange = 1.0f;

// The fixed-function light of an entry's standard light (numbered index): diffuse c,
// specular s x c; a directional light shines along minus its z axis unattenuated, point
// and spot lights fall off with the square of the distance at the light's rate within its
// range, a spot light's cone opening from angle a to a + penumbra b.
nKRGraphic4::cFFLightState FFLightingRecord(const sShaderEntryLight& l, uint32_t index) {
    nKRGraphic4::cFFLightState light;
    light.index = index;
    // Types 1, 2 and 3 become 0, 1 and 2, the same numbering that ApplyForValidation gives its
    // lights.
    light.type = l.type - 1;
    for (int i = 0; i < 3; ++i) {
        light.diffuse[i] = l.c[i];
        light.specular[i] = l.s * l.c[i];
    }
    // With only the constant term set to 1, a directional light keeps full strength at every
    // distance; point and spot lights add their quadratic rate below.
    light.constantAttenuation = 1.0f;
    const bool directional = l.type == kFFLightingDirectional;
    if (directional || l.type == kFFLightingSpot)
        for (int i = 0; i < 3; ++i) light.direction[i] = -l.d[i];
    // Returns before position, falloff and cone are written, so for a directional light those
    // fields keep the record's initial values.
    if (directional) {
        light.range = kFFLightingDirectionalRange;
        return light;
    }
    for (int i = 0; i < 3; ++i) light.position[i] = l.p[i];
    light.quadraticAttenuation = l.f;
    light.range = l.r;
    if (l.type == kFFLightingSpot) {
        light.theta = l.a;
        // The penumbra is added to the inner angle and is not an angle from the axis itself: a =
        // 0.3 and b = 0.2 give theta 0.3 and phi 0.5.
        light.phi = l.a + l.b;
    }
    return light;
}

}  // namespace

// ---- ffLighting ---------------------------------------------------------------------------

bool cShaderControllerFFLighting::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                 const cKRRenderShaderContext& context, bool hardware,
                                                                 bool verbose) {
    // The capability checks concern hardware vertex processing only; a software pass, or a call
    // without capabilities, goes straight to the base class. A context with 9 standard lights is
    // refused on a device whose limit is 8.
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

// Applies as many lights of each type as the context counts, so the device is tested with the same
// number and mix that a draw would use. No entry is needed, since colours, direction and falloff
// are fixed values.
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
            // The index runs on across the types: two directional lights and one spot light get
            // indices 0, 1 and 2 with types 0, 0 and 2.
            light.index = index++;
            light.type = type;
            // A unit direction along minus z is given to every type, so one record layout serves
            // all three.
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
    // Numbered from 0 in list order (directional, point, spot); the count goes first, so
    // the lights are gathered before it.
    nKRGraphic4::cFFLightState lights[kFFLightingMostLights];
    uint32_t count = 0;
    for (uint32_t type = kFFLightingDirectional; type <= kFFLightingSpot; ++type) {
        const uint32_t ofType = entry->context.GetLightCount(type);
        // The second condition keeps the writes inside the lights array whatever the three counts
        // add up to; lights beyond its size are dropped, the later types first.
        for (uint32_t i = 0; i < ofType && count < kFFLightingMostLights; ++i) {
            const cKRDisplayListLight* record = ShaderEntryLight(*entry, int32_t(type), int32_t(i));
            // A missing record ends this type only, and the next type is still read. Since count
            // grows only after a light is stored, the indices stay without gaps.
            if (record == nullptr) break;
            sShaderEntryLight light;
            ShaderReadEntryLight(*record, light);
            lights[count] = FFLightingRecord(light, count);
            ++count;
        }
    }
    nKRGraphic4::cFFActiveLightsState active;
    active.count = count;
    ShaderEntryAmbient(*entry, active.ambient);
    context->deviceState->ApplyStateValue(active);
    for (uint32_t i = 0; i < count; ++i) context->deviceState->ApplyStateValue(lights[i]);
}

// ---- ffMatCoef ----------------------------------------------------------------------------

cShaderControllerFFMatCoef::cShaderControllerFFMatCoef() {
    // Ambient and diffuse start white, while specular and emissive keep the black of their default
    // sources. Only constants are set here, so the offsets stay at -1 and an untouched material is
    // static.
    for (float& c : mParameters.colors[kAmbient].rgb) c = 1.0f;
    for (float& c : mParameters.colors[kDiffuse].rgb) c = 1.0f;
    for (sShaderScalarSource& alpha : mParameters.alphas) alpha.value = 1.0f;
}

// One source with an offset of 0 or more, or a shape colour index, makes the whole material
// per-draw, because the device takes it as a single record. AddStaticState relies on the same
// answer.
int32_t cShaderControllerFFMatCoef::GetDynamicStateFlags() {
    if (mParameters.shapeColorIndex >= 0 || mParameters.power.offset >= 0) return kDynamic;
    for (uint32_t i = 0; i < kColorCount; ++i)
        if (mParameters.colors[i].offset >= 0 || mParameters.alphas[i].offset >= 0) return kDynamic;
    return 0;
}

void cShaderControllerFFMatCoef::SetMaterial(nKRGraphic4::cIDeviceState* state, const sShaderAttributeData& data,
                                             const float* nodeColor) const {
    nKRGraphic4::cFFMaterialState material;
    // The order must match eColor, since the loop uses one index for targets, colours and alphas.
    float* const targets[kColorCount] = {material.ambient, material.diffuse, material.specular, material.emissive};
    for (uint32_t i = 0; i < kColorCount; ++i) {
        // Each device colour is alpha first: alpha goes to element 0 and red, green and blue to
        // elements 1 to 3. The node colour has the same order, so it multiplies element by
        // element, alpha included: a diffuse alpha of 0.5 under a node alpha of 0.5 gives 0.25.
        targets[i][0] = mParameters.alphas[i].Read(data);
        mParameters.colors[i].Read(targets[i] + 1, data);
    }
    if (nodeColor != nullptr)
        for (float* colour : {material.ambient, material.diffuse})
            for (uint32_t c = 0; c < kShaderColorRecordCount; ++c) colour[c] *= nodeColor[c];
    material.power = mParameters.power.Read(data);
    state->ApplyStateValue(material);
}

void cShaderControllerFFMatCoef::AddStaticState(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext&) {
    // Empty attribute data makes every source return its constant, which is the full material once
    // no source has an offset.
    if (GetDynamicStateFlags() == 0) SetMaterial(state, sShaderAttributeData{}, nullptr);
}

void cShaderControllerFFMatCoef::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr) return;
    // A null entry is allowed here: the data are then empty and the node colour white, so the
    // constants are applied.
    const sShaderAttributeData data = ShaderControllerAttributeData(entry);
    float nodeColor[kShaderColorRecordCount];
    const bool shaped = mParameters.shapeColorIndex >= 0;
    if (shaped) ShaderEntryNodeColor(entry, mParameters.shapeColorIndex, nodeColor);
    SetMaterial(context->deviceState, data, shaped ? nodeColor : nullptr);
    // Has to follow SetMaterial, because it is the reads in there that record a refused offset in
    // data.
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
    // The scale is set first and the entry's transform composed onto it, so the geometry is scaled
    // about its own origin before it moves to camera space. Without an entry transform the scale
    // alone is applied.
    model.SetScale(s, s, s);
    // The entry's transform is its geometry-to-camera transform.
    if (entry->transform != nullptr) model.Compose(*entry->transform);
    context->deviceState->SetWorldTransform(model);
}

// ---- ffDepthOffset ------------------------------------------------------------------------

void cShaderControllerFFDepthOffset::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry*) {
    if (context == nullptr || context->deviceState == nullptr) return;
    // Works on a copy, so the context keeps the unshifted projection that RestoreState puts back.
    Matrix4f projection = context->projection;
    // Row 2 yields clip depth and row 3 yields w. Adding a fraction of row 3's column 1 term to
    // row 2 shifts depth in proportion to w, so after the divide by w the shift is the same at
    // every distance. This holds for a projection whose w depends on column 1 alone.
    projection.At(2, 1) += static_cast<float>(mParameters.offset) * kOffsetScale * projection.At(3, 1);
    context->deviceState->SetProjectionTransform(projection);
}

// Reads the projection from the context again and needs nothing saved by ApplyDynamicState, so
// calling it twice does no harm.
void cShaderControllerFFDepthOffset::RestoreState(cKRRenderContext* context) {
    if (context == nullptr || context->deviceState == nullptr) return;
    context->deviceState->SetProjectionTransform(context->projection);
}
