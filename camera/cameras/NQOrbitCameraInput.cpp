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
// In radians per message: at 0.003 a pixel, 100 pixels turn 0.3, and the cap is reached at 1000
// pixels.
constexpr float kOrbitInputMaxHeadingStep = 3.0f;
// The pitch blend runs from 0 to 1, so 200 pixels cross the whole range.
constexpr float kOrbitInputPitchPerPixel = 0.005f;
constexpr float kOrbitInputZoomPerPixel = 0.02f;
// Added to the distance before scaling, so that a drag still has an effect when the distance is
// close to zero.
constexpr float kOrbitInputZoomBias = 10.0f;
constexpr float kOrbitInputPanFieldScale = 30.0f;
constexpr float kOrbitInputSidewaysPan = 0.002f;
constexpr float kOrbitInputForwardPan = 0.0032f;
// Modifier masks of the bindings.
constexpr int32_t kOrbitInputNoModifier = 0;
constexpr int32_t kOrbitInputShift = 1;
constexpr int32_t kOrbitInputControl = 2;
// Masks are sums of bits, so counting from 0 to 7 covers each combination of the three lowest
// ones.
constexpr int32_t kOrbitInputModifierMasks = 8;
// The wheel: button 4, one notch (120) is one unit.
constexpr int32_t kOrbitInputWheelButton = 4;
constexpr float kOrbitInputWheelScale = 0.008333334f;

// The input actions of message server 2 that act as camera messages; the held-key ones
// are the input state's.
enum : uint32_t {
    kOrbitActionZoomIn = 0xcca298c4,
    kOrbitActionZoomOut = 0x2ca298e9,
    kOrbitActionSaveView = 0xaca2982a,
    kOrbitActionRestoreView = 0xcca29895,
    kOrbitActionSnapToView = 0x6dd2fa03,
};

// The value's floats when it is of that kind, else null.
const float* OrbitInputFloats(const cKRTypedValue* value, uint32_t kind) {
    // The kind is tested before the words are read, since the same storage can hold floats or
    // integers. A null value or another kind gives null, and the caller goes on to try the next
    // kind.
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
        // Release sends 0, for which Pan computes a zero move and aims the centre at its current
        // position, ending the glide there.
        input->BindKey(int32_t(row.key), row.modifiers, kKRKeyRelease, row.message, &released);
    }
    for (const sOrbitInputViewGroup& group : kOrbitInputViewKeys)
        for (int32_t key = kOrbitInputFirstViewKey; key <= kOrbitInputLastViewKey; ++key) {
            // The value carries the key code itself, so the three messages can share one
            // conversion from code to view: key 52 becomes view 1 and key 57 view 6.
            cKRTypedValueOf<1> code;
            code.kind = kKRTypedWord;
            code.words[0] = uint32_t(key);
            input->BindKey(key, group.modifiers, kKRKeyPressOrRepeat, group.message, &code);
        }
    // The wheel is bound once for each modifier mask, so that it zooms the same way whichever of
    // those modifiers are held.
    for (int32_t mask = 0; mask < kOrbitInputModifierMasks; ++mask) {
        OrbitInputBindWheel(input, kKRGestureBegin, mask, kNQMsgStartZoomMovement);
        OrbitInputBindWheel(input, kKRGestureUpdate, mask, kNQMsgContinueZoomMovement);
    }
}

bool cNQOrbitCameraController::HandleQuery(uint32_t messageId, uintptr_t word, void* data) {
    // The data pointer must be null or point to a typed value, because its kind is read even for
    // messages that turn out not to be the camera's. What is not handled here goes on to the base
    // class.
    if (HandleCameraMessage(messageId, static_cast<const cKRTypedValue*>(data))) return true;
    return cNQCameraController::HandleQuery(messageId, word, data);
}

void cNQOrbitCameraController::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    if (HandleCameraMessage(messageId, static_cast<const cKRTypedValue*>(data))) return;
    cNQCameraController::HandleMessage(messageId, word, data, source);
}

