/*
 * Builds the tables that describe which messages each camera controller class accepts and what
 * value each message carries. Each public function keeps its table in a local static, so asking
 * for a subclass's table first builds the parent tables it starts from, whatever order the callers
 * come in. A subclass table is a full copy of its parent's with entries added, so a lookup needs
 * just the one table. The entries must agree with the values that the controllers' handlers test
 * for, such as the screen point of a drag.
 */
#include "camera/cameras/NQCameraMessages.h"

#include <initializer_list>

namespace {

// Every camera message has one parameter; most are events of four bytes.
constexpr uint32_t kOneParameter = 1;
constexpr uint32_t kEventKind = 1;
constexpr uint32_t kEventSize = 4;
// ViewerUpdated is described like the object base's own notices.
constexpr uint32_t kNoticeKind = 2;
constexpr uint32_t kNoticeSize = 12;

// Fills in what the ordinary messages share, so an entry states just its id, name and value kind.
// Entries with another kind or size are written out in full instead.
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

// A copy of the parent class's table with the class's own messages added.
cKREventTypeTable Extend(const cKREventTypeTable& parent, std::initializer_list<sKREventType> own) {
    // The parent is another class's shared static table; adding to it in place would give that
    // class messages of its subclass.
    cKREventTypeTable table = parent;
    for (const sKREventType& entry : own) KRAddEventType(table, entry);
    return table;
}

// The drags the orbit and both framing cameras accept.
constexpr sKREventType kDrags[] = {
    Message(kNQMsgStartTransMovement, "StartTransMovement", kKRTypedScreenPoint),
    Message(kNQMsgContinueTransMovement, "ContinueTransMovement", kKRTypedScreenPoint),
    Message(kNQMsgStartZoomMovement, "StartZoomMovement", kKRTypedScreenPoint),
    Message(kNQMsgContinueZoomMovement, "ContinueZoomMovement", kKRTypedScreenPoint),
    Message(kNQMsgStartRotMovement, "StartRotMovement", kKRTypedScreenPoint),
    Message(kNQMsgContinueRotMovement, "ContinueRotMovement", kKRTypedScreenPoint),
};

// Does the work of Extend for the drag array, because a std::initializer_list cannot be made from
// an existing array.
cKREventTypeTable WithDrags(const cKREventTypeTable& parent) {
    cKREventTypeTable table = parent;
    for (const sKREventType& entry : kDrags) KRAddEventType(table, entry);
    return table;
}

}  // namespace

const cKREventTypeTable& NQCameraControllerMessageTable() {
    static const cKREventTypeTable sTable = BuildBaseTable();
    return sTable;
}

const cKREventTypeTable& NQOrbitCameraMessageTable() {
    // The nested calls add in layers: 14 base entries, then 6 drags, then the 9 listed here, 29 in
    // all. The temporary from WithDrags is copied by Extend before it goes away.
    static const cKREventTypeTable sTable =
        Extend(WithDrags(NQCameraControllerMessageTable()),
               {Message(kNQMsgAxis1, "Axis1", kKRTypedFloat1), Message(kNQMsgAxis2, "Axis2", kKRTypedFloat1),
                Message(kNQMsgAxis7, "Axis7", kKRTypedFloat1),
                Message(kNQMsgEndRotMovement, "EndRotMovement", kKRTypedNone),
                Message(kNQMsgZoomInMax, "ZoomInMax", kKRTypedNone),
                Message(kNQMsgZoomOutMax, "ZoomOutMax", kKRTypedNone),
                Message(kNQMsgSavePosition, "SavePosition", kKRTypedWord),
                Message(kNQMsgRestorePosition, "RestorePosition", kKRTypedWord),
                Message(kNQMsgRestorePositionWithoutInterpolation, "RestorePositionWithoutInterpolation",
                        kKRTypedWord)});
    return sTable;
}

const cKREventTypeTable& NQFramingCameraMessageTable() {
    // MouseEvent bypasses Message because it combines the notice kind with the four-byte size, a
    // pair that neither Message nor ViewerUpdated uses.
    static const cKREventTypeTable sTable =
        Extend(WithDrags(NQCameraControllerMessageTable()),
               {{kNQMsgMouseEvent, "MouseEvent", kOneParameter, kKRTypedMouseEvent, kNoticeKind, kEventSize}});
    return sTable;
}

const cKREventTypeTable& NQFramingCamera2MessageTable() {
    // Starting from the finished framing table brings the drags and MouseEvent along, so an entry
    // added there appears here too.
    static const cKREventTypeTable sTable =
        Extend(NQFramingCameraMessageTable(), {Message(kNQMsgReset, "Reset", kKRTypedNone)});
    return sTable;
}
