// Alpha blending and the alpha test.
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateKindsDX.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

namespace nKRGraphic4 {

namespace {

// Factors the capability words describe: zero .. source alpha saturated.
constexpr uint32_t kHighestBlendFactor = 10;
// D3DCMP runs from 1 (never) to 8 (always); the record holds the same functions as 0 to 7.
constexpr uint32_t kComparisonCount = 8;
// Masked out in ValidateAlphaTest, so that only the six comparisons that depend on the alpha value
// count as support.
constexpr uint32_t kNeverAndAlways = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_ALWAYS;

void ApplyAlphaBlend(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cAlphaBlendState>(value);
    const uint8_t indexes[4] = {kRsAlphaBlendEnable, kRsSrcBlend, kRsDestBlend, kRsBlendOp};
    // The Direct3D enumerations start at 1, the record's at 0: source alpha is 4 in the record and
    // 5 (D3DBLEND_SRCALPHA) on the device.
    const uint32_t values[4] = {r.enabled, r.source + 1u, r.destination + 1u, r.operation + 1u};
    state.SetRenderStates(4, indexes, values);
}

void DefaultAlphaBlend(cDeviceState& state) {
    cAlphaBlendState r;
    // One and zero let the source replace the target, so blending switched on with these factors
    // changes nothing. The 1 taken off here is added again by ApplyAlphaBlend.
    r.source = D3DBLEND_ONE - 1;
    r.destination = D3DBLEND_ZERO - 1;
    ApplyAlphaBlend(state, r);
}

bool ValidateAlphaBlend(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    const auto& r = As<cAlphaBlendState>(value);
    if (!r.enabled) return true;
    // The record's factor is also its bit number in the caps word: source alpha, 4, tests 0x10.
    // The range test runs first and keeps the shift within the described bits.
    const bool source = r.source <= kHighestBlendFactor && (caps.SrcBlendCaps & (1u << r.source));
    const bool destination = r.destination <= kHighestBlendFactor && (caps.DestBlendCaps & (1u << r.destination));
    // Operation 0 is plain addition, which needs no capability; the others need
    // D3DPMISCCAPS_BLENDOP.
    const bool operation = r.operation == 0 || (caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP);
    if (source && destination && operation) return true;
    return ValidationFailure(report, "cAlphaBlendState failed validation\n");
}

void ApplyAlphaTest(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cAlphaTestState>(value);
    const uint8_t indexes[2] = {kRsAlphaTestEnable, kRsAlphaRef};
    // The comparison function is not sent here; it belongs to cAlphaTestFunction, so the two
    // records can change independently.
    const uint32_t values[2] = {r.enabled, r.reference};
    state.SetRenderStates(2, indexes, values);
}

void DefaultAlphaTest(cDeviceState& state) { ApplyAlphaTest(state, cAlphaTestState{}); }

// A test that always or never passes is no test.
bool ValidateAlphaTest(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    // Caps of 0x81 hold only never and always, leave 0 and fail an enabled test; 0x89 leaves 0x08,
    // less-or-equal, and passes. Whether the chosen function is supported is up to
    // ValidateAlphaFunction.
    if (!As<cAlphaTestState>(value).enabled || (caps.AlphaCmpCaps & ~kNeverAndAlways)) return true;
    return ValidationFailure(report, "cAlphaTestState failed validation\n");
}

void ApplyAlphaFunction(cDeviceState& state, const cStateValue& value) {
    state.SetRenderState(kRsAlphaFunc, As<cAlphaTestFunction>(value).function + 1u);
}

void DefaultAlphaFunction(cDeviceState& state) {
    cAlphaTestFunction r;
    r.function = D3DCMP_ALWAYS - 1;
    ApplyAlphaFunction(state, r);
}

bool ValidateAlphaFunction(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    const uint32_t function = As<cAlphaTestFunction>(value).function;
    // Bit n of the caps stands for function n: always is 7 and tests 0x80.
    if (function < kComparisonCount && (caps.AlphaCmpCaps & (1u << function))) return true;
    return ValidationFailure(report, "cAlphaTestFunction failed validation\n");
}

}  // namespace

// Apply, default, validate; each of the three kinds has all of them.
const sStateKindRoutines kAlphaBlendStateRoutines{ApplyAlphaBlend, DefaultAlphaBlend, ValidateAlphaBlend};
const sStateKindRoutines kAlphaTestStateRoutines{ApplyAlphaTest, DefaultAlphaTest, ValidateAlphaTest};
const sStateKindRoutines kAlphaTestFunctionRoutines{ApplyAlphaFunction, DefaultAlphaFunction, ValidateAlphaFunction};

}  // namespace nKRGraphic4
