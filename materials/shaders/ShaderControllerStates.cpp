#include "materials/shaders/ShaderControllerStates.h"

#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRMessage2.h"
#include "framework/text/KRString.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"

namespace {

constexpr uint8_t kStatesLinearFogMode = 3;
constexpr float kStatesFogDensity = 1.0f;
constexpr float kStatesFogStart = 1.0f;
constexpr float kStatesFogEnd = 10.0f;
constexpr uint8_t kStatesReject = 0;
constexpr uint8_t kStatesAccept = 7;
constexpr uint8_t kStatesNoWrite = 0;
constexpr uint8_t kStatesWriteRef = 2;
constexpr uint32_t kStatesAllBits = 0xffffffffu;

// The device state validation asks: the capabilities' device, else the current one (the
// shader validates on it); null without a device.
nKRGraphic4::cIDeviceState* StatesDeviceState(nKRGraphic4::cIDeviceCaps* capabilities) {
    nKRGraphic4::cIDevice* device = capabilities ? capabilities->GetDevice() : nullptr;
    if (device == nullptr) device = nKRGraphic4::GetCurrentDevice();
    return device ? device->GetDeviceState() : nullptr;
}

// The fog of validation: a linear fog the device must take.
nKRGraphic4::cFogState StatesDefaultFog() {
    nKRGraphic4::cFogState fog;
    fog.enabled = 1;
    fog.rangeFog = 1;
    fog.perPixel = 0;
    fog.mode = kStatesLinearFogMode;
    fog.red = fog.green = fog.blue = 1.0f;
    fog.density = kStatesFogDensity;
    fog.start = kStatesFogStart;
    fog.end = kStatesFogEnd;
    return fog;
}

}  // namespace

uint32_t ShaderHashPair(int32_t high, int32_t low) {
    return HashUint64(HashUint32(static_cast<uint32_t>(low)), HashUint32(static_cast<uint32_t>(high)));
}

// ---- nonStandardLight ---------------------------------------------------------------------

bool cShaderControllerNonStandardLight::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                       const cKRRenderShaderContext& context,
                                                                       bool hardware, bool verbose) {
    const int32_t type = mParameters.type;
    if (type == kEnvironmentCube) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- not implemented yet\n");
        return false;
    }
    if (type == kLinearFog) {
        nKRGraphic4::cIDeviceState* state = StatesDeviceState(capabilities);
        if (state == nullptr || !state->ValidateStateValue(StatesDefaultFog(), hardware, false)) return false;
    } else if (type != kDrawState) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- unsupported light type\n");
        return false;
    }
    if (mParameters.index < 0 || static_cast<uint32_t>(mParameters.index) >= context.GetLightCount(uint32_t(type))) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- out of range light index\n");
        return false;
    }
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

void cShaderControllerNonStandardLight::ApplyForValidation(nKRGraphic4::cIDeviceState* state,
                                                           const cKRRenderShaderContext&) {
    if (mParameters.type == kLinearFog) state->ApplyStateValue(StatesDefaultFog());
}

void cShaderControllerNonStandardLight::ApplyDynamicState(cKRRenderContext*, const cKRDisplayListEntry*) {
    // The values come from the entry's light of the type and index; the entry's light list
    // is not laid out for the controllers yet, so no light exists and nothing is set.
}

// ---- forceDepthTestFailCondition ----------------------------------------------------------

bool cShaderControllerForceDepthTestFail::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                         const cKRRenderShaderContext& context,
                                                                         bool hardware, bool verbose) {
    if (mParameters.mode == kModeNotTargetBounded) {
        nKRGraphic4::cIDeviceState* state = StatesDeviceState(capabilities);
        nKRGraphic4::cDepthTestFunction reject;
        reject.function = kStatesReject;
        nKRGraphic4::cDepthTestFunction given;
        given.function = static_cast<uint8_t>(mParameters.function);
        const bool accepted = state != nullptr && state->ValidateStateValue(reject, hardware, false) &&
                              (mParameters.function == -1 || state->ValidateStateValue(given, hardware, false));
        if (!accepted) {
            LogControllerRefusal(verbose, __LINE__, "...failed -- unsupported depth test function state object\n");
            return false;
        }
    }
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

void cShaderControllerForceDepthTestFail::ApplyDynamicState(cKRRenderContext*, const cKRDisplayListEntry*) {
    // Acts only when the render context has a viewer reference node, which the render
    // context does not carry yet.
}

// ---- applyStencilStateForOverlappingReflections -------------------------------------------

bool cShaderControllerReflectionStencil::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                        const cKRRenderShaderContext& context,
                                                                        bool hardware, bool verbose) {
    nKRGraphic4::cIDeviceState* state = StatesDeviceState(capabilities);
    if (state == nullptr) return false;
    nKRGraphic4::cStencilTestState enable;
    enable.enabled = 1;
    enable.writeMask = kStatesAllBits;
    nKRGraphic4::cStencilTestFunction function;
    function.function = kStatesAccept;
    function.mask = kStatesAllBits;
    function.reference = 1;
    nKRGraphic4::cStencilTestFunction zero = function;
    zero.reference = 0;
    nKRGraphic4::cStencilOperationState operations;
    operations.onFail = kStatesNoWrite;
    operations.onDepthFail = kStatesNoWrite;
    operations.onPass = kStatesWriteRef;
    if (!state->ValidateStateValue(enable, hardware, false) || !state->ValidateStateValue(function, hardware, false) ||
        !state->ValidateStateValue(zero, hardware, false) || !state->ValidateStateValue(operations, hardware, false))
        return false;
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

void cShaderControllerReflectionStencil::ApplyDynamicState(cKRRenderContext*, const cKRDisplayListEntry*) {
    // Acts only when the render context has a viewer reference node, which the render
    // context does not carry yet.
}

// ---- sendNotifyString ---------------------------------------------------------------------

cShaderControllerSendNotifyString::cShaderControllerSendNotifyString()
    : cShaderControllerBase(cIShaderControllerSendNotifyString::kIID,
                            static_cast<cIShaderControllerSendNotifyString*>(this)),
      mServer(KRGetMessageServer2()) {
    if (mServer) mServer->AddRef();
}

cShaderControllerSendNotifyString::~cShaderControllerSendNotifyString() {
    if (mServer) mServer->Release();
}

void cShaderControllerSendNotifyString::SetText(const char* text) {
    mHasText = text != nullptr;
    mText = text ? text : "";
}

uint32_t cShaderControllerSendNotifyString::HashParameters() {
    return mHasText ? HashBytes(mText.data(), static_cast<uint32_t>(mText.size()), 0) : 0;
}

bool cShaderControllerSendNotifyString::HasEqualParameters(cShaderControllerBase* other) {
    const auto* that = static_cast<cShaderControllerSendNotifyString*>(other);
    return that->mHasText == mHasText && that->mText == mText;
}

void cShaderControllerSendNotifyString::ApplyDynamicState(cKRRenderContext*, const cKRDisplayListEntry*) {
    if (!mHasText || mServer == nullptr) return;
    cKRAutoRef<cIKRMessage2> message;
    if (!mServer->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid()) || !message) return;
    message->SetType(kMessageType);
    cKRAutoRef<cKRString> text(new cKRString(mText.c_str()));
    message->SetObject1(text.Get());
    mServer->PostMessage(message.Get(), false);
}
