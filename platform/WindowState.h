#pragma once
#include "platform/KeyTable.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/WindowTitle.h"

#include <cstdint>
#include <map>
#include <unordered_map>

union SDL_Event;

// What the window stand-in keeps per window and for the process; shared by its sources
// (window operations, event translation, message boxes). Main thread only.
namespace platform {

constexpr int32_t kDefaultClientWidth = 640;
constexpr int32_t kDefaultClientHeight = 480;

struct WindowTimer {
    uint64_t periodMillis = 0;
    uint64_t dueMillis = 0;
};

struct WindowState {
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    WindowProc proc = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    bool invalid = false;      // wants a WM_PAINT
    bool paintPosted = false;  // a WM_PAINT waits in the queue
    bool trackLeave = false;   // one WM_MOUSELEAVE requested
    std::map<uintptr_t, WindowTimer> timers;
};

struct WindowSystem {
    bool videoStarted = false;
    std::unordered_map<WindowHandle, WindowState> windows;
    WindowHandle active = 0;
    WindowHandle capture = 0;
    KeyTable keys;  // as the events translated so far left them (MK_ flags, key context)
    WindowTitleSetter previousTitleSetter;
    MessageBoxHook previousMessageBoxHook;
    bool messageBoxHookInstalled = false;
};

WindowSystem& Windows();
WindowState* FindWindowState(WindowHandle window);
WindowHandle FindWindowOfSDL(uint32_t sdlId);

// Posts what SDL has delivered, due timers and paints (the message queue's pump).
void PumpWindowEvents();
// Turns one SDL event into window messages.
void TranslateSDLEvent(const SDL_Event& event);
// Adds character messages for keys SDL gives no text for (the queue's translator).
bool TranslateKeyMessage(const Message& message);
// The message-box hook while a display is seen.
int32_t ShowSDLMessageBox(const MessageBoxRequest& request);

}  // namespace platform
