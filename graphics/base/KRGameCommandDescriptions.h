#pragma once
#include "framework/com/KREventTypeTable.h"
#include "framework/com/KRTypedValue.h"

#include <cstdint>

// The game commands' event descriptions, in the form of the device and canvas descriptions
// beside them (KRGraphic4Messages.h). This program sends and handles none of these
// commands; they are declared so that a look-up by id finds each. The game-command
// "CanvasEvent" is an event of its own: its id is not the canvas's (nKRGraphic4::kMsgCanvasEvent).

// Parameter kinds of the game commands; no typed value of these kinds is ever built.
inline constexpr uint32_t kKRGameModeParameterType = 0xa93f0cd0;
inline constexpr uint32_t kKRGameValueParameterType = 0xbb22dd03;

inline constexpr uint32_t kKRMsgSetGameMode = 0x293f04e6;
inline constexpr uint32_t kKRMsgSetGameSpeed = 0x493f050f;
inline constexpr uint32_t kKRMsgPauseGame = 0x2bccec1a;
inline constexpr uint32_t kKRMsgSelectNextZum = 0xc9592d24;
inline constexpr uint32_t kKRMsgFlipCatalogPage = 0x69790fee;
inline constexpr uint32_t kKRMsgGameCanvasEvent = 0x2985e85d;
inline constexpr uint32_t kKRMsgChangeFloorViewed = 0xe987650c;
inline constexpr uint32_t kKRMsgToggleBoolOption = 0x29876643;

namespace nKRGameCommands {
inline constexpr uint32_t kDescribed = 1;  // the description's kind word
inline constexpr uint32_t kCommandMode = 1;
inline constexpr uint32_t kEventMode = 2;
inline constexpr uint32_t kWordExtent = 4;

constexpr sKREventType Command(uint32_t id, const char* name, uint32_t parameterType,
                               uint32_t mode = kCommandMode) {
    return {id, name, kDescribed, parameterType, mode, kWordExtent};
}
}  // namespace nKRGameCommands

// The game-command table, in its own order.
inline constexpr sKREventType kKRGameCommandDescriptions[] = {
    nKRGameCommands::Command(kKRMsgSetGameMode, "SetGameMode", kKRGameModeParameterType),
    nKRGameCommands::Command(kKRMsgSetGameSpeed, "SetGameSpeed", kKRGameValueParameterType),
    nKRGameCommands::Command(kKRMsgPauseGame, "PauseGame", kKRTypedNone),
    nKRGameCommands::Command(kKRMsgSelectNextZum, "SelectNextZum", kKRTypedNone),
    nKRGameCommands::Command(kKRMsgFlipCatalogPage, "FlipCatalogPage", kKRGameValueParameterType),
    nKRGameCommands::Command(kKRMsgGameCanvasEvent, "CanvasEvent", kKRTypedCanvasEvent,
                             nKRGameCommands::kEventMode),
    nKRGameCommands::Command(kKRMsgChangeFloorViewed, "ChangeFloorViewed", kKRGameValueParameterType),
    nKRGameCommands::Command(kKRMsgToggleBoolOption, "ToggleBoolOption", kKRTypedWord),
};

// The game command's description by id, or the empty description (id 0, empty name).
sKREventType KRFindGameCommandDescription(uint32_t id);
