/*
 * Works out a packed ARGB colour and hands it to the device as the texture factor, in three ways.
 * The first controller multiplies its colour and alpha sources by a node colour and a cube light's
 * colour, the second scales the colour of a light of the entry, and the third blends an alpha over
 * time above a fixed RGB. All of them end in ColorControllerSetFactor. Their ApplyDynamicState
 * methods do the work per display list entry and leave the state alone when there is no context or
 * device state; only the first can also set its factor ahead of time, in AddStaticState.
 */
#include "materials/shaders/ShaderControllerColor.h"

#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/displaylist/KRDisplayListLights.h"
#include "materials/shaders/ShaderEntryLights.h"
#include "scenegraph/resources/IEffectLights.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int32_t kColorControllerEnvironmentCube = 4;
constexpr float kColorControllerWhite[kShaderColorRecordCount] = {1.0f, 1.0f, 1.0f, 1.0f};

void ColorControllerSetFactor(nKRGraphic4::cIDeviceState* state, uint32_t argb) {
    nKRGraphic4::cTextureFactorState factor;
    factor.color = argb;
    state->ApplyStateValue(factor);
}

// The float's bits as an integer that grows with the value (negative values as minus
// their magnitude), so that neighbouring floats differ by 1.
int64_t ColorControllerOrderedBits(float value) {
    // Copying the bytes reads the bits without breaking the aliasing rules. 1.0f gives 0x3f800000
    // and the next float up 0x3f800001, while 0.0f and -0.0f both end up as 0.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // 64 bits wide, because the difference of two results can come close to 2^32 and would
    // overflow an int32_t.
    const int64_t magnitude = bits & 0x7fffffffu;
    return (bits & 0x80000000u) ? -magnitude : magnitude;
}

}  // namespace

// ---- colorScalar (plain) ------------------------------------------------------------------

int32_t cShaderControllerTextureLightColor::GetDynamicStateFlags() {
    const auto& p = mParameters;
    // An offset of 0 or more means the source is read from the entry's attribute data, and an
    // index of 0 is a real index, so the tests are for >= 0. One such value is enough to need a
    // factor per entry.
    return (p.rgb.offset >= 0 || p.alpha.offset >= 0 || p.shapeColorIndex >= 0 || p.textureLightColorIndex >= 0)
               ? kDynamic
               : 0;
}

void cShaderControllerTextureLightColor::SetFactor(nKRGraphic4::cIDeviceState* state, const sShaderAttributeData& data,
                                                   const float scale[kShaderColorRecordCount]) const {
    // The scale holds alpha first and rgb has no alpha, so the indices are one apart: rgb[0] goes
    // with scale[1]. An alpha source of 0.5 with scale[0] at 0.5 packs an alpha of 0.25.
    float rgb[3];
    mParameters.rgb.Read(rgb, data);
    ColorControllerSetFactor(state, ShaderPackARGB(mParameters.alpha.Read(data) * scale[0], rgb[0] * scale[1],
                                                   rgb[1] * scale[2], rgb[2] * scale[3]));
}

// Starts from ones, lets the node colour fill the array, then multiplies the light's colour in.
// The node colour must come first, since it is passed the array itself and not a factor to
// multiply.
void cShaderControllerTextureLightColor::EntryScale(const cKRDisplayListEntry* entry,
                                                    float out[kShaderColorRecordCount]) const {
    std::copy(std::begin(kColorControllerWhite), std::end(kColorControllerWhite), out);
    if (mParameters.shapeColorIndex >= 0) ShaderEntryNodeColor(entry, mParameters.shapeColorIndex, out);
    if (mParameters.textureLightColorIndex < 0 || entry == nullptr) return;
    const cKRDisplayListLight* record =
        ShaderEntryLight(*entry, kColorControllerEnvironmentCube, mParameters.textureLightNumber);
    cKRAutoRef<cIEnvironmentCubeLight> cube = SGQueryAs<cIEnvironmentCubeLight>(record ? record->light : nullptr);
    if (!cube) return;
    // Starts as ones, so an element that GetRow does not write leaves the result unchanged.
    float light[kShaderColorRecordCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    cube->GetRow(light, uint32_t(mParameters.textureLightColorIndex));
    for (uint32_t c = 0; c < kShaderColorRecordCount; ++c) out[c] *= light[c];
}

void cShaderControllerTextureLightColor::AddStaticState(nKRGraphic4::cIDeviceState* state,
                                                        const cKRRenderShaderContext&) {
    // Without attribute offsets the sources can be read from empty data. The node colour and light
    // indices are not tested here: when one is set, ApplyDynamicState sets the factor again with
    // the entry's scale.
    if (mParameters.rgb.offset < 0 && mParameters.alpha.offset < 0)
        SetFactor(state, sShaderAttributeData{}, kColorControllerWhite);
}

void cShaderControllerTextureLightColor::ApplyDynamicState(cKRRenderContext* context,
                                                           const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr) return;
    const sShaderAttributeData data = ShaderControllerAttributeData(entry);
    float scale[kShaderColorRecordCount];
    EntryScale(entry, scale);
    SetFactor(context->deviceState, data, scale);
    // Comes after SetFactor, which does the reads through data that this call reports on.
    ShaderControllerReportRefusedRead(data, GetParameterInterfaceId(), &mRefusedReadReported);
}

