// Fixed-function vertex processing: lighting, lights, material, texture coordinates.
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateKindsDX.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <algorithm>

namespace nKRGraphic4 {

namespace {

// Translates the records of the fixed-function vertex stage into render states, texture stage
// states, lights, a material and texture matrices on cDeviceState. Default routines build records
// and send them through the apply routines; for lights and texture stages they loop, because one
// record covers a single light or stage. Validators compare one record with the capabilities. The
// last function differs: it looks at the state already set, since its rule joins the vertex shader
// with a stage flag that is set separately. Ambient light is split between two kinds, whose scales
// must be changed together.
void ApplyLighting(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cFFLightingState>(value);
    const uint8_t indexes[3] = {kRsLighting, kRsLocalViewer, kRsNormalizeNormals};
    const uint32_t values[3] = {r.lighting, r.localViewer, r.normalizeNormals};
    state.SetRenderStates(3, indexes, values);
}

void DefaultLighting(cDeviceState& state) {
    cFFLightingState r;
    r.lighting = 1;
    r.localViewer = 1;
    ApplyLighting(state, r);
}

bool ValidateLighting(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    // Only the local viewer depends on a capability; a record without it passes on any device.
    if (!As<cFFLightingState>(value).localViewer || (caps.VertexProcessingCaps & D3DVTXPCAPS_LOCALVIEWER)) return true;
    return ValidationFailure(report, "cFFLightingState failed validation\n");
}

void ApplyLight(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cFFLightState>(value);
    // The record's order differs from D3DLIGHTTYPE, where point is 1, spot 2 and directional 3, so
    // a table is needed instead of an offset: type 0 is sent as 3.
    constexpr uint32_t kTypes[3] = {D3DLIGHT_DIRECTIONAL, D3DLIGHT_POINT, D3DLIGHT_SPOT};
    // Zeroed because Ambient is not filled in below: a light adds no ambient of its own, it comes
    // from the global colour in ApplyActiveLights.
    D3DLIGHT9 light{};
    light.Type = kTypes[CheckedRow(r.type, 3)];
    light.Diffuse = {r.diffuse[0], r.diffuse[1], r.diffuse[2], 0.0f};
    light.Specular = {r.specular[0], r.specular[1], r.specular[2], 0.0f};
    light.Position = {r.position[0], r.position[1], r.position[2]};
    light.Direction = {r.direction[0], r.direction[1], r.direction[2]};
    light.Range = r.range;
    // Matters for spot lights only: the intensity falls evenly from the inner cone (Theta) to the
    // outer one (Phi).
    light.Falloff = 1.0f;
    light.Attenuation0 = r.constantAttenuation;
    light.Attenuation1 = r.linearAttenuation;
    light.Attenuation2 = r.quadraticAttenuation;
    light.Theta = r.theta;
    light.Phi = r.phi;
    state.SetLight(r.index, light);
}

// Every light the device can enable in the mode it was created in.
void DefaultLights(cDeviceState& state) {
    cIDeviceCaps* caps = state.GetCapabilities();
    // The limit on active lights can differ between hardware and software vertex processing, so
    // the caps are picked by the mode in the current image; true asks for hardware.
    const D3DCAPS9* modeCaps = caps ? caps->GetCaps(state.GetCurrentImage().softwareVertexProcessing == 0) : nullptr;
    // Without capabilities no light is set at all. The upper bound kLightCount matters because a
    // device may report more lights than the state keeps, and an index beyond the arrays throws.
    const uint32_t count = modeCaps ? std::min<uint32_t>(modeCaps->MaxActiveLights, kLightCount) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        cFFLightState r;
        r.index = i;
        // A direction must not be the zero vector, so the default light points along negative z.
        r.direction[2] = -1.0f;
        r.range = 1.0f;
        ApplyLight(state, r);
    }
}

void ApplyActiveLights(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cFFActiveLightsState>(value);
    // The ambient channels scale by 64: full intensity is a quarter of the byte range.
    const uint32_t ambient = 0xFF000000u + ColourChannelByte(r.ambient[0], 64.0f) * 65536u +
                             ColourChannelByte(r.ambient[1], 64.0f) * 256u + ColourChannelByte(r.ambient[2], 64.0f);
    state.SetActiveLights(r.count, ambient);
}

void DefaultActiveLights(cDeviceState& state) { ApplyActiveLights(state, cFFActiveLightsState{}); }

// Record colours are alpha, red, green, blue.
D3DCOLORVALUE ColourValue(const float (&argb)[4], float scale) {
    // D3DCOLORVALUE is ordered red, green, blue, alpha, so the record's first element moves to the
    // end. The scale applies to alpha as well.
    return {argb[1] * scale, argb[2] * scale, argb[3] * scale, argb[0] * scale};
}

void ApplyMaterial(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cFFMaterialState>(value);
    // Not zeroed, so all five members have to be assigned below.
    D3DMATERIAL9 material;
    material.Diffuse = ColourValue(r.diffuse, 1.0f);
    // Makes up for the quarter scale in ApplyActiveLights: ambient light 1.0 arrives as about
    // 0.25, and a material ambient of 1.0 sent as 4.0 brings the product back to about 1.0. This
    // leaves room for ambient light brighter than 1.0.
    material.Ambient = ColourValue(r.ambient, 4.0f);
    material.Specular = ColourValue(r.specular, 1.0f);
    material.Emissive = ColourValue(r.emissive, 1.0f);
    material.Power = r.power;
    state.SetMaterial(material);
}

void DefaultMaterial(cDeviceState& state) {
    cFFMaterialState r;
    for (float* colour : {r.ambient, r.diffuse}) colour[0] = colour[1] = colour[2] = colour[3] = 1.0f;
    // Element 0 is alpha, so this makes the two colours opaque and leaves their red, green and
    // blue at the record's initial values.
    r.specular[0] = r.emissive[0] = 1.0f;
    ApplyMaterial(state, r);
}

void ApplyMaterialSource(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cFFMaterialSourceState>(value);
    const uint8_t indexes[5] = {kRsColorVertex, kRsAmbientMaterialSource, kRsDiffuseMaterialSource,
                                kRsSpecularMaterialSource, kRsEmissiveMaterialSource};
    // The sources are already D3DMCS values and go out without an offset, unlike the enumerations
    // that the other records count from 0.
    const uint32_t values[5] = {r.colorVertex, r.ambient, r.diffuse, r.specular, r.emissive};
    state.SetRenderStates(5, indexes, values);
}

void DefaultMaterialSource(cDeviceState& state) {
    cFFMaterialSourceState r;
    r.colorVertex = 1;
    r.diffuse = D3DMCS_COLOR1;
    r.specular = D3DMCS_COLOR2;
    ApplyMaterialSource(state, r);
}

uint32_t TexCoordIndex(uint32_t source) {
    // Direct3D keeps the generation mode in the high word and the coordinate set in the low word.
    // A generated source therefore replaces the set number, while any other value is taken as the
    // set itself: source 2 reads set 2.
    switch (source) {
        case cFFTextureCoordsSourceState::kCameraSpaceNormal: return D3DTSS_TCI_CAMERASPACENORMAL;
        case cFFTextureCoordsSourceState::kCameraSpacePosition: return D3DTSS_TCI_CAMERASPACEPOSITION;
        case cFFTextureCoordsSourceState::kCameraSpaceReflection: return D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
        default: return source;
    }
}

void ApplyTexCoordsSource(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cFFTextureCoordsSourceState>(value);
    state.SetTextureStageState(r.stage, kTssTexCoordIndex, TexCoordIndex(r.source));
}

void DefaultTexCoordsSource(cDeviceState& state) {
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        cFFTextureCoordsSourceState r;
        // Each stage reads the coordinate set of its own number.
        r.stage = r.source = stage;
        ApplyTexCoordsSource(state, r);
    }
}