// Works in two stages: messages that need no value are answered by number alone, then the value's
// kind selects the group of messages it may belong to. A known message with the wrong kind of
// value, such as a move carrying a word instead of three floats, returns false like an unknown
// one, so the callers pass it to the base.
bool cNQOrbitCameraController::HandleCameraMessage(uint32_t messageId, const cKRTypedValue* value) {
    switch (messageId) {
    case kNQMsgZoomIn: mOrbit.ZoomIn(); return true;
    case kNQMsgZoomOut: SetZoomIndex(mOrbit.ZoomIndex() - 1); return true;
    case kNQMsgZoomInMax: SetZoomIndex(mOrbit.ZoomLevelCount() - 1); return true;
    case kNQMsgZoomOutMax: SetZoomIndex(0); return true;
    // The index may run past either end of the heading table here; Update wraps it before the
    // selected heading is read.
    case kNQMsgRotateLeft: SetHeadingIndex(mOrbit.HeadingIndex() + 1); return true;
    case kNQMsgRotateRight: SetHeadingIndex(mOrbit.HeadingIndex() - 1); return true;
    default: break;
    }
    if (const float* v = OrbitInputFloats(value, kKRTypedFloat3)) {
        const Vector3f point{v[0], v[1], v[2]};
        switch (messageId) {
        case kNQMsgMoveTo:
            // Tracking has to end before the centre is aimed by hand, or the next Update could
            // replace this target with one from the tracked node.
            SetTrackingEnabled(false);
            SetCentreTarget(point);
            return true;
        case kNQMsgMoveToImmediateAndStopMotion:
            SetTrackingEnabled(false);
            mMotion.MoveCentreNow(point);
            // Snapping after the centre has moved also finishes the other glides, such as zoom and
            // heading.
            SnapAll();
            return true;
        case kNQMsgMoveToRelative: MoveToRelative(v[0], v[1]); return true;
        default: return false;
        }
    }
    if (const float* v = OrbitInputFloats(value, kKRTypedFloat4)) {
        if (messageId != kNQMsgOrientRelative) return false;
        mOrbit.SetOrientationOffset({v[0], v[1], v[2], v[3]});
        return true;
    }
    if (const float* v = OrbitInputFloats(value, kKRTypedFloat1)) {
        switch (messageId) {
        case kNQMsgStartHeadingRelative: StartHeadingRelative(v[0]); return true;
        case kNQMsgContHeadingRelative: mOrbit.SetHeadingOffset(v[0]); return true;
        case kNQMsgAxis1: Pan(v[0], kOrbitInputSidewaysPan, false); return true;
        case kNQMsgAxis2: Pan(v[0], kOrbitInputForwardPan, true); return true;
        default: return false;
        }
    }
    if (const int32_t* p = OrbitInputInts(value, kKRTypedScreenPoint)) {
        switch (messageId) {
        case kNQMsgStartZoomMovement: mInput.StartZoomDrag(p[1]); return true;
        case kNQMsgContinueZoomMovement: ContinueZoomMovement(p[1], mInput.GetZoomDragScale()); return true;
        // Unlike the zoom messages, which hand over a screen row, this one uses the pair directly
        // as the amounts to turn and tilt.
        case kNQMsgContinueRotMovement: ContinueRotMovement(float(p[0]), float(p[1])); return true;
        default: return false;
        }
    }
    if (const int32_t* w = OrbitInputInts(value, kKRTypedWord)) {
        // Widened to 64 bits so that subtracting from a very low word cannot overflow. Results
        // outside the saved views become -1, the index that stands for no view.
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
    // The old offset is folded into the heading before the new one replaces it; in the other order
    // the turn made by the previous relative drag would be lost.
    mMotion.FoldHeadingOffset(mOrbit.HeadingOffset());
    mOrbit.SetHeadingOffset(offset);
}

cIViewerRefNodeStandard* cNQOrbitCameraController::ViewerOfView() {
    cINQViewController* view = GetView();
    cKRAutoRef<cIViewerRefNodeStandard> viewer = SGQueryAs<cIViewerRefNodeStandard>(view ? view->GetViewer() : nullptr);
    // The view controller keeps the viewer: no reference is needed past this call.
    return viewer.Get();
}

// Moves the centre along the ground by an amount that grows with distance and field of view, so
// that a pan looks alike at different zooms. With field of view 30, distance 10, repeat 1, value 1
// and the sideways factor, s is sqrt(900) * 10 * 0.002 = 0.6. The camera stands at its heading's
// side of the centre, so forward is the negative heading direction: at heading 0, minus x.
void cNQOrbitCameraController::Pan(float value, float factor, bool forward) {
    SetTrackingEnabled(false);
    const float repeat = mInput.RepeatAxis(value);
    cIViewerRefNodeStandard* viewer = ViewerOfView();
    const cViewerRecord* record = viewer ? viewer->GetViewerRecord(0) : nullptr;
    // The viewer's own record is preferred; without a viewer or record the gliding field of view
    // serves instead.
    const float fov = record ? record->fov : mMotion.Level(cNQOrbitCameraMotion::kFieldOfView).current;
    const float distance = mMotion.Level(cNQOrbitCameraMotion::kZoomDistance).current;
    const float s = std::sqrt(fov * kOrbitInputPanFieldScale) * distance * repeat * value * factor;
    const float h = mMotion.Heading().current;
    const Vector3f move = forward ? Vector3f{-s * std::cos(h), -s * std::sin(h), 0.0f}
                                  : Vector3f{s * std::sin(h), -s * std::cos(h), 0.0f};
    // Built on the current centre, not the target, so repeated presses keep the target one step
    // ahead instead of piling up a long glide.
    SetCentreTarget(mMotion.Centre().current + move);
}

// Turns a screen offset into a ground move: the centre is projected to the screen, then that point
// and the shifted one are projected back at the same depth, and their difference is the world
// distance covered. The result is left as a pending move, which Update applies right after the
// keyboard step.
void cNQOrbitCameraController::MoveToRelative(float x, float y) {
    SetTrackingEnabled(false);
    cIViewerRefNodeStandard* viewer = ViewerOfView();
    Vector3f screen, from, to;
    // Without a viewer to measure the screen with, the pan stops instead of repeating.
    mMotion.ClearPendingMove();
    if (!viewer || !viewer->WorldToTarget(&screen, mMotion.Centre().current, 0) || !viewer->TargetToWorld(&from, screen, 0) ||
        !viewer->TargetToWorld(&to, screen + Vector3f{x, y, 0.0f}, 0))
        return;
    cKRRigidTransform world;
    viewer->GetWorldRigidTransform(&world);
    Vector3f c = to - from;
    // Brought into the viewer's axes, x is the sideways part and z the part that becomes motion
    // away from the camera. At angle 0, x = 1 and z = 2 give the move (-2, 1, 0); height never
    // changes.
    world.InverseRotateVector(c);
    const float angle = mMotion.Heading().current + mOrbit.HeadingOffset();
    const float cosA = std::cos(angle), sinA = std::sin(angle);
    const Vector3f move{-(c.z * cosA + c.x * sinA), c.x * cosA - c.z * sinA, 0.0f};
    // A projection that breaks down can yield infinities or NaN, which would spread into the
    // centre and from there into each later pose. Such a move is dropped, and the pending move
    // stays cleared.
    if (std::isfinite(move.x) && std::isfinite(move.y)) mMotion.SetPendingMove(move);
}

void cNQOrbitCameraController::ContinueZoomMovement(int32_t y, float scale) {
    const float dy = mInput.TakeZoomDrag(y);
    const float d = DesiredDistance();
    // The step is proportional to the biased distance: at 40, a dy of 5 with scale 1 takes off 5 *
    // 50 * 0.02 = 5 and leaves 35 before clamping. Working from the desired distance lets quick
    // steps add up while the camera is still gliding, and the free zoom then replaces the level's
    // distance.
    mOrbit.FreeZoomAt(ClampDistance(d - dy * scale * (d + kOrbitInputZoomBias) * kOrbitInputZoomPerPixel));
}

// Keeps only the stronger axis of a drag, so that a mostly level drag does not also tilt: (6, -2)
// has ratio 3 and only turns, while an exact diagonal does both. The ratio is formed only when
// both parts are nonzero, which rules out dividing by zero.
void cNQOrbitCameraController::ContinueRotMovement(float dx, float dy) {
    bool turn = dx != 0.0f, tilt = dy != 0.0f;
    if (turn && tilt) {
        const float r = std::fabs(dx / dy);
        if (r > 1.0f) tilt = false;
        if (r < 1.0f) turn = false;
    }
    if (turn) {
        const float a = std::clamp(dx * kOrbitInputHeadingPerPixel, -kOrbitInputMaxHeadingStep, kOrbitInputMaxHeadingStep);
        const float heading = mMotion.Heading().current - a;
        mMotion.AimHeading(NQWrapAngle(heading));
        // Frees the heading from its table; otherwise Update would aim it back at the selected
        // entry in the same frame or the next.
        mOrbit.FreeHeadingAt(heading);
    }
    if (tilt) {
        const float blend = mMotion.Level(cNQOrbitCameraMotion::kPitchBlend).current;
        // The clamp keeps the blend between its two pitch limits: from 0.05, a dy of 20 would give
        // -0.05 and stops at 0.
        mMotion.Aim(cNQOrbitCameraMotion::kPitchBlend, std::clamp(blend - dy * kOrbitInputPitchPerPixel, 0.0f, 1.0f));
    }
}

bool cNQOrbitCameraController::DoMessage(cIKRMessage2* message) {
    if (message) HandleInputAction(message->GetType(), message->GetData1());
    return true;
}

bool cNQOrbitCameraController::HandleInputAction(uint32_t type, uint32_t data) {
    // The view actions carry the view's key code, as the saved-view keys do.
    cKRTypedValueOf<1> viewKey;
    viewKey.kind = kKRTypedWord;
    // A word of 0 becomes code 52, which HandleCameraMessage turns into view 1, so actions and
    // keys share the same range check.
    viewKey.words[0] = data + kOrbitInputActionKeyBase;
    switch (type) {
    case kOrbitActionZoomIn: return HandleCameraMessage(kNQMsgZoomIn, nullptr);
    case kOrbitActionZoomOut: return HandleCameraMessage(kNQMsgZoomOut, nullptr);
    case kOrbitActionSaveView: return HandleCameraMessage(kNQMsgSavePosition, &viewKey);
    case kOrbitActionRestoreView: return HandleCameraMessage(kNQMsgRestorePosition, &viewKey);
    case kOrbitActionSnapToView: return HandleCameraMessage(kNQMsgRestorePositionWithoutInterpolation, &viewKey);
    default: break;
    }
    // Other actions are the held keys' (or no concern of the camera's): handled either way.
    mInput.DriveAction(type, data);
    return true;
}

bool cNQOrbitCameraController::DoMessage(cKRMessage* record) {
    if (!record) return true;
    // Only the flag changes here; Update clears the velocities and the pending move on each frame
    // while it is set.
    if (record->type == kMsgFreezeKeyboard) mInput.SetFrozen(true);
    if (record->type == kMsgThawKeyboard) mInput.SetFrozen(false);
    return true;
}
