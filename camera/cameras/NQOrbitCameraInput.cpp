// The orbit camera's input: camera messages, the input actions of message server 2 with
// the keyboard velocities, the keyboard freeze of message server 1, the drags, pans and
// the default key and wheel bindings.
#include "camera/cameras/NQAngles.h"
#include "camera/cameras/NQCameraMessages.h"
#include "camera/cameras/NQOrbitCameraController.h"
#include "console/INQGameComponents.h"
#include "framework/com/KRInputState.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageQueue.h"
#include "math/KRRigidTransform.h"
#include "platform/VirtualKeys.h"
#include "scenegraph/nodes/IViewerRefNodeStandard.h"
#include "scenegraph/resources/ViewerRecord.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <algorithm>
#include <cmath>

namespace {

// Saved-view keys "4" to "9" carry their key codes; view = code - 51.
constexpr int32_t kOrbitInputViewKeyBase = 51;
constexpr int32_t kOrbitInputFirstViewKey = 52;
constexpr int32_t kOrbitInputLastViewKey = 57;
// The input actions add 52 to their view word (the key code of "4" for view 1).
constexpr uint32_t kOrbitInputActionKeyBase = 52;
constexpr float kOrbitInputHeadingPerPixel = 0.003f;
constexpr float kOrbitInputMaxHeadingStep = 3.0f;
constexpr float kOrbitInputPitchPerPixel = 0.005f;
constexpr float kOrbitInputZoomPerPixel = 0.02f;
constexpr float kOrbitInputZoomBias = 10.0f;
constexpr float kOrbitInputPanFieldScale = 30.0f;
constexpr float kOrbitInputSidewaysPan = 0.002f;
constexpr float kOrbitInputForwardPan = 0.0032f;
// Modifier masks of the bindings.
constexpr int32_t kOrbitInputNoModifier = 0;
constexpr int32_t kOrbitInputShift = 1;
constexpr int32_t kOrbitInputControl = 2;
constexpr int32_t kOrbitInputModifierMasks = 8;
// The wheel: button 4, one notch (120) is one unit.
constexpr int32_t kOrbitInputWheelButton = 4;
constexpr float kOrbitInputWheelScale = 0.008333334f;

// The input actions of message server 2.
enum : uint32_t {
    kOrbitActionZoomIn = 0xcca298c4,
    kOrbitActionZoomOut = 0x2ca298e9,
    kOrbitActionSaveView = 0xaca2982a,
    kOrbitActionRestoreView = 0xcca29895,
    kOrbitActionSnapToView = 0x6dd2fa03,
    kOrbitActionZoomInHeld = 0x6d41f7ab,
    kOrbitActionZoomOutHeld = 0xad41f8d8,
    kOrbitActionZoomStop1 = 0xed40965a,
    kOrbitActionZoomStop2 = 0xed409660,
    kOrbitActionTurnLeftHeld = 0x4ca2991e,
    kOrbitActionTurnRightHeld = 0x0ca29915,
    kOrbitActionTurnStop1 = 0x0ca29916,
    kOrbitActionTurnStop2 = 0x4ca2991f,
    kOrbitActionPanXPlus = 0x8ca29985,
    kOrbitActionPanXMinus = 0x4ca2994f,
    kOrbitActionPanXStop1 = 0x8ca29986,
    kOrbitActionPanXStop2 = 0x4ca29940,
    kOrbitActionPanYPlus = 0x2ca299bd,
    kOrbitActionPanYMinus = 0xaca299bb,
    kOrbitActionPanYStop1 = 0x2ca299be,
    kOrbitActionPanYStop2 = 0xaca299bc,
};

// The value's floats when it is of that kind, else null.
const float* OrbitInputFloats(const cKRTypedValue* value, uint32_t kind) {
    return value && value->kind == kind ? reinterpret_cast<const float*>(value->Words()) : nullptr;
}

const int32_t* OrbitInputInts(const cKRTypedValue* value, uint32_t kind) {
    return value && value->kind == kind ? reinterpret_cast<const int32_t*>(value->Words()) : nullptr;
}

struct sOrbitInputKeyRow {
    uint32_t key;
    int32_t modifiers;
    uint32_t message;
};

// Keys that fire on every key-down, without a value.
constexpr sOrbitInputKeyRow kOrbitInputStepKeys[] = {
    {platform::VK_OEM_PLUS, kOrbitInputNoModifier, kNQMsgZoomIn},   {platform::VK_OEM_PLUS, kOrbitInputShift, kNQMsgZoomIn},
    {platform::VK_OEM_MINUS, kOrbitInputNoModifier, kNQMsgZoomOut}, {platform::VK_OEM_MINUS, kOrbitInputShift, kNQMsgZoomOut},
    {platform::VK_ADD, kOrbitInputNoModifier, kNQMsgZoomIn},        {platform::VK_SUBTRACT, kOrbitInputNoModifier, kNQMsgZoomOut},
    {platform::VK_OEM_COMMA, kOrbitInputNoModifier, kNQMsgRotateLeft}, {platform::VK_OEM_PERIOD, kOrbitInputNoModifier, kNQMsgRotateRight},
};

struct sOrbitInputAxisRow {
    uint32_t key;
    int32_t modifiers;
    uint32_t message;
    float value;
};

// Arrow keys: the value on first press and repeat, 0 on release.
constexpr sOrbitInputAxisRow kOrbitInputAxisKeys[] = {
    {platform::VK_LEFT, kOrbitInputNoModifier, kNQMsgAxis1, 1.0f},   {platform::VK_LEFT, kOrbitInputShift, kNQMsgAxis1, 2.0f},
    {platform::VK_RIGHT, kOrbitInputNoModifier, kNQMsgAxis1, -1.0f}, {platform::VK_RIGHT, kOrbitInputShift, kNQMsgAxis1, -2.0f},
    {platform::VK_UP, kOrbitInputNoModifier, kNQMsgAxis2, 1.0f},     {platform::VK_UP, kOrbitInputShift, kNQMsgAxis2, 2.0f},
    {platform::VK_DOWN, kOrbitInputNoModifier, kNQMsgAxis2, -1.0f},  {platform::VK_DOWN, kOrbitInputShift, kNQMsgAxis2, -2.0f},
};

struct sOrbitInputViewGroup {
    int32_t modifiers;
    uint32_t message;
};

constexpr sOrbitInputViewGroup kOrbitInputViewKeys[] = {
    {kOrbitInputControl, kNQMsgSavePosition},
    {kOrbitInputNoModifier, kNQMsgRestorePosition},
    {kOrbitInputShift, kNQMsgRestorePositionWithoutInterpolation},
};

void OrbitInputBindWheel(cIKRInputState* input, int32_t phase, int32_t modifiers, uint32_t message) {
    input->AddGestureBinding({kOrbitInputWheelButton, phase, modifiers, kOrbitInputWheelScale,
                              KRGestureKey(kOrbitInputWheelButton, phase, modifiers)},
                             message);
}

}  // namespace

