// The stencil test and its operations.
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateKindsDX.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

namespace nKRGraphic4 {

namespace {

// Splits the stencil state into three records: the switch with its write mask, the comparison with
// reference and mask, and the operations. Each has its own apply and default routine, and a
// default always goes out through apply. Only the operations are checked against the capabilities.
constexpr uint32_t kStencilOperationCount = 8;

void ApplyStencilTest(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cStencilTestState>(value);
    const uint8_t indexes[2] = {kRsStencilEnable, kRsStencilWriteMask};
    const uint32_t values[2] = {r.enabled, r.writeMask};
    state.SetRenderStates(2, indexes, values);
}

void DefaultStencilTest(cDeviceState& state) {
    cStencilTestState r;
    // All bits set, so stencil writes reach the whole buffer value.
    r.writeMask = 0xFFFFFFFF;
    ApplyStencilTest(state, r);
}

void ApplyStencilFunction(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cStencilTestFunction>(value);
    const uint8_t indexes[3] = {kRsStencilFunc, kRsStencilRef, kRsStencilMask};
    // Only the function is an enumeration starting at 1 in Direct3D; reference and mask are plain
    // numbers and go out unchanged.
    const uint32_t values[3] = {r.function + 1u, r.reference, r.mask};
    state.SetRenderStates(3, indexes, values);
}

void DefaultStencilFunction(cDeviceState& state) {
    cStencilTestFunction r;
    r.function = D3DCMP_ALWAYS - 1;
    // With a full mask, all bits of the reference and the stored value take part in the
    // comparison.
    r.mask = 0xFFFFFFFF;
    ApplyStencilFunction(state, r);
}

void ApplyStencilOperation(cDeviceState& state, const cStateValue& value) {
    const auto& r = As<cStencilOperationState>(value);
    const uint8_t indexes[3] = {kRsStencilFail, kRsStencilZFail, kRsStencilPass};
    const uint32_t values[3] = {r.onFail + 1u, r.onDepthFail + 1u, r.onPass + 1u};
    state.SetRenderStates(3, indexes, values);
}

void DefaultStencilOperation(cDeviceState& state) { ApplyStencilOperation(state, cStencilOperationState{}); }

bool ValidateStencilOperation(cDeviceState&, const cStateValue& value, const D3DCAPS9& caps, bool report) {
    const auto& r = As<cStencilOperationState>(value);
    // All three operations must be supported, even if the stencil test is off, because the switch
    // is in another record. The operation is its own bit number: replace is 2, tests 0x04 and is
    // sent as 3.
    for (uint32_t operation : {r.onFail, r.onDepthFail, r.onPass})
        if (operation >= kStencilOperationCount || !(caps.StencilCaps & (1u << operation)))
            return ValidationFailure(report, "cStencilOperationState failed validation\n");
    return true;
}

}  // namespace

// Apply, default, validate; the first two kinds have no validator.
const sStateKindRoutines kStencilTestStateRoutines{ApplyStencilTest, DefaultStencilTest, nullptr};
const sStateKindRoutines kStencilTestFunctionRoutines{ApplyStencilFunction, DefaultStencilFunction, nullptr};
const sStateKindRoutines kStencilOperationStateRoutines{ApplyStencilOperation, DefaultStencilOperation,
                                                        ValidateStencilOperation};

}  // namespace nKRGraphic4
