#pragma once
#include "framework/com/KRConnectable.h"
#include "framework/com/KREventTypeTable.h"
#include "framework/types/KRRect.h"

#include <cstdint>

// What the device window tells its listeners: the message ids, the records their data
// points at (payload from the second 32-bit word, the first holds the record's parameter
// type) and the kinds and flags inside them.
namespace nKRGraphic4 {

inline constexpr uint32_t kMsgCanvasSizeMoveEvent = 0x3b6decd1;
inline constexpr uint32_t kMsgCanvasCloseEvent = 0xed016522;
inline constexpr uint32_t kMsgPostedMsgEvent = 0x278fdc1f;
// kMsgCanvasEvent, kMsgMouseEvent and kMsgKeyEvent are in KRGraphic4Messages.h.

inline constexpr uint32_t kCanvasEventParameterType = 0x7b637514;
inline constexpr uint32_t kCanvasSizeMoveParameterType = 0xfb6dec65;
inline constexpr uint32_t kCanvasCloseParameterType = 0x7b256782;
inline constexpr uint32_t kMouseEventParameterType = 0xfb637610;
inline constexpr uint32_t kKeyEventParameterType = 0x1b6377b0;
inline constexpr uint32_t kPostedMsgParameterType = 0x7b22dd0f;

// The device window's event source: the object base's operations (interface 0x5b637209).
using cIDeviceWindowEvents = cIKRConnectable;
inline constexpr uint32_t kDeviceWindowEventsIID = 0x5b637209;

enum eCanvasEvent : int32_t {
    kCanvasDestroyed = 0,
    kCanvasActivated = 1,
    kCanvasDeactivated = 2,
    kCanvasPaint = 3,  // render a frame now
    kCanvasStyleChanged = 4,
    kCanvasAppActivated = 5,
    kCanvasAppDeactivated = 6,
    kCanvasTimer = 7,  // every 2 seconds
    kCanvasDisplayChanged = 8,
    kCanvasActivatedMinimized = 9,
};

inline constexpr uint32_t kSizeMoveMoved = 0x1;
inline constexpr uint32_t kSizeMoveResized = 0x2;
inline constexpr uint32_t kSizeMoveMaximized = 0x4;
inline constexpr uint32_t kSizeMoveMinimized = 0x8;
inline constexpr uint32_t kSizeMoveInside = 0x10;  // inside an interactive size/move
inline constexpr uint32_t kSizeMoveEnded = 0x20;   // an interactive size/move ended

enum eMouseEventKind : int32_t {
    kMouseLeftDown = 7,
    kMouseRightDown = 8,
    kMouseMiddleDown = 9,
    kMouseLeftUp = 10,
    kMouseRightUp = 11,
    kMouseMiddleUp = 12,
    kMouseMove = 13,
    kMouseWheel = 14,
    kMouseLeft = 20,  // the mouse left the window
};

enum eKeyEventKind : int32_t {
    kKeyCharacter = 4,  // code: one byte of the character's UTF-8 form, sign-extended
    kKeyDown = 5,       // code: virtual key
    kKeyUp = 6,
};

inline constexpr uint32_t kModShift = 0x1;
inline constexpr uint32_t kModControl = 0x2;
inline constexpr uint32_t kModAlt = 0x4;
inline constexpr uint32_t kModLeftButton = 0x10;
inline constexpr uint32_t kModRightButton = 0x20;
inline constexpr uint32_t kModMiddleButton = 0x40;

struct sCanvasEventRecord {
    uint32_t header = kCanvasEventParameterType;
    int32_t kind = 0;
};

struct sCanvasSizeMoveRecord {
    uint32_t header = kCanvasSizeMoveParameterType;
    cKRRect clientOnScreen;
    uint32_t flags = 0;
};

struct sCanvasCloseRecord {
    uint32_t header = kCanvasCloseParameterType;
};

struct sMouseEventRecord {
    uint32_t header = kMouseEventParameterType;
    int32_t kind = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t modifiers = 0;
    uint8_t doubleClick = 0;
    int32_t wheelDelta = 0;
    float wheelLines = 0.0f;
};

struct sKeyEventRecord {
    uint32_t header = kKeyEventParameterType;
    int32_t kind = 0;
    int32_t code = 0;
    int32_t repeatCount = 0;
    uint32_t modifiers = 0;
};

// The kind id is the one-word kind of bone ids, but the word here is pointer-sized after
// padding: receivers read this record in place; it is never copied by kind.
struct sPostedMsgRecord {
    uint32_t header = kPostedMsgParameterType;
    uintptr_t word = 0;  // the posted message's wParam
};

inline constexpr sKREventType kEventCanvasSizeMove{kMsgCanvasSizeMoveEvent, "CanvasSizeMoveEvent", 1,
                                                   kCanvasSizeMoveParameterType, 2, 8};
inline constexpr sKREventType kEventCanvasClose{kMsgCanvasCloseEvent, "CanvasCloseEvent", 1,
                                                kCanvasCloseParameterType, 1, 8};
inline constexpr sKREventType kEventPostedMsg{kMsgPostedMsgEvent, "PostedMsgEvent", 1, kPostedMsgParameterType, 2,
                                              8};

}  // namespace nKRGraphic4