bool ValidateTexCoordsSource(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    const uint32_t source = As<cFFTextureCoordsSourceState>(value).source;
    // Relies on the camera-space constants being consecutive, with the normal lowest and the
    // reflection highest; a new one has to lie between them and get a case in TexCoordIndex.
    const bool generated = source >= cFFTextureCoordsSourceState::kCameraSpaceNormal &&
                           source <= cFFTextureCoordsSourceState::kCameraSpaceReflection;
    // Generated coordinates need the texgen capability; a plain set number needs no capability but
    // must be below kStageCount.
    if (generated ? (caps.VertexProcessingCaps & D3DVTXPCAPS_TEXGEN) != 0 : source < kStageCount) return true;
    return ValidationFailure(report, "cFFTextureCoordsSourceState failed validation\n");
}

void ApplyTextureTransform(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cFFTextureTransformState>(value);
    state.SetTextureTransform(r.stage, r.transform);
}

void DefaultTextureTransform(cDeviceState& state) {
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        cFFTextureTransformState r;
        r.stage = stage;
        r.transform = Matrix4f::Identity();
        ApplyTextureTransform(state, r);
    }
}

void ApplyTextureTransformType(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cFFTextureTransformTypeState>(value);
    // Exactly 1 means projected, here and in the validator. The flag is 256, clear of the counts 0
    // to 4, so adding works like a bitwise or: count 3 projected gives 259.
    const uint32_t projected = r.projected == 1 ? D3DTTFF_PROJECTED : 0;
    state.SetTextureStageState(r.stage, kTssTextureTransformFlags, r.count + projected);
}

