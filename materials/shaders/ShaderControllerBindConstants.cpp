/*
 * Gathers constant bindings, checks them against device limits and per-kind count rules, and
 * writes their values into the device state's staging memory for each draw. AddBinding keeps one
 * covering register range per register file, and the limit check and the staging requests work
 * from those ranges. A draw fetches one area per file, then runs the bindings in the order they
 * were added, each at its offset from the range's lowest register. The cache outlives the draw;
 * the evaluator does not.
 */
#include "materials/shaders/ShaderControllerBindConstants.h"

#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "math/KRHash.h"

#include <algorithm>
#include <cstring>

namespace {

using sBinding = sShaderConstantBinding;

constexpr uint32_t kBindConstantsFloatsPerRegister = 4;
constexpr uint32_t kBindConstantsBytesPerRegister = 16;
constexpr uint32_t kBindConstantsBytesPerBoolean = 4;

// The register-count limits by register file, with and without hardware vertex processing.
constexpr nKRGraphic4::eCapsLimit kBindConstantsHardwareLimits[sBinding::kRegisterFiles] = {
    nKRGraphic4::kLimitHWVertexShaderFloatConstants, nKRGraphic4::kLimitHWVertexShaderIntConstants,
    nKRGraphic4::kLimitHWVertexShaderBoolConstants,  nKRGraphic4::kLimitPixelShaderFloatConstants,
    nKRGraphic4::kLimitPixelShaderIntConstants,      nKRGraphic4::kLimitPixelShaderBoolConstants,
};
// Differs from the hardware table only in the three vertex entries. Both tables and the messages
// below are indexed by register file, so their order has to follow the register-file constants.
constexpr nKRGraphic4::eCapsLimit kBindConstantsSoftwareLimits[sBinding::kRegisterFiles] = {
    nKRGraphic4::kLimitSWVertexShaderFloatConstants, nKRGraphic4::kLimitSWVertexShaderIntConstants,
    nKRGraphic4::kLimitSWVertexShaderBoolConstants,  nKRGraphic4::kLimitPixelShaderFloatConstants,
    nKRGraphic4::kLimitPixelShaderIntConstants,      nKRGraphic4::kLimitPixelShaderBoolConstants,
};
constexpr const char* kBindConstantsRangeMessages[sBinding::kRegisterFiles] = {
    "...failed -- too many float vertex program constants bound\n",
    "...failed -- too many integer vertex program constants bound\n",
    "...failed -- too many boolean vertex program constants bound\n",
    "...failed -- too many float pixel program constants bound\n",
    "...failed -- too many integer pixel program constants bound\n",
    "...failed -- too many boolean pixel program constants bound\n",
};

bool BindConstantsIsBooleanFile(uint32_t file) {
    return file == sBinding::kVertexBoolean || file == sBinding::kPixelBoolean;
}
bool BindConstantsIsIntegerFile(uint32_t file) {
    return file == sBinding::kVertexInteger || file == sBinding::kPixelInteger;
}

}  // namespace

// Ranges are half open: highest is one past the last register. A binding at 4 with count 3 gives 4
// to 7; adding one at 10 with count 2 widens that to 4 to 12, so the unused registers 7 to 9 are
// staged too. A record with an unknown register file is still kept, hashed and compared, but
// widens nothing, and the draw skips it.
void cShaderControllerBindConstants::AddBinding(const sShaderConstantBinding& binding) {
    mBindings.push_back(binding);
    if (binding.registerFile >= sBinding::kRegisterFiles) return;
    sRange& range = mRanges[binding.registerFile];
    range.lowest = std::min(range.lowest, binding.baseRegister);
    range.highest = std::max(range.highest, binding.baseRegister + binding.count);
}