void cNQOrbitCameraController::SetupDefaultBindings(cIKRInputState* input) {
    if (!input) return;
    for (const sOrbitInputKeyRow& row : kOrbitInputStepKeys)
        input->BindKey(int32_t(row.key), row.modifiers, kKRKeyPressOrRepeat, row.message, nullptr);
    for (const sOrbitInputAxisRow& row : kOrbitInputAxisKeys) {
        const cKRTypedFloat1 pressed(row.value), released(0.0f);
        input->BindKey(int32_t(row.key), row.modifiers, kKRKeyFirstPress, row.message, &pressed);
        input->BindKey(int32_t(row.key), row.modifiers, kKRKeyPressOrRepeat, row.message, &pressed);
        input->BindKey(int32_t(row.key), row.modifiers, kKRKeyRelease, row.message, &released);
    }
    for (const sOrbitInputViewGroup& group : kOrbitInputViewKeys)
        for (int32_t key = kOrbitInputFirstViewKey; key <= kOrbitInputLastViewKey; ++key) {
            cKRTypedValueOf<1> code;
            code.kind = kKRTypedWord;
            code.words[0] = uint32_t(key);
            input->BindKey(key, group.modifiers, kKRKeyPressOrRepeat, group.message, &code);
        }
    for (int32_t mask = 0; mask < kOrbitInputModifierMasks; ++mask) {
        OrbitInputBindWheel(input, kKRGestureBegin, mask, kNQMsgStartZoomMovement);
        OrbitInputBindWheel(input, kKRGestureUpdate, mask, kNQMsgContinueZoomMovement);
    }
}

