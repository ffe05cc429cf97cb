// Texture-stage blending, the texture factor and the specular add.
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateKindsDX.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

namespace nKRGraphic4 {

namespace {

// The record's operations 0-23 in Direct3D.
constexpr uint32_t kOperations[] = {
    D3DTOP_DISABLE,          D3DTOP_SELECTARG1,           D3DTOP_SELECTARG2,
    D3DTOP_MODULATE,         D3DTOP_MODULATE2X,           D3DTOP_MODULATE4X,
    D3DTOP_ADD,              D3DTOP_ADDSIGNED,            D3DTOP_ADDSIGNED2X,
    D3DTOP_ADDSMOOTH,        D3DTOP_SUBTRACT,             D3DTOP_BLENDCURRENTALPHA,
    D3DTOP_BLENDDIFFUSEALPHA, D3DTOP_BLENDTEXTUREALPHA,   D3DTOP_BLENDFACTORALPHA,
    D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTOP_MODULATEINVALPHA_ADDCOLOR, D3DTOP_MODULATECOLOR_ADDALPHA,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3DTOP_BUMPENVMAP, D3DTOP_BUMPENVMAPLUMINANCE,
    D3DTOP_DOTPRODUCT3,      D3DTOP_MULTIPLYADD,          D3DTOP_LERP,
};
// The assertion ties the table to the record's operation range 0-23, so adding or dropping a row
// stops the build.
constexpr uint32_t kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);
static_assert(kOperationCount == 24);

// The record's sources 0-5 in Direct3D.
constexpr uint32_t kSources[] = {D3DTA_CURRENT,  D3DTA_TEMP,     D3DTA_TEXTURE,
                                 D3DTA_DIFFUSE, D3DTA_SPECULAR, D3DTA_TFACTOR};
constexpr uint32_t kSourceCount = sizeof(kSources) / sizeof(kSources[0]);
// The low four bits hold the source; the complement bit 0x10 and the alpha replicate bit 0x20 lie
// above them.
constexpr uint32_t kSourceMask = 0x0F;

// Throws through CheckedRow for an operation of 24 or more instead of reading past the table.
uint32_t Operation(uint8_t operation) { return kOperations[CheckedRow(operation, kOperationCount)]; }

// The modifier bits stay; the source maps.
uint32_t Argument(uint8_t argument) {
    // For example 0x15, the complemented texture factor, keeps 0x10 and maps source 5 to
    // D3DTA_TFACTOR (3), giving 0x13. A source of 6 or more throws.
    return (argument & ~kSourceMask) | kSources[CheckedRow(argument & kSourceMask, kSourceCount)];
}

void ApplyTextureBlend(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cTextureBlendState>(value);
    // The two arrays are parallel: position i of indexes names the stage state that receives
    // position i of values, so they must be reordered together.
    const uint8_t indexes[9] = {kTssResultArg, kTssColorOp,   kTssColorArg0, kTssColorArg1, kTssColorArg2,
                                kTssAlphaOp,   kTssAlphaArg0, kTssAlphaArg1, kTssAlphaArg2};
    // All nine values are translated before the device state is touched, so a bad operation or
    // source throws without leaving the stage half set.
    const uint32_t values[9] = {Argument(r.result),         Operation(r.colorOperation), Argument(r.colorArgument0),
                                Argument(r.colorArgument1), Argument(r.colorArgument2),  Operation(r.alphaOperation),
                                Argument(r.alphaArgument0), Argument(r.alphaArgument1),  Argument(r.alphaArgument2)};
    state.SetTextureStageStates(r.stage, 9, indexes, values);
}

// Every stage off, every argument the current colour.
void DefaultTextureBlend(cDeviceState& state) {
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        // The zeroed record supplies the neutral values: operation 0 maps to D3DTOP_DISABLE and
        // argument 0 to D3DTA_CURRENT.
        cTextureBlendState r;
        r.stage = stage;
        ApplyTextureBlend(state, r);
    }
}

// These four operations combine alpha with colour, and Direct3D supports them for the colour
// operation only. The validation below therefore refuses them as alpha operations.
bool IsAddOperationOfAlpha(uint32_t operation) {
    return operation == D3DTOP_MODULATEALPHA_ADDCOLOR || operation == D3DTOP_MODULATECOLOR_ADDALPHA ||
           operation == D3DTOP_MODULATEINVALPHA_ADDCOLOR || operation == D3DTOP_MODULATEINVCOLOR_ADDALPHA;
}

