#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Window titles (the stand-in for SetWindowTextA). The window layer installs a setter that
// shows the title once a real window exists; until then setting a title only remembers it.
namespace platform {

// Shows a title on a window; installed by whoever owns the display.
using WindowTitleSetter = std::function<void(uintptr_t window, const std::string& title)>;
// Installs the setter; answers the previous one (empty: none).
WindowTitleSetter SetWindowTitleSetter(WindowTitleSetter setter);

// Sets the window's title (UTF-8): false when the handle is not a live window.
bool SetWindowTitle(uintptr_t window, const char* title);
// The last title set on the window ("" when none); for tests and for the window layer.
std::string GetWindowTitle(uintptr_t window);
// How many titles were set since the process started (any window).
uint32_t WindowTitleChangeCount();

}  // namespace platform