bool cNQOrbitCameraController::HandleQuery(uint32_t messageId, uintptr_t word, void* data) {
    if (HandleCameraMessage(messageId, static_cast<const cKRTypedValue*>(data))) return true;
    return cNQCameraController::HandleQuery(messageId, word, data);
}

void cNQOrbitCameraController::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    if (HandleCameraMessage(messageId, static_cast<const cKRTypedValue*>(data))) return;
    cNQCameraController::HandleMessage(messageId, word, data, source);
}

bool cNQOrbitCameraController::HandleCameraMessage(uint32_t messageId, const cKRTypedValue* value) {
    switch (messageId) {
    case kNQMsgZoomIn:
        if (mZoomIsFree)
            mZoomIsFree = false;
        else
            SetZoomIndex(mZoomIndex + 1);
        return true;
    case kNQMsgZoomOut: SetZoomIndex(mZoomIndex - 1); return true;
    case kNQMsgZoomInMax: SetZoomIndex(int32_t(mZoomDistances.size()) - 1); return true;
    case kNQMsgZoomOutMax: SetZoomIndex(0); return true;
    case kNQMsgRotateLeft: SetHeadingIndex(mHeadingIndex + 1); return true;
    case kNQMsgRotateRight: SetHeadingIndex(mHeadingIndex - 1); return true;
    default: break;
    }
    if (const float* v = OrbitInputFloats(value, kKRTypedFloat3)) {
        const Vector3f point{v[0], v[1], v[2]};
        switch (messageId) {
        case kNQMsgMoveTo:
            SetTrackingEnabled(false);
            SetCentreTarget(point);
            return true;
        case kNQMsgMoveToImmediateAndStopMotion:
            SetTrackingEnabled(false);
            mCentre.current = point;
            SetCentreTarget(point);
            SnapAll();
            return true;
        case kNQMsgMoveToRelative: MoveToRelative(v[0], v[1]); return true;
        default: return false;
        }
    }
    if (const float* v = OrbitInputFloats(value, kKRTypedFloat4)) {
        if (messageId != kNQMsgOrientRelative) return false;
        mOrientationOffset = {v[0], v[1], v[2], v[3]};
        return true;
    }
    if (const float* v = OrbitInputFloats(value, kKRTypedFloat1)) {
        switch (messageId) {
        case kNQMsgStartHeadingRelative: StartHeadingRelative(v[0]); return true;
        case kNQMsgContHeadingRelative: mHeadingOffset = v[0]; return true;
        case kNQMsgAxis1: Pan(v[0], kOrbitInputSidewaysPan, false); return true;
        case kNQMsgAxis2: Pan(v[0], kOrbitInputForwardPan, true); return true;
        default: return false;
        }
    }
    if (const int32_t* p = OrbitInputInts(value, kKRTypedScreenPoint)) {
        switch (messageId) {
        case kNQMsgStartZoomMovement: mLastZoomDragY = p[1]; return true;
        case kNQMsgContinueZoomMovement: ContinueZoomMovement(p[1]); return true;
        case kNQMsgContinueRotMovement: ContinueRotMovement(float(p[0]), float(p[1])); return true;
        default: return false;
        }
    }
    if (const int32_t* w = OrbitInputInts(value, kKRTypedWord)) {
        const int64_t view = int64_t(w[0]) - kOrbitInputViewKeyBase;
        const int32_t index = view < 0 || view >= int64_t(kNQOrbitSavedViewCount) ? -1 : int32_t(view);
        switch (messageId) {
        case kNQMsgSavePosition: SaveView(index); return true;
        case kNQMsgRestorePosition: RestoreView(index); return true;
        case kNQMsgRestorePositionWithoutInterpolation:
            RestoreView(index);
            SnapAll();
            return true;
        default: return false;
        }
    }
    return false;
}