// Checks one stage's record by itself; how the stages fit together is left to
// ValidateTextureBlendDependencies.
bool ValidateTextureBlend(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    const auto& r = As<cTextureBlendState>(value);
    // This range test must come before the table reads below, which index kOperations directly.
    if (r.colorOperation >= kOperationCount || r.alphaOperation >= kOperationCount)
        return ValidationFailure(report, "cTextureBlendState failed validation\n");
    const uint32_t c = kOperations[r.colorOperation], a = kOperations[r.alphaOperation];
    // Colour and alpha must be switched off together. A disabled colour operation with an active
    // alpha operation fails here, and the opposite mix fails through the first value of valid.
    if (c == D3DTOP_DISABLE) {
        if (a == D3DTOP_DISABLE) return true;
        return ValidationFailure(report, "cTextureBlendState failed validation\n");
    }
    bool valid = a != D3DTOP_DISABLE;
    // The range test comes first because Argument throws on an unknown source. Result 1 maps to
    // D3DTA_TEMP, which needs its own capability bit.
    if ((r.result & kSourceMask) < kSourceCount && Argument(r.result) == D3DTA_TEMP)
        valid = valid && (caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP);
    // Capability bits follow the D3DTOP values, which start at 1, so the bit number is the value
    // minus one: D3DTOP_MODULATE is 4 and tests bit 3, or 0x8.
    valid = valid && (caps.TextureOpCaps & (1u << (c - 1))) && (caps.TextureOpCaps & (1u << (a - 1)));
    valid = valid && !IsAddOperationOfAlpha(a);
    for (uint8_t argument : {r.alphaArgument0, r.alphaArgument1, r.alphaArgument2})
        valid = valid && !(argument & cTextureBlendState::kAlphaReplicate);
    if (valid) return true;
    return ValidationFailure(report, "cTextureBlendState failed validation\n");
}

void ApplyTextureFactor(cDeviceState& state, const cStateValue& value) {
    state.SetRenderState(kRsTextureFactor, As<cTextureFactorState>(value).color);
}

// The zeroed record makes the default factor transparent black.
void DefaultTextureFactor(cDeviceState& state) { ApplyTextureFactor(state, cTextureFactorState{}); }

void ApplySpecularAdd(cDeviceState& state, const cStateValue& value) {
    state.SetRenderState(kRsSpecularEnable, As<cSpecularAddState>(value).enabled);
}

void DefaultSpecularAdd(cDeviceState& state) { ApplySpecularAdd(state, cSpecularAddState{}); }

bool ValidateSpecularAdd(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    // Switching the specular add off needs no capability; switching it on needs Gouraud specular
    // support.
    if (!As<cSpecularAddState>(value).enabled || (caps.ShadeCaps & D3DPSHADECAPS_SPECULARGOURAUDRGB)) return true;
    return ValidationFailure(report, "cSpecularAddState failed validation\n");
}

}  // namespace

const sStateKindRoutines kTextureBlendStateRoutines{ApplyTextureBlend, DefaultTextureBlend, ValidateTextureBlend};
const sStateKindRoutines kTextureFactorStateRoutines{ApplyTextureFactor, DefaultTextureFactor, nullptr};
const sStateKindRoutines kSpecularAddStateRoutines{ApplySpecularAdd, DefaultSpecularAdd, ValidateSpecularAdd};

// Judges the stage states already in the current image, not a record. Problems are reported
// separately and collected in valid, so one call can write several messages before the closing
// summary.
eDependentCheck ValidateTextureBlendDependencies(const cDeviceState& state, const D3DCAPS9& caps, bool report) {
    const cDeviceStateImage& image = state.GetCurrentImage();
    // A bound pixel shader replaces the fixed-function stages, so their settings do not matter
    // then.
    if (image.pixelShader) return eDependentCheck::kValid;
    const auto enabled = [&](uint32_t stage) {
        return image.stageStates[stage][kTssColorOp] != D3DTOP_DISABLE &&
               image.stageStates[stage][kTssAlphaOp] != D3DTOP_DISABLE;
    };
    // Counts the unbroken run of enabled stages from stage 0, where enabled means both operations
    // are on. With stages 0, 1 and 3 on, used is 2.
    uint32_t used = 0;
    while (used < kStageCount && enabled(used)) ++used;
    bool valid = true;
    if (used > caps.MaxTextureBlendStages) {
        ValidationFailure(report, "Too many blend stages in use\n");
        valid = false;
    }
    // The last stage's result must reach the current colour, as the temporary register is not what
    // the cascade outputs. Testing used first keeps used - 1 from wrapping around at zero.
    if (used > 0 && image.stageStates[used - 1][kTssResultArg] == D3DTA_TEMP) {
        ValidationFailure(report, "Last blend stage writes to temp\n");
        valid = false;
    }
    // Past the run, both operations must be off. In the example above stage 3 fails here, and so
    // does a stage with just one operation on, since it ended the run. One message is enough,
    // hence the break.
    for (uint32_t stage = used; stage < kStageCount; ++stage) {
        if (image.stageStates[stage][kTssColorOp] == D3DTOP_DISABLE &&
            image.stageStates[stage][kTssAlphaOp] == D3DTOP_DISABLE)
            continue;
        ValidationFailure(report, "Enabled blend stages after the disabled blend stage\n");
        valid = false;
        break;
    }
    if (valid) return eDependentCheck::kValid;
    ValidationFailure(report, "cTextureBlendState failed dependent state validation\n");
    return eDependentCheck::kInvalid;
}

}  // namespace nKRGraphic4
