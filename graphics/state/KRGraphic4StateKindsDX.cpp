/*
 * Dispatches state records to the routines of their kind through one table indexed by the kind
 * number. Applying or validating a record looks up its row and calls the routine there, while
 * capturing defaults walks the whole table once. Kinds outside the table are ignored on apply and
 * accepted on validation. The remaining functions are helpers for the kind modules: messages,
 * colour conversion, texture queries and a bounds check that throws.
 */
#include "graphics/state/KRGraphic4StateKindsDX.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/base/KRGraphic4Error.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace nKRGraphic4 {

namespace {

constexpr const char* kValidationLogGroup = "Shader validation";
constexpr int32_t kValidationLogLevel = 4;
constexpr int32_t kValidationMessageLevel = 8;

// Rows must stand in the order of eStateKind, since the kind is the index. A swapped pair would
// still compile and send records to the wrong routines, and a row left out would leave a null
// pointer at the end.
const sStateKindRoutines* const kKinds[kStateKindCount] = {
    &kRenderTargetsStateRoutines,
    &kViewportStateRoutines,
    &kDepthRangeStateRoutines,
    &kClippingStateRoutines,
    &kCullModeStateRoutines,
    &kFillModeStateRoutines,
    &kShadeModeStateRoutines,
    &kColorWriteEnableStateRoutines,
    &kFogStateRoutines,
    &kFFLightingStateRoutines,
    &kFFLightStateRoutines,
    &kFFActiveLightsStateRoutines,
    &kFFMaterialStateRoutines,
    &kFFMaterialSourceStateRoutines,
    &kFFTextureCoordsSourceStateRoutines,
    &kFFTextureTransformStateRoutines,
    &kFFTextureTransformTypeStateRoutines,
    &kAlphaBlendStateRoutines,
    &kAlphaTestStateRoutines,
    &kAlphaTestFunctionRoutines,
    &kDepthTestStateRoutines,
    &kDepthTestFunctionRoutines,
    &kStencilTestStateRoutines,
    &kStencilTestFunctionRoutines,
    &kStencilOperationStateRoutines,
    &kTextureBlendStateRoutines,
    &kTextureFactorStateRoutines,
    &kSpecularAddStateRoutines,
    &kTextureAddressingStateRoutines,
    &kTexCoordInterpolationStateRoutines,
    &kTextureFilterStateRoutines,
    &kTextureMipFilterStateRoutines,
    &kScissorTestStateRoutines,
};

}  // namespace

const sStateKindRoutines& GetStateKindRoutines(uint8_t kind) {
    KR_ASSERT(kind < kStateKindCount);
    return *kKinds[kind];
}

void WriteValidationMessage(const char* text, const char* file, int line) {
    // The text goes through "%s", so a percent sign in it is printed and not read as a format.
    cBQDebugMessage(kValidationMessageLevel, file, int32_t(line))
        .Log(kValidationLogGroup, kValidationLogLevel, "%s", text);
}

bool ValidationFailure(bool report, const char* text, const char* file, int line) {
    if (report) WriteValidationMessage(text, file, line);
    return false;
}

uint32_t ColourChannelByte(float value, float scale) {
    const double scaled = std::nearbyint(double(value) * scale);
    // Clamping precedes the conversion because a negative double has no defined uint32_t value.
    // With scale 255, 0.5 gives 127.5 and rounds to 128, while 1.2 gives 306 and is limited to
    // 255.
    return uint32_t(std::clamp(scaled, 0.0, 255.0));
}

sBoundTexture BoundTexture(const cDeviceState& state, uint32_t sampler) {
    IDirect3DBaseTexture9* texture = state.GetCurrentImage().textures[sampler];
    return {texture, texture ? texture->GetType() : D3DRESOURCETYPE(0)};
}

// The cast requires a texture of type D3DRTYPE_TEXTURE, so callers check the type first. A 256 x
// 192 level answers true, because 192 has two bits set.
bool IsLevelZeroNonPow2(IDirect3DBaseTexture9* plainTexture) {
    D3DSURFACE_DESC level{};
    nBQGraphic4::ThrowIfFailed(static_cast<IDirect3DTexture9*>(plainTexture)->GetLevelDesc(0, &level));
    return !std::has_single_bit(level.Width) || !std::has_single_bit(level.Height);
}

uint32_t CheckedRow(uint32_t value, uint32_t count) {
    if (value >= count) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
    return value;
}

void cDeviceState::ApplyStateValue(const cStateValue& value) {
    if (value.GetKind() >= kStateKindCount) return;
    GetStateKindRoutines(value.GetKind()).apply(*this, value);
}

bool cDeviceState::ValidateStateValue(const cStateValue& value, bool hardware, bool report) {
    const D3DCAPS9* caps = mCaps ? mCaps->GetCaps(hardware) : nullptr;
    // Without capabilities nothing can be checked, so even a kind outside the table fails here.
    if (!caps) {
        if (report) {
            cBQDebugMessage(kValidationMessageLevel, __FILE__, __LINE__)
                .Log(kValidationLogGroup, kValidationLogLevel,
                     "Could not get device caps for the requested %s vertex processing mode",
                     hardware ? "hardware" : "software");
        }
        return false;
    }
    if (value.GetKind() >= kStateKindCount) return true;
    const sStateKindRoutines& kind = GetStateKindRoutines(value.GetKind());
    return !kind.validate || kind.validate(*this, value, *caps, report);
}

void cDeviceState::CaptureDefaults() {
    for (uint8_t kind = 0; kind < kStateKindCount; ++kind) GetStateKindRoutines(kind).setDefaults(*this);
}

}  // namespace nKRGraphic4
