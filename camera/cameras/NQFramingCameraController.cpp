/*
 * Keeps a camera pose as centre, heading, tilt and offset, and turns it into a position and
 * orientation for the viewer on each update. Mouse gestures are bound to drag messages, which
 * arrive as queries or as messages and end in the same handler. A drag's start message must come
 * before its continuations, because it stores the pose and pixel they are measured from. The
 * handlers change only the stored values; the viewer sees them at the next Update. Zoom drags go
 * through virtual methods so that a subclass can replace them.
 */
#include "camera/cameras/NQFramingCameraController.h"

#include "camera/cameras/NQCameraDefinition.h"
#include "camera/cameras/NQCameraMessages.h"
#include "framework/com/KRInputState.h"
#include "math/KRBoundingBox.h"
#include "scenegraph/nodes/IViewerRefNodeStandard.h"
#include "scenegraph/walks/SGFrameBounds.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFramingPi = 3.14159265f;
constexpr float kFramingDegreesToRadians = 0.017453292f;
// Shorter directions have no usable way to look along.
constexpr float kFramingMinimumDirection = 1e-8f;
// The pose FrameNode turns to, in degrees: computed as the angle over π times π over 180,
// which is how the half-turn values have always been formed.
constexpr float kFramingFrameTiltDegrees = 35.0f;
constexpr float kFramingFrameHeadingDegrees = 205.0f;

// The mouse bindings: button, phase, modifiers, scale and message.
struct sFramingMouseRow {
    int32_t button;
    int32_t phase;
    int32_t modifiers;
    float scale;
    uint32_t message;
};
// Button 0 alone turns, with shift zooms, with control moves; button 2 moves; the wheel
// (button 4) zooms, twice as fast with alt.
constexpr sFramingMouseRow kFramingMouseBindings[] = {
    {0, kKRGestureBegin, 0, 1.0f, kNQMsgStartRotMovement},
    {0, kKRGestureUpdate, 0, 1.0f, kNQMsgContinueRotMovement},
    {0, kKRGestureBegin, 1, 1.0f, kNQMsgStartZoomMovement},
    {0, kKRGestureUpdate, 1, 1.0f, kNQMsgContinueZoomMovement},
    {0, kKRGestureBegin, 2, 1.0f, kNQMsgStartTransMovement},
    {0, kKRGestureUpdate, 2, 1.0f, kNQMsgContinueTransMovement},
    {2, kKRGestureBegin, 0, 1.0f, kNQMsgStartTransMovement},
    {2, kKRGestureUpdate, 0, 1.0f, kNQMsgContinueTransMovement},
    {4, kKRGestureBegin, 0, -0.5f, kNQMsgStartZoomMovement},
    {4, kKRGestureUpdate, 0, -0.5f, kNQMsgContinueZoomMovement},
    {4, kKRGestureBegin, 4, -1.0f, kNQMsgStartZoomMovement},
    {4, kKRGestureUpdate, 4, -1.0f, kNQMsgContinueZoomMovement},
};

// Checks the kind before the downcast; a missing value or one of another kind gives null, which
// the handler treats as not its message.
const sKRScreenPoint* FramingScreenPoint(const cKRTypedValue* value) {
    return value && value->kind == kKRTypedScreenPoint ? static_cast<const sKRScreenPoint*>(value) : nullptr;
}

// A rotation about a unit axis by angle radians.
Quaternionf FramingAxisRotation(const Vector3f& axis, float angle) {
    // Quaternions take half the angle: a turn by pi about z gives (0, 0, 1, 0). An axis that is
    // not of unit length would give a quaternion that is not a pure rotation.
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

}  // namespace

cIKRUnknown* cNQFramingCameraController::Create() {
    return static_cast<cINQCameraController*>(new cNQFramingCameraController);
}

cNQFramingCameraController::cNQFramingCameraController() { mCentre.SetSmoothing(kCentreSteps, kCentreMinChange); }

const cKREventTypeTable& cNQFramingCameraController::GetEventTable() { return NQFramingCameraMessageTable(); }

void cNQFramingCameraController::ApplyDefinition(const cNQCameraDefinition& definition) {
    cNQCameraController::ApplyDefinition(definition);
    if (!definition.nearClips.empty()) mNearClip = definition.nearClips.front();
    if (!definition.farClips.empty()) mFarClip = definition.farClips.front();
}

