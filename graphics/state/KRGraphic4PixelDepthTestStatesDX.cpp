// The depth test.
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateKindsDX.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

namespace nKRGraphic4 {

namespace {

// Sends the depth switches and the depth comparison to the device as two separate kinds of record,
// so either can change without the other. Only the comparison is validated, as its functions
// depend on capabilities.
constexpr uint32_t kComparisonCount = 8;

void ApplyDepthTest(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cDepthTestState>(value);
    const uint8_t indexes[2] = {kRsZEnable, kRsZWriteEnable};
    // Direct3D writes no depth while the test is off, whatever the write flag says.
    const uint32_t values[2] = {r.testEnabled, r.writeEnabled};
    state.SetRenderStates(2, indexes, values);
}

void DefaultDepthTest(cDeviceState& state) {
    cDepthTestState r;
    r.testEnabled = r.writeEnabled = 1;
    ApplyDepthTest(state, r);
}

void ApplyDepthFunction(cDeviceState& state, const cStateValue& value) {
    state.SetRenderState(kRsZFunc, As<cDepthTestFunction>(value).function + 1u);
}

void DefaultDepthFunction(cDeviceState& state) {
    cDepthTestFunction r;
    // Stored one lower because ApplyDepthFunction adds 1: 3 here, 4 on the device.
    r.function = D3DCMP_LESSEQUAL - 1;
    ApplyDepthFunction(state, r);
}

bool ValidateDepthFunction(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    const uint32_t function = As<cDepthTestFunction>(value).function;
    // The range test guards the shift; less-or-equal, 3, tests bit 0x08.
    if (function < kComparisonCount && (caps.ZCmpCaps & (1u << function))) return true;
    return ValidationFailure(report, "cDepthTestFunction failed validation\n");
}

}  // namespace

const sStateKindRoutines kDepthTestStateRoutines{ApplyDepthTest, DefaultDepthTest, nullptr};
const sStateKindRoutines kDepthTestFunctionRoutines{ApplyDepthFunction, DefaultDepthFunction, ValidateDepthFunction};

}  // namespace nKRGraphic4
