/*
 * Turns SDL's events into window messages posted to the queue. PumpWindowEvents drains SDL through
 * TranslateSDLEvent, then adds timers that are due and, last, paints. Key and button state is kept
 * twice: Windows().keys moves while an event is translated and supplies the flags of messages, and
 * the KeyTransition posted with a message moves what GetKeyState answers once that message is
 * taken. TranslateKeyMessage works at the far end, on a key message already out of the queue, and
 * posts the control characters that belong to it.
 */
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/InputMethod.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "platform/WindowState.h"

#include <SDL.h>

#include <vector>

// SDL events as Win32 window messages.
namespace platform {
namespace {

// F10 opens the menu bar on Windows, so it comes as a system key.
constexpr uint32_t kMenuBarKey = VK_F1 + 9;

// Keys as the event being translated found them; the flags and context bits of its
// message come from here, while GetKeyState waits until the message is taken out.
bool IsDown(uint32_t virtualKey) { return Windows().keys.IsDown(virtualKey); }

// The event moves the translation's keys now and GetKeyState's once its message is taken.
KeyTransition Press(uint32_t virtualKey, bool down) {
    // Nothing is posted here: the caller has to send the returned transition on, or the two key
    // states drift apart.
    Windows().keys.Press(virtualKey, down);
    return KeyTransition{down ? KeyTransition::Kind::Press : KeyTransition::Kind::Release, uint8_t(virtualKey)};
}

// Reads the translation's keys, so a button event must go through Press first: a left press then
// carries MK_LBUTTON and its release does not.
uint32_t MouseKeyFlags() {
    uint32_t flags = 0;
    if (IsDown(VK_LBUTTON)) flags |= MK_LBUTTON;
    if (IsDown(VK_RBUTTON)) flags |= MK_RBUTTON;
    if (IsDown(VK_MBUTTON)) flags |= MK_MBUTTON;
    if (IsDown(VK_SHIFT)) flags |= MK_SHIFT;
    if (IsDown(VK_CONTROL)) flags |= MK_CONTROL;
    return flags;
}

// Posts an input message; with no window to take it, a key that moved still reaches
// GetKeyState in its turn, through a WM_NULL for nobody (else it would stay down there).
void PostInput(WindowHandle window, uint32_t message, WParam wParam, LParam lParam, KeyTransition transition) {
    // A failed post falls through as well, so the transition is not lost with its message. Input
    // that moved no key is simply dropped.
    if (window != 0 && PostInputMessage(window, message, wParam, lParam, transition)) return;
    if (transition.kind != KeyTransition::Kind::None) PostInputMessage(0, WM_NULL, 0, 0, transition);
}

void PostToWindow(uint32_t sdlId, uint32_t message, WParam wParam, LParam lParam,
                  KeyTransition transition = KeyTransition{}) {
    PostInput(FindWindowOfSDL(sdlId), message, wParam, lParam, transition);
}

// The window that has the keyboard: SDL's focus, else the active window.
WindowHandle KeyboardWindow(uint32_t sdlId) {
    // An id that belongs to no window of ours falls back to the active one, and the result is 0
    // when there is none either.
    WindowHandle window = FindWindowOfSDL(sdlId);
    return window ? window : Windows().active;
}

void TranslateWindowEvent(const SDL_WindowEvent& event) {
    const WindowHandle window = FindWindowOfSDL(event.windowID);
    WindowState* state = FindWindowState(window);
    // Events can still arrive for a window whose handle is gone; they are dropped here.
    if (!state) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(state->sdl, &width, &height);
    switch (event.event) {
        case SDL_WINDOWEVENT_SHOWN:
        // Only marks the window. PostPaints posts the WM_PAINT after the other events, so several
        // exposures in one pump end in one message.
        case SDL_WINDOWEVENT_EXPOSED: state->invalid = true; break;
        case SDL_WINDOWEVENT_MOVED: PostMessage(window, WM_MOVE, 0, MakeLParam(event.data1, event.data2)); break;
        // SDL reports this for size changes by the user and by the program alike.
        // SDL_WINDOWEVENT_RESIZED, which accompanies it for the user's, is left to the default
        // case so that WM_SIZE does not come twice.
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            const bool maximized = (SDL_GetWindowFlags(state->sdl) & SDL_WINDOW_MAXIMIZED) != 0;
            PostMessage(window, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                        MakeLParam(event.data1, event.data2));
            state->invalid = true;
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED: PostMessage(window, WM_SIZE, SIZE_MINIMIZED, 0); break;
        case SDL_WINDOWEVENT_MAXIMIZED: PostMessage(window, WM_SIZE, SIZE_MAXIMIZED, MakeLParam(width, height)); break;
        case SDL_WINDOWEVENT_RESTORED:
            PostMessage(window, WM_SIZE, SIZE_RESTORED, MakeLParam(width, height));
            state->invalid = true;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            if (state->trackLeave) {
                // One request gives one WM_MOUSELEAVE; the window has to call TrackMouseLeave
                // again for the next.
                state->trackLeave = false;
                PostMessage(window, WM_MOUSELEAVE, 0, 0);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
            Windows().active = window;
            // The high word of WM_ACTIVATE tells whether the window is minimized: active and
            // minimized gives 0x00010001.
            const WParam minimized = (SDL_GetWindowFlags(state->sdl) & SDL_WINDOW_MINIMIZED) ? 1 : 0;
            PostMessage(window, WM_ACTIVATEAPP, 1, 0);
            PostMessage(window, WM_ACTIVATE, WA_ACTIVE | (minimized << 16), 0);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // When another window has already gained the focus, active names that one and must
            // stay.
            if (Windows().active == window) Windows().active = 0;
            // Keys released elsewhere never come back as key-up.
            Windows().keys.ReleaseAll();
            // The release of all keys travels with this message, so input queued before it still
            // sees the keys as they were.
            PostInputMessage(window, WM_ACTIVATE, WA_INACTIVE, 0, KeyTransition{KeyTransition::Kind::ReleaseAll});
            PostMessage(window, WM_ACTIVATEAPP, 0, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE: PostMessage(window, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: PostMessage(window, WM_DISPLAYCHANGE, 0, 0); break;
        default: break;
    }
}

// Gives 0 for buttons without a message here, such as the side buttons, and TranslateButton then
// ignores the event.
uint32_t ButtonKey(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return VK_LBUTTON;
        case SDL_BUTTON_RIGHT: return VK_RBUTTON;
        case SDL_BUTTON_MIDDLE: return VK_MBUTTON;
        default: return 0;
    }
}

void TranslateButton(const SDL_MouseButtonEvent& event) {
    static constexpr uint32_t kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr uint32_t kDouble[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    static constexpr uint32_t kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    const uint32_t key = ButtonKey(event.button);
    if (key == 0) return;
    const int index = key == VK_LBUTTON ? 0 : key == VK_RBUTTON ? 1 : 2;
    const bool down = event.state == SDL_PRESSED;
    // Has to run before MouseKeyFlags is read below, since the flags describe the state after the
    // event.
    const KeyTransition transition = Press(key, down);
    // Every second click of a series is a double click, as Windows counts them.
    const uint32_t message = !down ? kUp[index] : (event.clicks >= 2 && event.clicks % 2 == 0) ? kDouble[index]
                                                                                             : kDown[index];
    // Four quick clicks, counted 1 to 4 by SDL, arrive as down, double, down, double, each
    // followed by its up message.
    PostToWindow(event.windowID, message, MouseKeyFlags(), MakeLParam(event.x, event.y), transition);
}

void TranslateWheel(const SDL_MouseWheelEvent& event) {
    const WindowHandle window = FindWindowOfSDL(event.windowID);
    if (!window || event.y == 0) return;
    int32_t delta = event.y * WHEEL_DELTA;
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
    // Wheel messages carry screen coordinates.
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    Point point{x, y};
    ClientToScreen(window, &point);
    // The delta is a signed 16-bit value in the high word: one notch of -1 gives -120, stored as
    // 0xFF88, so wParam is 0xFF880000 plus the key flags. The cast through uint16_t keeps the sign
    // from spreading into higher bits.
    PostMessage(window, WM_MOUSEWHEEL, MouseKeyFlags() | (WParam(uint16_t(int16_t(delta))) << 16),
                MakeLParam(point.x, point.y));
}

void TranslateKey(const SDL_KeyboardEvent& event) {
    const uint32_t sided = VirtualKeyFromScancode(event.keysym.scancode);
    if (sided == 0) return;
    const bool down = event.state == SDL_PRESSED;
    // Must be read before Press overwrites it; it becomes the "was already down" bit of a press.
    const bool wasDown = IsDown(sided);
    const KeyTransition transition = Press(sided, down);
    const uint32_t key = GenericModifierKey(sided);
    const WindowHandle window = KeyboardWindow(event.windowID);
    // Alt makes the system variants, unless Control is held too (AltGr).
    const bool alt = IsDown(VK_MENU);
    // Both modifiers are read after Press, so the event's own key is already counted. Alt+F4 comes
    // as WM_SYSKEYDOWN, Ctrl+Alt+Q as WM_KEYDOWN, and F10 as a system key whatever is held.
    const bool system = (alt && !IsDown(VK_CONTROL)) || key == kMenuBarKey;
    uint32_t lParam = 1;  // repeat count
    if (IsExtendedScancode(event.keysym.scancode)) lParam |= 1u << 24;
    if (alt) lParam |= 1u << 29;
    if (down) {
        // Bit 30 says the key was down before this message, which is how a receiver tells
        // auto-repeat from a first press.
        if (event.repeat || wasDown) lParam |= 1u << 30;
        PostInput(window, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, LParam(lParam), transition);
    } else {
        // A release always has the previous-state bit and the transition bit set. Going through
        // int32_t below makes the value negative, so a receiver can test the sign even where
        // LParam is wider than 32 bits.
        lParam |= (1u << 30) | (1u << 31);
        PostInput(window, system ? WM_SYSKEYUP : WM_KEYUP, key, LParam(int32_t(lParam)), transition);
    }
}

// Typed text: one WM_CHAR per UTF-8 byte, in order; text that ends a composition is its
// result instead.
void TranslateText(const SDL_TextInputEvent& event) {
    const WindowHandle window = KeyboardWindow(event.windowID);
    if (!window || TakeCommittedText(window, event.text)) return;
    // A character of several bytes becomes several messages: U+00E9 is posted as 0xC3, then 0xA9.
    // Without the uint8_t cast, bytes above 0x7F could be sign-extended into huge wParam values.
    for (const char* byte = event.text; *byte; ++byte)
        PostMessage(window, WM_CHAR, WParam(uint8_t(*byte)), 1);
}

// The next due time counts from now, not from the missed one. With a period of 100 due at 1000 and
// a pump at 1350, one WM_TIMER is posted and the next is due at 1450.
void PostDueTimers() {
    const uint64_t now = MonotonicMilliseconds();
    for (auto& [window, state] : Windows().windows)
        for (auto& [id, timer] : state.timers)
            if (timer.dueMillis <= now) {
                // A late timer fires once, as Windows coalesces them.
                timer.dueMillis = now + timer.periodMillis;
                PostMessage(window, WM_TIMER, id, 0);
            }
}

// paintPosted keeps a second WM_PAINT from being queued while one is outstanding. A hidden window
// stays invalid and gets its paint on the first pump after it is shown.
void PostPaints() {
    std::vector<WindowHandle> due;
    for (auto& [window, state] : Windows().windows)
        if (state.invalid && !state.paintPosted && (SDL_GetWindowFlags(state.sdl) & SDL_WINDOW_SHOWN)) {
            state.paintPosted = true;
            due.push_back(window);
        }
    for (WindowHandle window : due) PostMessage(window, WM_PAINT, 0, 0);
}

}  // namespace

void TranslateSDLEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT: TranslateWindowEvent(event.window); break;
        case SDL_DISPLAYEVENT:
            for (auto& [window, state] : Windows().windows) PostMessage(window, WM_DISPLAYCHANGE, 0, 0);
            break;
        case SDL_MOUSEMOTION:
            PostToWindow(event.motion.windowID, WM_MOUSEMOVE, MouseKeyFlags(),
                         MakeLParam(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: TranslateButton(event.button); break;
        case SDL_MOUSEWHEEL: TranslateWheel(event.wheel); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: TranslateKey(event.key); break;
        case SDL_TEXTINPUT: TranslateText(event.text); break;
        case SDL_TEXTEDITING:
            TranslateEditingText(KeyboardWindow(event.edit.windowID), event.edit.text, event.edit.start);
            break;
#if SDL_VERSION_ATLEAST(2, 0, 22)
        case SDL_TEXTEDITING_EXT:
            TranslateEditingText(KeyboardWindow(event.editExt.windowID), event.editExt.text, event.editExt.start);
            // The text of this event is allocated by SDL and belongs to the receiver, so it is
            // freed once translated, and not before.
            SDL_free(event.editExt.text);
            break;
#endif
        case SDL_CLIPBOARDUPDATE: NotifyClipboardChanged(); break;
        default: break;  // SDL_QUIT included: closing is the window's WM_CLOSE
    }
}

void PumpWindowEvents() {
    if (!Windows().videoStarted) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) TranslateSDLEvent(event);
    // Timers and paints follow the drained events, so a window invalidated by one of them is
    // painted in this same pump.
    PostDueTimers();
    PostPaints();
}

// Returns true only when a WM_CHAR was posted. Printable keys give false because their text comes
// from SDL_TEXTINPUT; translating them here too would double each letter.
bool TranslateKeyMessage(const Message& message) {
    if (message.message != WM_KEYDOWN || message.window == 0) return false;
    const uint32_t key = uint32_t(message.wParam);
    // GetKeyState is asked rather than the translation's keys, as Control may have been released
    // since the key was queued. Ctrl+Z gives 'Z' - 'A' + 1 = 26; with Alt held as well there is no
    // character.
    uint32_t character = 0;
    if (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE)
        character = key;
    else if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0 && key >= 'A' && key <= 'Z')
        character = key - 'A' + 1;  // Ctrl+A is 1, as Windows translates it (with the key's own Control)
    if (character == 0) return false;
    // Keeps just the repeat count, the low word of the key message's lParam.
    return PostMessage(message.window, WM_CHAR, character, message.lParam & 0xFFFF);
}

void SetKeyDown(uint32_t virtualKey, bool down) { ApplyKeyTransition(Press(virtualKey, down)); }

void ClearKeyState() {
    Windows().keys.ReleaseAll();
    ApplyKeyTransition(KeyTransition{KeyTransition::Kind::ReleaseAll});
}

}  // namespace platform
