#include "camera/cameras/NQCameraMessages.h"

namespace {

// Every camera message has one parameter; most are events of four bytes.
constexpr uint32_t kOneParameter = 1;
constexpr uint32_t kEventKind = 1;
constexpr uint32_t kEventSize = 4;
// ViewerUpdated is described like the object base's own notices.
constexpr uint32_t kNoticeKind = 2;
constexpr uint32_t kNoticeSize = 12;

constexpr sKREventType Message(uint32_t id, const char* name, uint32_t valueKind) {
    return {id, name, kOneParameter, valueKind, kEventKind, kEventSize};
}

cKREventTypeTable BuildBaseTable() {
    cKREventTypeTable table;
    const sKREventType entries[] = {
        kKREventConnectionChanged,
        kKREventAttributeInfosUpdated,
        Message(kNQMsgZoomIn, "ZoomIn", kKRTypedNone),
        Message(kNQMsgZoomOut, "ZoomOut", kKRTypedNone),
        Message(kNQMsgRotateLeft, "RotateLeft", kKRTypedNone),
        Message(kNQMsgRotateRight, "RotateRight", kKRTypedNone),
        Message(kNQMsgMoveTo, "MoveTo", kKRTypedFloat3),
        Message(kNQMsgMoveToImmediateAndStopMotion, "MoveToImmediateAndStopMotion", kKRTypedFloat3),
        Message(kNQMsgMoveToRelative, "MoveToRelative", kKRTypedFloat3),
        Message(kNQMsgOrient, "Orient", kKRTypedFloat4),
        Message(kNQMsgOrientRelative, "OrientRelative", kKRTypedFloat4),
        Message(kNQMsgStartHeadingRelative, "StartHeadingRelative", kKRTypedFloat1),
        Message(kNQMsgContHeadingRelative, "ContHeadingRelative", kKRTypedFloat1),
        {kNQMsgViewerUpdated, "ViewerUpdated", kOneParameter, kKRTypedNone, kNoticeKind, kNoticeSize},
    };
    for (const sKREventType& entry : entries) KRAddEventType(table, entry);
    return table;
}

}  // namespace

const cKREventTypeTable& NQCameraControllerMessageTable() {
    static const cKREventTypeTable sTable = BuildBaseTable();
    return sTable;
}