void cNQOrbitCameraController::StartHeadingRelative(float offset) {
    mHeading.SetTarget(NQWrapAngle(mHeading.target + mHeadingOffset));
    mHeading.current += mHeadingOffset;
    mHeadingOffset = offset;
}

cIViewerRefNodeStandard* cNQOrbitCameraController::ViewerOfView() {
    cINQViewController* view = GetView();
    cKRAutoRef<cIViewerRefNodeStandard> viewer = SGQueryAs<cIViewerRefNodeStandard>(view ? view->GetViewer() : nullptr);
    // The view controller keeps the viewer: no reference is needed past this call.
    return viewer.Get();
}

void cNQOrbitCameraController::Pan(float value, float factor, bool forward) {
    SetTrackingEnabled(false);
    mAxisRepeat = value == 0.0f ? 1.0f : mAxisRepeat + 1.0f;
    cIViewerRefNodeStandard* viewer = ViewerOfView();
    const cViewerRecord* record = viewer ? viewer->GetViewerRecord(0) : nullptr;
    const float fov = record ? record->fov : mFieldOfView.current;
    const float s = std::sqrt(fov * kOrbitInputPanFieldScale) * mZoomDistance.current * mAxisRepeat * value * factor;
    const float h = mHeading.current;
    const Vector3f move = forward ? Vector3f{-s * std::cos(h), -s * std::sin(h), 0.0f}
                                  : Vector3f{s * std::sin(h), -s * std::cos(h), 0.0f};
    SetCentreTarget(mCentre.current + move);
}

void cNQOrbitCameraController::MoveToRelative(float x, float y) {
    SetTrackingEnabled(false);
    cIViewerRefNodeStandard* viewer = ViewerOfView();
    Vector3f screen, from, to;
    // Without a viewer to measure the screen with, the pan stops instead of repeating.
    mPendingMove = Vector3f{};
    if (!viewer || !viewer->WorldToTarget(&screen, mCentre.current, 0) || !viewer->TargetToWorld(&from, screen, 0) ||
        !viewer->TargetToWorld(&to, screen + Vector3f{x, y, 0.0f}, 0))
        return;
    cKRRigidTransform world;
    viewer->GetWorldRigidTransform(&world);
    Vector3f c = to - from;
    world.InverseRotateVector(c);
    const float angle = mHeading.current + mHeadingOffset;
    const float cosA = std::cos(angle), sinA = std::sin(angle);
    const Vector3f move{-(c.z * cosA + c.x * sinA), c.x * cosA - c.z * sinA, 0.0f};
    if (std::isfinite(move.x) && std::isfinite(move.y)) mPendingMove = move;
}

void cNQOrbitCameraController::ContinueZoomMovement(int32_t y) {
    const float dy = float(int64_t(y) - int64_t(mLastZoomDragY));
    mLastZoomDragY = y;
    const float d = DesiredDistance();
    const float distance = ClampDistance(d - dy * mZoomDragScale * (d + kOrbitInputZoomBias) * kOrbitInputZoomPerPixel);
    mFreeZoomDistance = distance;
    SetZoomIndex(LevelAtOrInside(distance));
    mZoomIsFree = true;
}