// The reset pose is 1.275 half-turns (229.5 degrees) of heading and 0.145 (26.1 degrees) of tilt.
// The stored drag start is not touched, so a continuation that follows still measures from the
// pose before the reset.
void cNQFramingCameraController::ResetToDefaults() {
    mHeading = kResetHeading;
    mTilt = kResetTilt;
    mCentre.SetSmoothing(kCentreSteps, kCentreMinChange);
}

void cNQFramingCameraController::SetCentre(const Vector3f& centre) {
    // With current and target equal, the follower has no distance left to smooth over.
    mCentre.current = mCentre.target = centre;
    mCentre.initialised = true;
}

void cNQFramingCameraController::LookAlong(const Vector3f& direction, const Vector3f& offset) {
    const float length = Vector3fLength(direction);
    const Vector3f n = length > kFramingMinimumDirection ? direction * (-1.0f / length) : Vector3f{0.0f, 1.0f, 0.0f};
    // Rounding can push n.z slightly past 1, where asin returns NaN, hence the clamp. Dividing by
    // pi gives half-turns, so the tilt stays within 0.5 either way, the same range the drags keep
    // to. A direction straight up gives n.z = -1 and a tilt of 0.5.
    mTilt = std::asin(std::clamp(n.z, -1.0f, 1.0f)) * (-1.0f / kFramingPi);
    mHeading = std::atan2(-n.x, n.y) * (-1.0f / kFramingPi);
    mOffset = {offset.x, length + offset.y, offset.z};
    // Moves the drag start to the new pose, so a drag still under way goes on from here instead of
    // jumping back to the old view.
    mDragStartHeading = mHeading;
    mDragStartTilt = mTilt;
    mDragStartOffset = mOffset;
}

// Climbs from the node to the root of its tree and measures everything below that, in the root's
// own frame. Which node of a scene is passed therefore makes no difference to the result.
void cNQFramingCameraController::FrameNode(cIKRUnknown* component) {
    cKRAutoRef<cICompositionTreeNode> node = SGQueryAs<cICompositionTreeNode>(component);
    if (!node) return;
    cICompositionTreeNode* top = node.Get();
    while (top->GetParent()) top = top->GetParent();
    cKRBoundingBox box = cKRBoundingBox::Empty();
    ExtendBoundInFrame(&box, kFramePruneBit, top, top);
    // These values stand when no geometry extended the box: its minimum then exceeds its maximum
    // and the test below fails.
    Vector3f centre{}, extents{1.0f, 1.0f, 1.0f};
    if (box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z) {
        extents = box.max - box.min;
        centre = box.min + extents * 0.5f;
    }
    SetCentre(centre);
    // A box of 3 by 4 by 12 has a diagonal of 13, so the camera stands 14.3 units back. Sideways
    // and upward offsets from earlier drags are dropped.
    mOffset = {0.0f, kFrameDistance * Vector3fLength(extents), 0.0f};
    // Pi cancels out, leaving 35/180, about 0.194 half-turns of tilt, and 205/180, about 1.139 of
    // heading.
    mTilt = (kFramingFrameTiltDegrees / kFramingPi) * (kFramingPi / 180.0f);
    mHeading = (kFramingFrameHeadingDegrees / kFramingPi) * (kFramingPi / 180.0f);
}

void cNQFramingCameraController::ComputePose(Vector3f* position, Quaternionf* orientation) const {
    // Heading and tilt are half-turns, so pi times the value is the angle in radians.
    const Quaternionf heading = FramingAxisRotation({0.0f, 0.0f, 1.0f}, -kFramingPi * mHeading);
    *orientation = FramingAxisRotation({1.0f, 0.0f, 0.0f}, -kFramingPi * mTilt);
    // The tilt about the camera's own side axis first, then the heading about world up.
    orientation->Multiply(heading);
    // The offset is the centre as seen from the camera, in the camera's own axes; negated, it
    // leads from the centre to the camera. With heading and tilt 0 and an offset of (0, 10, 0),
    // the camera stands at the centre plus (0, -10, 0).
    Vector3f back = mOffset * -1.0f;
    *position = mCentre.current + Quaternionf::RotateVector(back, *orientation);
}

