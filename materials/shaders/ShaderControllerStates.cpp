/*
 * Turns what is known about a display list entry, such as its lights or whether it is the node the
 * viewer designates, into device state just before it is drawn. Validation first asks the device
 * whether it takes the kind of records that will be set, then hands over to the base class. The
 * two reflection controllers share StatesEntryNode, and an unknown answer from it leaves the
 * device state untouched. The notification controller stands apart: it sets no state and posts a
 * message through a server it holds a reference to.
 */
#include "materials/shaders/ShaderControllerStates.h"

#include "framework/com/KRConnectable.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRMessage2.h"
#include "framework/text/KRString.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/displaylist/KRDisplayListLights.h"
#include "materials/shaders/ShaderEntryLights.h"
#include "scenegraph/nodes/IViewerRefNode.h"
#include "scenegraph/resources/IEffectLights.h"
#include "scenegraph/nodes/SGQueryAs.h"

namespace {

constexpr uint8_t kStatesLinearFogMode = 3;
constexpr float kStatesFogDensity = 1.0f;
// This range serves validation only; at draw time the light supplies start and end.
constexpr float kStatesFogStart = 1.0f;
constexpr float kStatesFogEnd = 10.0f;
// Comparison functions: the first is used as a depth test that no pixel passes, the second as a
// stencil test that each pixel passes.
constexpr uint8_t kStatesReject = 0;
constexpr uint8_t kStatesAccept = 7;
// Stencil operations: leave the stored value alone, or replace it with the reference.
constexpr uint8_t kStatesNoWrite = 0;
constexpr uint8_t kStatesWriteRef = 2;
constexpr uint32_t kStatesAllBits = 0xffffffffu;

// The device state validation asks: the capabilities' device, else the current one (the
// shader validates on it); null without a device.
nKRGraphic4::cIDeviceState* StatesDeviceState(nKRGraphic4::cIDeviceCaps* capabilities) {
    // Capabilities may be given and still have no device, so the fallback tests the device rather
    // than the capabilities.
    nKRGraphic4::cIDevice* device = capabilities ? capabilities->GetDevice() : nullptr;
    if (device == nullptr) device = nKRGraphic4::GetCurrentDevice();
    return device ? device->GetDeviceState() : nullptr;
}

// A linear range fog per vertex.
nKRGraphic4::cFogState StatesLinearFog(float start, float end, const Vector3f& colour) {
    nKRGraphic4::cFogState fog;
    fog.enabled = 1;
    fog.rangeFog = 1;
    fog.perPixel = 0;
    fog.mode = kStatesLinearFogMode;
    fog.red = colour.x;
    fog.green = colour.y;
    fog.blue = colour.z;
    // The density is the same for each fog built here; the lights contribute only start, end and
    // colour.
    fog.density = kStatesFogDensity;
    fog.start = start;
    fog.end = end;
    return fog;
}

// The fog of validation: a linear fog the device must take.
nKRGraphic4::cFogState StatesDefaultFog() {
    return StatesLinearFog(kStatesFogStart, kStatesFogEnd, {1.0f, 1.0f, 1.0f});
}

// The stencil records of the reflection pass: writes the reference where the pass draws,
// the test always passing.
struct sStatesReflectionStencil {
    nKRGraphic4::cStencilTestState enable;
    nKRGraphic4::cStencilTestFunction function;
    nKRGraphic4::cStencilOperationState operations;
};
// Only the reference differs between calls: 1 marks the pixels drawn, 0 removes the mark.
sStatesReflectionStencil StatesReflectionStencil(uint32_t reference) {
    sStatesReflectionStencil records;
    records.enable.enabled = 1;
    records.enable.writeMask = kStatesAllBits;
    records.function.function = kStatesAccept;
    records.function.mask = kStatesAllBits;
    records.function.reference = reference;
    // The test accepts everything, so onFail does not come into play. A pixel hidden by the depth
    // test takes onDepthFail and keeps its old stencil value; only visible pixels receive the
    // reference.
    records.operations.onFail = kStatesNoWrite;
    records.operations.onDepthFail = kStatesNoWrite;
    records.operations.onPass = kStatesWriteRef;
    return records;
}

// Whether the entry is drawn as the node that the view's viewer reference node designates
// (its target, the renderable a reflection is bounded by).
enum class eStatesEntryNode { kUnknown, kDesignated, kOther };

// One object can be reached through interface pointers with different addresses, so comparing
// those directly could miss a match. The identity interface gives one pointer per object to
// compare. Null in, or a failed query, gives null.
cIKRUnknown* StatesIdentityOf(cIKRUnknown* object) {
    void* identity = nullptr;
    // The query fills a void pointer with a cIKRConnectable, so it is cast back to that type
    // first; going straight to cIKRUnknown would skip any pointer adjustment between the two.
    return object && object->QueryInterface(cIKRConnectable::kIdentityIID, &identity)
               ? static_cast<cIKRUnknown*>(static_cast<cIKRConnectable*>(identity))
               : nullptr;
}

// Unknown without a viewer reference node or an entry node (nothing is set then).
eStatesEntryNode StatesEntryNode(const cKRRenderContext* context, const cKRDisplayListEntry* entry) {
    // An entry without an instance has no node and ends up as kUnknown.
    cIRenderableNode* node = entry && entry->instance ? entry->instance->node : nullptr;
    cKRAutoRef<cIViewerRefNode> viewer = SGQueryAs<cIViewerRefNode>(context ? context->viewer : nullptr);
    if (!viewer || node == nullptr) return eStatesEntryNode::kUnknown;
    cIKRUnknown* designated = StatesIdentityOf(viewer->GetTarget());
    // The null test keeps two missing identities from counting as a match. A viewer reference node
    // without a target therefore makes each entry with a node kOther, not kUnknown.
    return designated != nullptr && designated == StatesIdentityOf(node) ? eStatesEntryNode::kDesignated
                                                                        : eStatesEntryNode::kOther;
}

}  // namespace