void cNQOrbitCameraController::ContinueRotMovement(float dx, float dy) {
    bool turn = dx != 0.0f, tilt = dy != 0.0f;
    if (turn && tilt) {
        const float r = std::fabs(dx / dy);
        if (r > 1.0f) tilt = false;
        if (r < 1.0f) turn = false;
    }
    if (turn) {
        const float a = std::clamp(dx * kOrbitInputHeadingPerPixel, -kOrbitInputMaxHeadingStep, kOrbitInputMaxHeadingStep);
        const float heading = mHeading.current - a;
        mHeading.SetTarget(NQWrapAngle(heading));
        int32_t index = 0;
        while (size_t(index) < mHeadings.size() && !(heading <= mHeadings[size_t(index)])) ++index;
        SetHeadingIndex(index);
        mHeadingIsFree = true;
    }
    if (tilt) mPitchBlend.SetTarget(std::clamp(mPitchBlend.current - dy * kOrbitInputPitchPerPixel, 0.0f, 1.0f));
}

bool cNQOrbitCameraController::DoMessage(cIKRMessage2* message) {
    if (message) HandleInputAction(message->GetType(), message->GetData1());
    return true;
}

bool cNQOrbitCameraController::HandleInputAction(uint32_t type, uint32_t data) {
    // The view actions carry the view's key code, as the saved-view keys do.
    cKRTypedValueOf<1> viewKey;
    viewKey.kind = kKRTypedWord;
    viewKey.words[0] = data + kOrbitInputActionKeyBase;
    const float pan = mKeyboardTranslationSpeed * float(data);
    switch (type) {
    case kOrbitActionZoomIn: return HandleCameraMessage(kNQMsgZoomIn, nullptr);
    case kOrbitActionZoomOut: return HandleCameraMessage(kNQMsgZoomOut, nullptr);
    case kOrbitActionSaveView: return HandleCameraMessage(kNQMsgSavePosition, &viewKey);
    case kOrbitActionRestoreView: return HandleCameraMessage(kNQMsgRestorePosition, &viewKey);
    case kOrbitActionSnapToView: return HandleCameraMessage(kNQMsgRestorePositionWithoutInterpolation, &viewKey);
    case kOrbitActionZoomInHeld: mKeyboardZoom.SetTarget(mKeyboardZoomSpeed); return true;
    case kOrbitActionZoomOutHeld: mKeyboardZoom.SetTarget(-mKeyboardZoomSpeed); return true;
    case kOrbitActionZoomStop1:
    case kOrbitActionZoomStop2: mKeyboardZoom.SetTarget(0.0f); return true;
    case kOrbitActionTurnLeftHeld: mKeyboardRotation.SetTarget(mKeyboardRotationSpeed); return true;
    case kOrbitActionTurnRightHeld: mKeyboardRotation.SetTarget(-mKeyboardRotationSpeed); return true;
    case kOrbitActionTurnStop1:
    case kOrbitActionTurnStop2: mKeyboardRotation.SetTarget(0.0f); return true;
    default: break;
    }
    Vector3f target = mKeyboardTranslation.target;
    switch (type) {
    case kOrbitActionPanXPlus: target.x = pan; break;
    case kOrbitActionPanXMinus: target.x = -pan; break;
    case kOrbitActionPanXStop1:
    case kOrbitActionPanXStop2: target.x = 0.0f; break;
    case kOrbitActionPanYPlus: target.y = pan; break;
    case kOrbitActionPanYMinus: target.y = -pan; break;
    case kOrbitActionPanYStop1:
    case kOrbitActionPanYStop2: target.y = 0.0f; break;
    default: return true;
    }
    mKeyboardTranslation.SetTarget(target);
    return true;
}

bool cNQOrbitCameraController::DoMessage(cKRMessage* record) {
    if (!record) return true;
    if (record->type == kMsgFreezeKeyboard) mKeyboardFrozen = true;
    if (record->type == kMsgThawKeyboard) mKeyboardFrozen = false;
    return true;
}
