/*
 * Supplies the behaviour that camera controllers share: interface lookup, listening for messages,
 * named parameters and a stored pose. Message types collected by AddMessageType are registered in
 * SetActive(true) and taken off again by SetActive(false) or Shutdown. Parameters arrive through
 * ApplyDefinition and are read back by name. Update computes no pose here; it just tells the
 * connections that the viewer was updated.
 */
#include "camera/cameras/NQCameraController.h"

#include "camera/cameras/NQCameraDefinition.h"
#include "camera/cameras/NQCameraMessages.h"
#include "framework/com/KRInputState.h"
#include "framework/files/KRStringHash.h"
#include "framework/text/KRMessage2.h"

#include <bit>

namespace {

// The default rotate drag: mouse button 0 without modifiers, at full scale.
constexpr int32_t kRotateButton = 0;
constexpr int32_t kNoModifiers = 0;
constexpr float kFullScale = 1.0f;

float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

void BindMouse(cIKRInputState* input, int32_t button, int32_t phase, int32_t modifiers, float scale,
               uint32_t message) {
    // The gesture key is built from the same button, phase and modifiers as the binding, so the
    // two must be changed together.
    input->AddGestureBinding({button, phase, modifiers, scale, KRGestureKey(button, phase, modifiers)}, message);
}

}  // namespace

cNQCameraController::cNQCameraController() = default;

cNQCameraController::~cNQCameraController() = default;

bool cNQCameraController::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQCameraController::kIID) return KRAnswerInterface<cINQCameraController>(this, out);
    if (iid == cIKRMessageTarget2::kIID) return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    return cObjectBase::QueryInterface(iid, out);
}

const cKREventTypeTable& cNQCameraController::GetEventTable() { return NQCameraControllerMessageTable(); }

bool cNQCameraController::Shutdown() {
    KRUnregisterMessageTypes(mMessageTypes, this);
    return true;
}

void cNQCameraController::SetView(cINQViewController* view) { mView = view; }

void cNQCameraController::SetName(const char* name) { mName.AssignCString(name ? name : ""); }

void cNQCameraController::ApplyDefinition(const cNQCameraDefinition& definition) {
    // Clearing first drops parameters that the new definition no longer has. Values are kept as
    // bit patterns, not converted: 1.0f is stored as 0x3f800000.
    mParameters.clear();
    for (const auto& [key, value] : definition.parameters) mParameters[key] = std::bit_cast<uint32_t>(value);
}

void cNQCameraController::SetActive(bool active, cIKRUnknown*) {
    if (active)
        KRRegisterMessageTypes(mMessageTypes, this);
    else
        KRUnregisterMessageTypes(mMessageTypes, this);
}

void cNQCameraController::ResetToDefaults() {
    // Assigned directly, because SetOrientation would pick the sign by comparing with the
    // orientation being discarded.
    mPosition = Vector3f{};
    mOrientation = Quaternionf{};
}

void cNQCameraController::Update(uint32_t, cIKRUnknown*) { BroadcastMessage(kNQMsgViewerUpdated, 0, nullptr); }

void cNQCameraController::SetupDefaultBindings(cIKRInputState* inputState) {
    if (!inputState) return;
    BindMouse(inputState, kRotateButton, kKRGestureBegin, kNoModifiers, kFullScale, kNQMsgStartRotMovement);
    BindMouse(inputState, kRotateButton, kKRGestureUpdate, kNoModifiers, kFullScale, kNQMsgContinueRotMovement);
}

bool cNQCameraController::HasParameter(const char* name) {
    return name && mParameters.count(KRHashString32(name, true)) != 0;
}

bool cNQCameraController::GetParameter(const char* name, uint32_t* value) {
    if (!name || !value) return false;
    auto found = mParameters.find(KRHashString32(name, true));
    if (found == mParameters.end()) return false;
    *value = found->second;
    return true;
}

void cNQCameraController::SetOrientation(const Quaternionf& orientation) {
    Quaternionf stored = orientation;
    // A quaternion and its negative describe the same rotation, so flipping changes no pose. With
    // (0, 0, 0, 1) stored, (0, 0, 0, -1) gives a dot product of -1 and is stored as (0, 0, 0, 1).
    if (Dot(orientation, mOrientation) < 0.0f) stored = {-orientation.x, -orientation.y, -orientation.z, -orientation.w};
    mOrientation = stored;
}

// Changes just the set: a type added while the controller is active is not registered until the
// next SetActive(true).
bool cNQCameraController::AddMessageType(uint32_t type) { return mMessageTypes.insert(type).second; }
