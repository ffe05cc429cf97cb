#pragma once
#include "framework/com/KREventTypeTable.h"
#include "framework/com/KRTypedValue.h"

#include <cstdint>

// The camera messages every camera controller accepts, as (id, description). Each is sent
// to a controller's HandleMessage with the value kind its description names.
inline constexpr uint32_t kNQMsgZoomIn = 0x9b65fb1f;
inline constexpr uint32_t kNQMsgZoomOut = 0x7b65fb6b;
inline constexpr uint32_t kNQMsgRotateLeft = 0xfcf566cd;
inline constexpr uint32_t kNQMsgRotateRight = 0xbcf566d5;
inline constexpr uint32_t kNQMsgMoveTo = 0xbb661105;
inline constexpr uint32_t kNQMsgMoveToImmediateAndStopMotion = 0xbb661106;
inline constexpr uint32_t kNQMsgMoveToRelative = 0x9b66110a;
inline constexpr uint32_t kNQMsgOrient = 0xccb772e6;
inline constexpr uint32_t kNQMsgOrientRelative = 0x2c851df7;
inline constexpr uint32_t kNQMsgStartHeadingRelative = 0x8c8ea211;
inline constexpr uint32_t kNQMsgContHeadingRelative = 0x6c8fffa9;
// Broadcast by every update, without a value.
inline constexpr uint32_t kNQMsgViewerUpdated = 0xeb0ec49a;
// Messages of the orbit camera.
inline constexpr uint32_t kNQMsgAxis1 = 0xbb6c7808;
inline constexpr uint32_t kNQMsgAxis2 = 0x3b6c780f;
inline constexpr uint32_t kNQMsgAxis7 = 0xdb6600d0;
inline constexpr uint32_t kNQMsgEndRotMovement = 0xcbc63aab;
inline constexpr uint32_t kNQMsgZoomInMax = 0xcbbd0c23;
inline constexpr uint32_t kNQMsgZoomOutMax = 0xcbbd0c3a;
inline constexpr uint32_t kNQMsgSavePosition = 0xebbd1a55;
inline constexpr uint32_t kNQMsgRestorePosition = 0x4bbd1a98;
inline constexpr uint32_t kNQMsgRestorePositionWithoutInterpolation = 0xedd2f89e;
// The mouse drags of the orbit and framing cameras (their value is a screen point); the
// default bindings send the rotate pair.
inline constexpr uint32_t kNQMsgStartTransMovement = 0x5c17e3eb;
inline constexpr uint32_t kNQMsgContinueTransMovement = 0x1c17e40e;
inline constexpr uint32_t kNQMsgStartZoomMovement = 0xbc17e412;
inline constexpr uint32_t kNQMsgContinueZoomMovement = 0x9c17e415;
inline constexpr uint32_t kNQMsgStartRotMovement = 0x9c17e418;
inline constexpr uint32_t kNQMsgContinueRotMovement = 0xbc17e41c;
// Messages of the framing cameras; Reset only of the second.
inline constexpr uint32_t kNQMsgMouseEvent = 0x1b637482;
inline constexpr uint32_t kNQMsgReset = 0x0afc791d;

// The message table of the camera-controller base class: ConnectionChanged and
// AttributeInfosUpdated, then the twelve messages above up to ViewerUpdated. Built on
// first use on the main thread, kept until exit; subclasses copy it and add their own.
const cKREventTypeTable& NQCameraControllerMessageTable();
// The orbit camera's table: the base table, the axes, the drags, the end of a rotate drag,
// the zoom limits and the saved positions.
const cKREventTypeTable& NQOrbitCameraMessageTable();
// The framing camera's table: the base table, the drags and MouseEvent.
const cKREventTypeTable& NQFramingCameraMessageTable();
// The second framing camera's table: the framing camera's and Reset.
const cKREventTypeTable& NQFramingCamera2MessageTable();
