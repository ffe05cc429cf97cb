/*
 * Adapts the framing camera to its own gesture set, a reset key and a horizontal zoom drag.
 * Bindings placed on the input state come back as messages; the reset is answered here and the
 * rest go to the base class. A zoom begin stores the offset and pointer that later updates work
 * from, so it must come before them.
 */
#include "camera/cameras/NQFramingCameraController2.h"

#include "camera/cameras/NQCameraMessages.h"
#include "framework/com/KRInputState.h"

namespace {

// Every drag of this camera is made with alt held.
constexpr int32_t kFraming2Alt = 4;

struct sFraming2MouseRow {
    int32_t button;
    int32_t phase;
    uint32_t message;
};
constexpr sFraming2MouseRow kFraming2MouseBindings[] = {
    {0, kKRGestureBegin, kNQMsgStartRotMovement},   {0, kKRGestureUpdate, kNQMsgContinueRotMovement},
    {5, kKRGestureBegin, kNQMsgStartZoomMovement},  {5, kKRGestureUpdate, kNQMsgContinueZoomMovement},
    {2, kKRGestureBegin, kNQMsgStartTransMovement}, {2, kKRGestureUpdate, kNQMsgContinueTransMovement},
};

}  // namespace

cIKRUnknown* cNQFramingCameraController2::Create() {
    return static_cast<cINQCameraController*>(new cNQFramingCameraController2);
}

const cKREventTypeTable& cNQFramingCameraController2::GetEventTable() { return NQFramingCamera2MessageTable(); }

void cNQFramingCameraController2::SetupDefaultBindings(cIKRInputState* input) {
    if (!input) return;
    for (const sFraming2MouseRow& row : kFraming2MouseBindings)
        input->AddGestureBinding(
            {row.button, row.phase, kFraming2Alt, 1.0f, KRGestureKey(row.button, row.phase, kFraming2Alt)},
            row.message);
    input->BindKey(kResetKey, kResetModifiers, kKRKeyPressOrRepeat, kNQMsgReset, nullptr);
}

bool cNQFramingCameraController2::HandleFramingMessage(uint32_t messageId, const cKRTypedValue* value) {
    if (messageId == kNQMsgReset) {
        ResetToDefaults();
        return true;
    }
    return cNQFramingCameraController::HandleFramingMessage(messageId, value);
}

void cNQFramingCameraController2::StartZoomDrag(int32_t x, int32_t y) {
    mZoomStartOffset = mOffset;
    mZoomStartX = x;
    mZoomStartY = y;
}

void cNQFramingCameraController2::ContinueZoomDrag(int32_t x, int32_t) {
    // Each update starts again from the offset stored at the begin, so updates replace one another
    // instead of adding up: moving to 10 and then 15 pixels right gives 15 pixels of zoom, not 25.
    mOffset = mZoomStartOffset;
    mOffset.y -= float(x - mZoomStartX) * kDragScale * kDragDistanceFactor;
}
