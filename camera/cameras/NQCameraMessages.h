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
// The mouse-drag messages the default bindings send (their value is a screen point).
inline constexpr uint32_t kNQMsgStartRotMovement = 0x9c17e418;
inline constexpr uint32_t kNQMsgContinueRotMovement = 0xbc17e41c;

// The message table of the camera-controller base class: ConnectionChanged and
// AttributeInfosUpdated, then the twelve messages above up to ViewerUpdated. Built on
// first use on the main thread, kept until exit; subclasses copy it and add their own.
const cKREventTypeTable& NQCameraControllerMessageTable();