void DefaultTextureTransformType(cDeviceState& state) {
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        cFFTextureTransformTypeState r;
        r.stage = stage;
        ApplyTextureTransformType(state, r);
    }
}

bool ValidateTextureTransformType(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    if (As<cFFTextureTransformTypeState>(value).projected != 1 || (caps.TextureCaps & D3DPTEXTURECAPS_PROJECTED))
        return true;
    return ValidationFailure(report, "cFFTextureTransformTypeState failed validation\n");
}

}  // namespace

// Apply, default, validate. Lights, active lights, material, material source and texture matrices
// have no validator.
const sStateKindRoutines kFFLightingStateRoutines{ApplyLighting, DefaultLighting, ValidateLighting};
const sStateKindRoutines kFFLightStateRoutines{ApplyLight, DefaultLights, nullptr};
const sStateKindRoutines kFFActiveLightsStateRoutines{ApplyActiveLights, DefaultActiveLights, nullptr};
const sStateKindRoutines kFFMaterialStateRoutines{ApplyMaterial, DefaultMaterial, nullptr};
const sStateKindRoutines kFFMaterialSourceStateRoutines{ApplyMaterialSource, DefaultMaterialSource, nullptr};
const sStateKindRoutines kFFTextureCoordsSourceStateRoutines{ApplyTexCoordsSource, DefaultTexCoordsSource,
                                                             ValidateTexCoordsSource};
const sStateKindRoutines kFFTextureTransformStateRoutines{ApplyTextureTransform, DefaultTextureTransform, nullptr};
const sStateKindRoutines kFFTextureTransformTypeStateRoutines{ApplyTextureTransformType, DefaultTextureTransformType,
                                                              ValidateTextureTransformType};

// A vertex program writes its texture coordinates itself: a fixed-function transform
// count on stage 0 would be applied on top of them.
eDependentCheck ValidateTextureTransformTypeDependencies(const cDeviceState& state, const D3DCAPS9&, bool report) {
    const cDeviceStateImage& image = state.GetCurrentImage();
    // The projected flag is masked out, so only the count matters and only with a vertex shader
    // bound: 256 alone is valid, 259 leaves 3 and is not. Stages above 0 are not examined.
    if (!image.vertexShader || (image.stageStates[0][kTssTextureTransformFlags] & ~D3DTTFF_PROJECTED) == 0)
        return eDependentCheck::kValid;
    ValidationFailure(report, "cFFTextureTransformTypeState failed dependent state validation\n");
    return eDependentCheck::kInvalid;
}

}  // namespace nKRGraphic4