const char* cShaderControllerBindConstants::CountRefusal(const sShaderConstantBinding& binding) {
    constexpr const char* kTooMany = "...failed -- too many constants for source data\n";
    constexpr const char* kMustBeOne = "...failed -- constant count must be 1\n";
    const uint32_t n = binding.count;
    switch (binding.kind) {
    case kBindGeomToCamera: case kBindCameraToGeom: case kBindGlobalToCamera:
    case kBindCameraToGlobal: case kBindGeomToGlobal: case kBindGlobalToGeom:
        // An upper bound only: a matrix may be bound with fewer registers, and a count of 0 passes
        // as well.
        return n <= 3 ? nullptr : kTooMany;
    case kBindClipToCamera: case kBindCameraToClip: case kBindClipToViewTarget: case kBindGeomToClip:
    case kBindGeomToClipFromParentView: case kBindClipToGeom: case kBindGlobalToClip: case kBindClipToGlobal:
    case kBindCameraToClipWithDepthOffset:
        return n <= 4 ? nullptr : kTooMany;
    case kBindFrameInfo: case kBindAmbientLight: case kBindImmediateData: case kBindShapeColorIndex0:
    case kBindLinearFog:
        return n == 1 ? nullptr : kMustBeOne;
    case kBindMaterialAttribute:
        if (n != 1) return kMustBeOne;
        if (binding.attributeOffset < 0) return "...failed -- no attribute data offset\n";
        // The floats read have to stay within one four-channel register: start 2 with dimension 2
        // makes 4 and passes, start 3 with dimension 2 makes 5 and is refused.
        if (uint32_t(binding.startChannel) + binding.dimension > 4)
            return "...failed -- channel and data dimension exceed 4\n";
        return nullptr;
    case kBindAllStandardLightData:
        return n % 4 == 0 ? nullptr : "...failed -- constant count must be multiple of 4\n";
    case kBindAllStandardLightData2:
        return n == 32 ? nullptr : "...kAllStandardLightData2 failed -- constant count must be 32\n";
    case kBindLightExtraData:
        return n == 8 ? nullptr : "...AllStandardLightExtraData binding - constant count must be 8\n";
    case kBindPerPixelLightColors:
        return n == 3 ? nullptr : "...perPixelLightColor binding - constant count must be 3\n";
    // Poses, morph weights, texture lights, the separate light arrays and the light loop data have
    // no count rule here; only the register limits bound them.
    default:
        return nullptr;
    }
}

