#include "materials/shaders/ShaderControllerColor.h"

#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"

#include <cstring>

namespace {

void ColorControllerSetFactor(nKRGraphic4::cIDeviceState* state, uint32_t argb) {
    nKRGraphic4::cTextureFactorState factor;
    factor.color = argb;
    state->ApplyStateValue(factor);
}

// The float's bits as an integer that grows with the value (negative values as minus
// their magnitude), so that neighbouring floats differ by 1.
int64_t ColorControllerOrderedBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int64_t magnitude = bits & 0x7fffffffu;
    return (bits & 0x80000000u) ? -magnitude : magnitude;
}

}  // namespace

// ---- colorScalar (plain) ------------------------------------------------------------------

int32_t cShaderControllerTextureLightColor::GetDynamicStateFlags() {
    const auto& p = mParameters;
    return (p.rgb.offset >= 0 || p.alpha.offset >= 0 || p.shapeColorIndex >= 0 || p.textureLightColorIndex >= 0)
               ? kDynamic
               : 0;
}

void cShaderControllerTextureLightColor::SetFactor(nKRGraphic4::cIDeviceState* state,
                                                   const sShaderAttributeData& data) const {
    float rgb[3];
    mParameters.rgb.Read(rgb, data);
    ColorControllerSetFactor(state, ShaderPackARGB(mParameters.alpha.Read(data), rgb[0], rgb[1], rgb[2]));
}

void cShaderControllerTextureLightColor::AddStaticState(nKRGraphic4::cIDeviceState* state,
                                                        const cKRRenderShaderContext&) {
    if (mParameters.rgb.offset < 0 && mParameters.alpha.offset < 0) SetFactor(state, sShaderAttributeData{});
}

void cShaderControllerTextureLightColor::ApplyDynamicState(cKRRenderContext* context,
                                                           const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr) return;
    // Node and texture-light colours reach the entry with the display list; until then the
    // sources alone.
    const sShaderAttributeData data = ShaderControllerAttributeData(entry);
    SetFactor(context->deviceState, data);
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
    const auto& b = static_cast<cShaderControllerLightRadiance*>(other)->mParameters;
    if (a.type != b.type || a.index != b.index) return false;
    for (uint32_t i = 0; i < 3; ++i)
        if (!ScalesMatch(a.scale[i], b.scale[i])) return false;
    return true;
}

bool cShaderControllerLightRadiance::ScalesMatch(float a, float b) {
    const int64_t d = ColorControllerOrderedBits(a) - ColorControllerOrderedBits(b);
    return d >= kMaxBelow && d <= kMaxAbove;
}

void cShaderControllerLightRadiance::ApplyDynamicState(cKRRenderContext*, const cKRDisplayListEntry*) {
    // The entry's light of the type and index sets the factor when it exists. The entry's
    // light list is not laid out for the controllers yet: no light exists, nothing is set.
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
    const float alpha = (1.0f - a) * p.startAlpha + a * p.endAlpha;
    return (p.baseColor & 0x00ffffffu) | ShaderColorByte(alpha) << 24;
}

void cShaderControllerAnimAlpha::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry*) {
    if (context == nullptr || context->deviceState == nullptr) return;
    ColorControllerSetFactor(context->deviceState, FactorAt(context->frameTime));
}