// Each word is hashed by itself before the two are combined, low word first, so swapping the
// values swaps the inputs of HashUint64. Negative values are hashed by their bit pattern: -1 goes
// in as 0xffffffff.
uint32_t ShaderHashPair(int32_t high, int32_t low) {
    return HashUint64(HashUint32(static_cast<uint32_t>(low)), HashUint32(static_cast<uint32_t>(high)));
}

// ---- nonStandardLight ---------------------------------------------------------------------

bool cShaderControllerNonStandardLight::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                       const cKRRenderShaderContext& context,
                                                                       bool hardware, bool verbose) {
    const int32_t type = mParameters.type;
    // Tested ahead of the general type check so that this known type gets its own message.
    if (type == kEnvironmentCube) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- not implemented yet\n");
        return false;
    }
    if (type == kLinearFog) {
        nKRGraphic4::cIDeviceState* state = StatesDeviceState(capabilities);
        // Only the fog is tried on the device; a draw-state light goes straight to the index
        // check. A missing device state refuses the fog as well, and neither case logs a message.
        if (state == nullptr || !state->ValidateStateValue(StatesDefaultFog(), hardware, false)) return false;
    } else if (type != kDrawState) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- unsupported light type\n");
        return false;
    }
    // The index counts lights of this type only: with 2 fog lights, 0 and 1 are accepted. The sign
    // is tested first, so the cast sees no negative number.
    if (mParameters.index < 0 || static_cast<uint32_t>(mParameters.index) >= context.GetLightCount(uint32_t(type))) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- out of range light index\n");
        return false;
    }
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

void cShaderControllerNonStandardLight::ApplyForValidation(nKRGraphic4::cIDeviceState* state,
                                                           const cKRRenderShaderContext&) {
    // No light is at hand during validation, so the default fog takes its place. A draw-state
    // controller applies nothing here.
    if (mParameters.type == kLinearFog) state->ApplyStateValue(StatesDefaultFog());
}

void cShaderControllerNonStandardLight::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr || entry == nullptr) return;
    // The index selects among the entry's lights of the given type. Without a record the light is
    // null, the query below yields nothing and the function returns, leaving the earlier state in
    // force.
    const cKRDisplayListLight* record = ShaderEntryLight(*entry, mParameters.type, mParameters.index);
    cILight* light = record ? record->light : nullptr;
    if (mParameters.type == kLinearFog) {
        cKRAutoRef<cILinearFogLight> fog = SGQueryAs<cILinearFogLight>(light);
        if (!fog) return;
        // The values are read from the light on each draw, so changes to its fog show up without
        // validating again. The fog reference stays held while they are copied into the record.
        const sSGFogParameters* values = fog->GetFogParameters();
        context->deviceState->ApplyStateValue(StatesLinearFog(values->fogStart, values->fogEnd, values->fogColor));
    } else if (mParameters.type == kDrawState) {
        cKRAutoRef<cIDrawStateLight> drawState = SGQueryAs<cIDrawStateLight>(light);
        if (!drawState) return;
        // The light's two bytes are the cull mode and the fill mode as they are.
        const sSGDrawStateFlags* flags = drawState->GetFlags();
        // Cull and fill are separate records, so each is filled and applied by itself.
        nKRGraphic4::cCullModeState cull;
        cull.mode = flags->firstFlag;
        nKRGraphic4::cFillModeState fill;
        fill.mode = flags->secondFlag;
        context->deviceState->ApplyStateValue(cull);
        context->deviceState->ApplyStateValue(fill);
    }
}

// ---- forceDepthTestFailCondition ----------------------------------------------------------

