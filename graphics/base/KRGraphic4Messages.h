/*
 * Gives five messages their ids and describes each one for the message tables. A description
 * carries its id as the first value, and the class tables are built from these descriptions.
 */
#pragma once
#include "framework/com/KREventTypeTable.h"

#include <cstdint>

// The messages the graphics front sends, and their descriptions in its message tables.
namespace nKRGraphic4 {

inline constexpr uint32_t kMsgCurrentDeviceEvent = 0xca7ccbbc;
inline constexpr uint32_t kMsgCurrentDeviceRenderSceneEvent = 0x2b5745f8;
inline constexpr uint32_t kMsgCanvasEvent = 0x1b637474;
inline constexpr uint32_t kMsgMouseEvent = 0x1b637482;
inline constexpr uint32_t kMsgKeyEvent = 0x5b63748b;

// The fourth value, here and in the next description, equals kDeviceEventParameterType and
// kDeviceRenderSceneParameterType, the headers of the device's own event records. The message ids
// differ from the device's event ids, so the two sets cannot be interchanged.
inline constexpr sKREventType kEventCurrentDevice{kMsgCurrentDeviceEvent, "CurrentDeviceEvent", 1, 0x3b6c3e0a, 2, 4};
inline constexpr sKREventType kEventCurrentDeviceRenderScene{kMsgCurrentDeviceRenderSceneEvent,
                                                             "CurrentDeviceRenderSceneEvent", 1, 0xcb573da1, 2, 4};
inline constexpr sKREventType kEventCanvas{kMsgCanvasEvent, "CanvasEvent", 1, 0x7b637514, 2, 4};
inline constexpr sKREventType kEventMouse{kMsgMouseEvent, "MouseEvent", 1, 0xfb637610, 2, 4};
inline constexpr sKREventType kEventKey{kMsgKeyEvent, "KeyEvent", 1, 0x1b6377b0, 2, 4};

}  // namespace nKRGraphic4