void cNQFramingCameraController::Update(uint32_t elapsed, cIKRUnknown* viewerComponent) {
    // Stepping comes first so that the pose below uses this update's centre and not the last
    // one's.
    mCentre.Step(elapsed);
    // Replaces any point given through SetLookAtPoint since the last update.
    mLookAtPoint = mCentre.current;
    cKRAutoRef<cIViewerRefNodeStandard> viewer = SGQueryAs<cIViewerRefNodeStandard>(viewerComponent);
    // Only view 0 is written, so the viewer needs at least one. Without it the centre still moves
    // on.
    if (viewer && viewer->GetViewCount() > 0) {
        Vector3f position;
        Quaternionf orientation;
        ComputePose(&position, &orientation);
        viewer->SetLocalTransform(position, orientation);
        viewer->SetPerspective(0, mFieldOfView * kFramingDegreesToRadians);
        viewer->SetNearFarClip(0, mNearClip, mFarClip);
    }
    // Runs last so that whoever hears of the update finds the new pose already in the viewer.
    cNQCameraController::Update(elapsed, viewerComponent);
}

void cNQFramingCameraController::SetupDefaultBindings(cIKRInputState* input) {
    if (!input) return;
    // The key is built from the same button, phase and modifiers as the rest of the binding, so a
    // changed row cannot get out of step with its key.
    for (const sFramingMouseRow& row : kFramingMouseBindings)
        input->AddGestureBinding(
            {row.button, row.phase, row.modifiers, row.scale, KRGestureKey(row.button, row.phase, row.modifiers)},
            row.message);
}

bool cNQFramingCameraController::HandleQuery(uint32_t messageId, uintptr_t word, void* data) {
    // The data must point to a typed value or be null, since it is cast before its kind is looked
    // at. The base class gets what the framing handler declines.
    if (HandleFramingMessage(messageId, static_cast<const cKRTypedValue*>(data))) return true;
    return cNQCameraController::HandleQuery(messageId, word, data);
}

void cNQFramingCameraController::HandleMessage(uint32_t messageId, uintptr_t word, void* data,
                                               cIKRConnectable* source) {
    if (HandleFramingMessage(messageId, static_cast<const cKRTypedValue*>(data))) return;
    cNQCameraController::HandleMessage(messageId, word, data, source);
}

// Stores heading, tilt and offset together, whichever drag begins, because all drags share one
// start.
void cNQFramingCameraController::StartDrag(int32_t x, int32_t y) {
    mDragStartHeading = mHeading;
    mDragStartTilt = mTilt;
    mDragStartOffset = mOffset;
    mDragStartX = x;
    mDragStartY = y;
}

void cNQFramingCameraController::StartZoomDrag(int32_t x, int32_t y) { StartDrag(x, y); }

void cNQFramingCameraController::ContinueZoomDrag(int32_t, int32_t y) {
    // Restores the starting offset first, so the same point sent twice gives the same distance.
    // Moving 100 pixels towards larger y brings the camera 100 * 0.0025 * 4 = 1 unit closer;
    // horizontal motion is ignored.
    mOffset = mDragStartOffset;
    mOffset.y -= kDragDistanceFactor * DragDY(y);
}

bool cNQFramingCameraController::HandleFramingMessage(uint32_t messageId, const cKRTypedValue* value) {
    const sKRScreenPoint* point = FramingScreenPoint(value);
    // A drag id without a screen point is declined here, before the switch, and goes to the base
    // class.
    if (!point) return false;
    switch (messageId) {
    case kNQMsgStartRotMovement:
    case kNQMsgStartTransMovement: StartDrag(point->x, point->y); return true;
    case kNQMsgStartZoomMovement: StartZoomDrag(point->x, point->y); return true;
    case kNQMsgContinueRotMovement:
        // 400 pixels make one half-turn. The heading needs no wrapping, as it is only used through
        // sine and cosine. The tilt is clamped after adding to the start value, so pixels dragged
        // beyond the limit have to be dragged back before the tilt moves again.
        mHeading = mDragStartHeading + DragDX(point->x);
        mTilt = std::clamp(mDragStartTilt + DragDY(point->y), -kTiltLimit, kTiltLimit);
        return true;
    case kNQMsgContinueTransMovement:
        mOffset = mDragStartOffset;
        // The camera sits at the negated offset, so raising offset.x moves it the other way along
        // its side axis, and lowering offset.z moves it up along its own vertical axis. 100 pixels
        // shift it by 1 unit.
        mOffset.x += kDragDistanceFactor * DragDX(point->x);
        mOffset.z -= kDragDistanceFactor * DragDY(point->y);
        return true;
    case kNQMsgContinueZoomMovement: ContinueZoomDrag(point->x, point->y); return true;
    default: return false;
    }
}