bool cShaderControllerForceDepthTestFail::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                         const cKRRenderShaderContext& context,
                                                                         bool hardware, bool verbose) {
    // The other modes set no state at draw time and so need nothing from the device.
    if (mParameters.mode == kModeNotTargetBounded) {
        nKRGraphic4::cIDeviceState* state = StatesDeviceState(capabilities);
        nKRGraphic4::cDepthTestFunction reject;
        reject.function = kStatesReject;
        nKRGraphic4::cDepthTestFunction given;
        // For -1 this cast yields 255, which goes unused: the condition below skips the given
        // function in that case.
        given.function = static_cast<uint8_t>(mParameters.function);
        // The rejecting function is always needed, for the entries that are not designated. The
        // given one is tried only if there is one.
        const bool accepted = state != nullptr && state->ValidateStateValue(reject, hardware, false) &&
                              (mParameters.function == -1 || state->ValidateStateValue(given, hardware, false));
        if (!accepted) {
            LogControllerRefusal(verbose, __LINE__, "...failed -- unsupported depth test function state object\n");
            return false;
        }
    }
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

void cShaderControllerForceDepthTestFail::ApplyDynamicState(cKRRenderContext* context,
                                                            const cKRDisplayListEntry* entry) {
    if (mParameters.mode != kModeNotTargetBounded || context == nullptr || context->deviceState == nullptr) return;
    const eStatesEntryNode node = StatesEntryNode(context, entry);
    if (node == eStatesEntryNode::kUnknown) return;
    // Without a given function the designated node keeps the depth test already set.
    if (node == eStatesEntryNode::kDesignated && mParameters.function == -1) return;
    nKRGraphic4::cDepthTestFunction function;
    // With function 3, the designated node is tested with 3 and each other node with the rejecting
    // function, so the others leave no pixels.
    function.function = node == eStatesEntryNode::kDesignated ? static_cast<uint8_t>(mParameters.function) : kStatesReject;
    context->deviceState->ApplyStateValue(function);
}

// ---- applyStencilStateForOverlappingReflections -------------------------------------------

bool cShaderControllerReflectionStencil::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                        const cKRRenderShaderContext& context,
                                                                        bool hardware, bool verbose) {
    nKRGraphic4::cIDeviceState* state = StatesDeviceState(capabilities);
    if (state == nullptr) return false;
    // Either reference may be set during drawing, so both function records are tried. The enable
    // and operation records do not depend on the reference and are tried once.
    const sStatesReflectionStencil marked = StatesReflectionStencil(1);
    const sStatesReflectionStencil unmarked = StatesReflectionStencil(0);
    if (!state->ValidateStateValue(marked.enable, hardware, false) ||
        !state->ValidateStateValue(marked.function, hardware, false) ||
        !state->ValidateStateValue(unmarked.function, hardware, false) ||
        !state->ValidateStateValue(marked.operations, hardware, false))
        return false;
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

void cShaderControllerReflectionStencil::ApplyDynamicState(cKRRenderContext* context,
                                                           const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr) return;
    const eStatesEntryNode node = StatesEntryNode(context, entry);
    if (node == eStatesEntryNode::kUnknown) return;
    // Entries that are not designated are not skipped: they write 0 where they are visible, which
    // erases a mark of 1 left there by an earlier draw.
    const sStatesReflectionStencil records = StatesReflectionStencil(node == eStatesEntryNode::kDesignated ? 1 : 0);
    context->deviceState->ApplyStateValue(records.enable);
    context->deviceState->ApplyStateValue(records.function);
    context->deviceState->ApplyStateValue(records.operations);
}

// ---- sendNotifyString ---------------------------------------------------------------------

cShaderControllerSendNotifyString::cShaderControllerSendNotifyString()
    : cShaderControllerBase(cIShaderControllerSendNotifyString::kIID,
                            static_cast<cIShaderControllerSendNotifyString*>(this)),
      mServer(KRGetMessageServer2()) {
    // mServer is a plain pointer, so this reference is counted by hand and given back in the
    // destructor. There may be no server, in which case the controller still works but posts
    // nothing.
    if (mServer) mServer->AddRef();
}

cShaderControllerSendNotifyString::~cShaderControllerSendNotifyString() {
    if (mServer) mServer->Release();
}

void cShaderControllerSendNotifyString::SetText(const char* text) {
    // Null and an empty string both leave mText empty; the flag keeps them apart, and an empty
    // string is still posted.
    mHasText = text != nullptr;
    mText = text ? text : "";
}

uint32_t cShaderControllerSendNotifyString::HashParameters() {
    // A text could happen to hash to 0 as well, so equal hashes are not proof; HasEqualParameters
    // compares the flag and the text themselves.
    return mHasText ? HashBytes(mText.data(), static_cast<uint32_t>(mText.size()), 0) : 0;
}

bool cShaderControllerSendNotifyString::HasEqualParameters(cShaderControllerBase* other) {
    // The cast is unchecked, so the caller must pass a controller of this same class.
    const auto* that = static_cast<cShaderControllerSendNotifyString*>(other);
    return that->mHasText == mHasText && that->mText == mText;
}

void cShaderControllerSendNotifyString::ApplyDynamicState(cKRRenderContext*, const cKRDisplayListEntry*) {
    if (!mHasText || mServer == nullptr) return;
    cKRAutoRef<cIKRMessage2> message;
    // Both the result and the pointer are tested; if no message can be created, this draw's
    // notification is dropped and the next draw tries again.
    if (!mServer->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid()) || !message) return;
    message->SetType(kMessageType);
    // Each draw builds its own string and message, and both are complete before PostMessage hands
    // the message over.
    cKRAutoRef<cKRString> text(new cKRString(mText.c_str()));
    message->SetObject1(text.Get());
    mServer->PostMessage(message.Get(), false);
}