// ---- lightRadiance ------------------------------------------------------------------------

void cShaderControllerLightRadiance::SetLight(int32_t type, int32_t index, float red, float green, float blue) {
    mParameters.type = type;
    mParameters.index = index;
    mParameters.scale[0] = red;
    mParameters.scale[1] = green;
    mParameters.scale[2] = blue;
}

uint32_t cShaderControllerLightRadiance::HashParameters() {
    return HashMix3(static_cast<uint32_t>(mParameters.type), static_cast<uint32_t>(mParameters.index),
                    HashBytes(mParameters.scale, sizeof mParameters.scale, 0));
}

bool cShaderControllerLightRadiance::HasEqualParameters(cShaderControllerBase* other) {
    const auto& a = mParameters;
    // The cast is unchecked, so other must be a controller of this same class.
    const auto& b = static_cast<cShaderControllerLightRadiance*>(other)->mParameters;
    if (a.type != b.type || a.index != b.index) return false;
    for (uint32_t i = 0; i < 3; ++i)
        if (!ScalesMatch(a.scale[i], b.scale[i])) return false;
    return true;
}

bool cShaderControllerLightRadiance::ScalesMatch(float a, float b) {
    // The order of the arguments matters at the edge: a lying 32 floats below b gives -32 and
    // matches, while a lying 32 floats above b gives 32 and does not.
    const int64_t d = ColorControllerOrderedBits(a) - ColorControllerOrderedBits(b);
    return d >= kMaxBelow && d <= kMaxAbove;
}

void cShaderControllerLightRadiance::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr || entry == nullptr) return;
    const cKRDisplayListLight* record = ShaderEntryLight(*entry, mParameters.type, mParameters.index);
    if (record == nullptr) return;  // no light of the type at the index: nothing for this draw
    sShaderEntryLight light;
    ShaderReadEntryLight(*record, light);
    const float* scale = mParameters.scale;
    // The factor's alpha is always packed from 0; only the red, green and blue carry the light's
    // colour, each multiplied by its own scale.
    ColorControllerSetFactor(context->deviceState,
                             ShaderPackARGB(0.0f, light.c[0] * scale[0], light.c[1] * scale[1], light.c[2] * scale[2]));
}

// ---- animAlpha ----------------------------------------------------------------------------

void cShaderControllerAnimAlpha::SetAnimation(float frequency, float phase, float startAlpha, float endAlpha,
                                              int32_t waveType) {
    mParameters.frequency = frequency;
    mParameters.phase = phase;
    mParameters.startAlpha = startAlpha;
    mParameters.endAlpha = endAlpha;
    mParameters.waveType = waveType;
}

uint32_t cShaderControllerAnimAlpha::FactorAt(float time) const {
    const auto& p = mParameters;
    const float a = ShaderWave(p.waveType, p.frequency, p.phase, time);
    // A linear blend by the wave's value. With startAlpha 0.2, endAlpha 0.6 and a wave of 0.25 it
    // gives 0.75 * 0.2 + 0.25 * 0.6 = 0.3.
    const float alpha = (1.0f - a) * p.startAlpha + a * p.endAlpha;
    // The base colour's own alpha byte is masked off, so a base of 0xff336699 contributes only
    // 0x336699.
    return (p.baseColor & 0x00ffffffu) | ShaderColorByte(alpha) << 24;
}

void cShaderControllerAnimAlpha::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry*) {
    if (context == nullptr || context->deviceState == nullptr) return;
    ColorControllerSetFactor(context->deviceState, FactorAt(context->frameTime));
}