bool cShaderControllerBindConstants::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                    const cKRRenderShaderContext& context,
                                                                    bool hardware, bool verbose) {
    // Without capabilities the register limits go unchecked, but the per-binding rules below still
    // apply.
    if (capabilities != nullptr) {
        const auto& limits = hardware ? kBindConstantsHardwareLimits : kBindConstantsSoftwareLimits;
        for (uint32_t file = 0; file < sBinding::kRegisterFiles; ++file) {
            // Since highest is one past the last register, equality is allowed: with a limit of
            // 256, registers 0 to 255 fit. An untouched range has highest 0 and passes.
            if (mRanges[file].highest > capabilities->GetLimit(limits[file])) {
                LogControllerRefusal(verbose, __LINE__, "%s", kBindConstantsRangeMessages[file]);
                return false;
            }
        }
    }
    for (const sBinding& binding : mBindings) {
        if (const char* refusal = CountRefusal(binding)) {
            LogControllerRefusal(verbose, __LINE__, "%s", refusal);
            return false;
        }
    }
    // The base stores the hash, so it comes last: a refused controller keeps the hash it had
    // before.
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

int32_t cShaderControllerBindConstants::GetDynamicStateFlags() {
    for (const sRange& range : mRanges)
        if (range.highest != 0) return kDynamic;
    return 0;
}

void* cShaderControllerBindConstants::Staging(nKRGraphic4::cIDeviceState* state, uint32_t file, const sRange& range) {
    // The second test catches a range made only by zero-count bindings, such as 5 to 5, and keeps
    // the unsigned subtraction below from wrapping.
    if (range.highest == 0 || range.highest <= range.lowest) return nullptr;
    const uint32_t count = range.highest - range.lowest;
    switch (file) {
    case sBinding::kVertexFloat: return state->WriteVertexShaderConstantsF(range.lowest, count);
    case sBinding::kVertexInteger: return state->WriteVertexShaderConstantsI(range.lowest, count);
    case sBinding::kVertexBoolean: return state->WriteVertexShaderConstantsB(range.lowest, count);
    case sBinding::kPixelFloat: return state->WritePixelShaderConstantsF(range.lowest, count);
    case sBinding::kPixelInteger: return state->WritePixelShaderConstantsI(range.lowest, count);
    case sBinding::kPixelBoolean: return state->WritePixelShaderConstantsB(range.lowest, count);
    default: return nullptr;
    }
}

void cShaderControllerBindConstants::ApplyForValidation(nKRGraphic4::cIDeviceState* state,
                                                        const cKRRenderShaderContext&) {
    if (state == nullptr) return;
    for (uint32_t file = 0; file < sBinding::kRegisterFiles; ++file) {
        void* area = Staging(state, file, mRanges[file]);
        if (area == nullptr) continue;
        const uint32_t count = mRanges[file].highest - mRanges[file].lowest;
        const uint32_t bytes = BindConstantsIsBooleanFile(file) ? kBindConstantsBytesPerBoolean
                                                                : kBindConstantsBytesPerRegister;
        // Clears the whole covering range, gaps included. Six float or integer registers take 96
        // bytes, six boolean ones 24.
        std::memset(area, 0, size_t(count) * bytes);
    }
}

void cShaderControllerBindConstants::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr || entry == nullptr || mBindings.empty()) return;
    std::array<void*, sBinding::kRegisterFiles> areas{};
    for (uint32_t file = 0; file < sBinding::kRegisterFiles; ++file)
        areas[file] = Staging(context->deviceState, file, mRanges[file]);
    // One evaluator serves all bindings of this draw, so the entry's lights and the
    // camera-to-geometry inverse are worked out at most once; mCache lets later draws reuse
    // results.
    cShaderConstantBindingEvaluator evaluator(*context, *entry, mCache);
    for (const sBinding& binding : mBindings) {
        const uint32_t file = binding.registerFile;
        if (file >= sBinding::kRegisterFiles || areas[file] == nullptr) continue;
        // The area starts at the range's lowest register, not at register 0. With lowest 4, a
        // binding at 10 lands 6 registers in: element 6 for booleans, component 24 for floats and
        // integers.
        const uint32_t offset = binding.baseRegister - mRanges[file].lowest;
        if (BindConstantsIsBooleanFile(file)) {
            // NaN counts as not 0.
            static_cast<int32_t*>(areas[file])[offset] = binding.data[0] != 0.0f ? 1 : 0;
        } else if (BindConstantsIsIntegerFile(file)) {
            evaluator.EvaluateInteger(binding, static_cast<int32_t*>(areas[file]) + kBindConstantsFloatsPerRegister * offset);
        } else {
            evaluator.EvaluateFloat(binding, static_cast<float*>(areas[file]) + kBindConstantsFloatsPerRegister * offset);
        }
    }
    // Has to follow the loop, because the evaluator's attribute data holds the first read that did
    // not fit only once the bindings have been evaluated.
    ShaderControllerReportRefusedRead(evaluator.AttributeData(), cIShaderControllerBindConstants::kIID,
                                      &mRefusedReadReported);
}

// Hashes the records as raw bytes in the order they were added, so the same bindings added in
// another order give different input. An empty list returns 0 without touching the vector's data
// pointer.
uint32_t cShaderControllerBindConstants::HashParameters() {
    if (mBindings.empty()) return 0;
    return HashBytes(mBindings.data(), static_cast<uint32_t>(mBindings.size() * sizeof(sBinding)), 0);
}

// The cast relies on IsEqual having matched the own-class id first. Sizes are compared before the
// bytes so that memcmp stays inside both vectors. Being bytewise, it treats 0.0 and -0.0 in the
// data as different, and NaNs with the same bits as equal.
bool cShaderControllerBindConstants::HasEqualParameters(cShaderControllerBase* other) {
    const auto& theirs = static_cast<cShaderControllerBindConstants*>(other)->mBindings;
    return theirs.size() == mBindings.size() &&
           (mBindings.empty() || std::memcmp(theirs.data(), mBindings.data(), mBindings.size() * sizeof(sBinding)) == 0);
}
