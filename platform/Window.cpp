/*
 * Provides Windows-style window calls on top of SDL. Each handle leads to a WindowState in one
 * shared WindowSystem, which also holds the active window, the mouse capture and the hooks that
 * were replaced. The first CreateTopLevelWindow starts SDL video, and destroying the last window
 * stops it again. Messages pass through StandInProc to the window's own procedure, which may
 * change the table, so code that sends one must look the state up again before using it. Painting
 * is driven by the state's invalid flag, which ShowWindow and InvalidateRect set and ValidateRect
 * clears.
 */
#include "platform/Window.h"

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/WindowState.h"
#include "platform/WindowTitle.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

// The object is never deleted, so no destructor of the window table runs while the process shuts
// down.
WindowSystem& Windows() {
    static WindowSystem* system = new WindowSystem;  // main thread only; lives until exit
    return *system;
}

// The pointer leads into the table and is good only while the window exists. Don't keep it across
// a SendMessage, since the procedure may destroy the window.
WindowState* FindWindowState(WindowHandle window) {
    auto found = Windows().windows.find(window);
    return found == Windows().windows.end() ? nullptr : &found->second;
}

// Goes through all windows, and gives 0 when the SDL id belongs to none of them.
WindowHandle FindWindowOfSDL(uint32_t sdlId) {
    for (auto& [handle, state] : Windows().windows)
        if (state.sdlId == sdlId) return handle;
    return 0;
}

namespace {

// Every window's messages go through here first, so that a dispatched WM_PAINT lets the
// next invalidation post another one.
LResult StandInProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    WindowState* state = FindWindowState(window);
    if (!state) return 0;
    // Cleared before the procedure runs, so that an invalidation made while painting can already
    // post the next WM_PAINT.
    if (message == WM_PAINT) state->paintPosted = false;
    // Copied out of the state first, because the procedure may destroy the window and its state
    // with it.
    WindowProc proc = state->proc;
    return proc ? proc(window, message, wParam, lParam) : 0;
}

void TellNoDisplay(const std::string& reason) {
    const std::string text = "window: no display (" + reason + "); windows are kept offscreen\n";
    WriteDebuggerText(text);
    std::fputs(text.c_str(), stderr);
}

// A null name means that no driver is running, which counts as offscreen too.
bool IsOffscreenDriver(const char* name) {
    return !name || std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0;
}

// SDL falls back to its offscreen driver on its own when the display the environment
// names cannot be opened; without this the program would run unseen and say nothing.
// Said once: video may start again after a stop, and the display does not come back.
void TellWhenNamedDisplayFailed() {
    static bool told = false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // A driver named in SDL_VIDEODRIVER was asked for, so an offscreen one is then no surprise
    // worth reporting.
    if (told || (asked && *asked)) return;
    if (!IsOffscreenDriver(SDL_GetCurrentVideoDriver())) return;
    // With neither variable set no display was named, so a run without a screen stays quiet.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* display = std::getenv(variable);
        if (display && *display) {
            TellNoDisplay(std::string(variable) + " " + display + " cannot be opened");
            told = true;
            return;
        }
    }
}

bool StartVideo() {
    WindowSystem& system = Windows();
    // Further windows share the video that is already running, so the hooks below are installed
    // once per start.
    if (system.videoStarted) return true;
    // Ctrl+C and SIGTERM keep their usual meaning; closing the last window is the
    // program's decision, not SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The click that activates the window counts, as it does on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Frames are finished pixels from the software rasterizer: the window's plain
    // framebuffer takes them. An accelerated one would make SDL recreate the window for
    // OpenGL on its first frame, and whoever holds the old window id (a screen reader, a
    // capture tool) would lose it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Up to three attempts: SDL's own choice, then "offscreen", then "dummy". The hints are set
    // before each attempt because SDL picks its driver during initialization.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        TellNoDisplay(SDL_GetError());
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        }
    }
    // Set before the calls below, because HasVisibleDisplay answers false until video counts as
    // started.
    system.videoStarted = true;
    TellWhenNamedDisplayFailed();
    SDL_StartTextInput();
    SetMessagePump(&PumpWindowEvents);
    SetMessageTranslator(&TranslateKeyMessage);
    // The setter that was there before is kept so that StopVideo can put it back. A handle without
    // an SDL window is ignored.
    system.previousTitleSetter = SetWindowTitleSetter([](uintptr_t window, const std::string& title) {
        if (SDL_Window* sdl = GetSDLWindow(window)) SDL_SetWindowTitle(sdl, title.c_str());
    });
    // On an offscreen driver a message box could be neither seen nor answered, so the existing
    // hook stays. The flag records the choice for StopVideo.
    system.messageBoxHookInstalled = HasVisibleDisplay();
    if (system.messageBoxHookInstalled) system.previousMessageBoxHook = SetMessageBoxHook(&ShowSDLMessageBox);
    return true;
}

void StopVideo() {
    WindowSystem& system = Windows();
    if (!system.videoStarted) return;
    // The pump, translator and hooks are taken down before SDL quits, so that none of them calls
    // into a stopped video system.
    SetMessagePump(nullptr);
    SetMessageTranslator(nullptr);
    SetWindowTitleSetter(std::move(system.previousTitleSetter));
    // Restored only when StartVideo replaced it; otherwise an empty saved hook would overwrite the
    // one in use.
    if (system.messageBoxHookInstalled) SetMessageBoxHook(std::move(system.previousMessageBoxHook));
    system.messageBoxHookInstalled = false;
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    system.videoStarted = false;
    // Handles and held keys belong to the session that ends here. A key still down would otherwise
    // count as pressed after a restart, since its release is never seen.
    system.active = 0;
    system.capture = 0;
    ClearKeyState();
}

// SDL flags for a style: resizable with a thick frame, borderless as a pop-up or
// without a caption.
void ApplyStyle(WindowState& state) {
    SDL_SetWindowResizable(state.sdl, (state.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    // WS_CAPTION is made of two bits, one of which is WS_BORDER, so the whole mask is compared: a
    // style with WS_BORDER alone has no caption and becomes borderless.
    const bool bordered = !(state.style & WS_POPUP) && (state.style & WS_CAPTION) == WS_CAPTION;
    SDL_SetWindowBordered(state.sdl, bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(state.sdl, (state.exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
}

// Asks the procedure for its minimum tracking size and hands it to SDL.
void ApplyMinimumSize(WindowHandle window, WindowState& state) {
    MinMaxInfo info{};
    // Set before asking, so a procedure that ignores the message leaves a minimum of 1 by 1. The
    // max calls below keep a zero or negative answer from SDL, which accepts positive sizes only.
    info.minTrackSize = {1, 1};
    SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&info));
    SDL_SetWindowMinimumSize(state.sdl, std::max(info.minTrackSize.x, 1), std::max(info.minTrackSize.y, 1));
}

}  // namespace

WindowHandle CreateTopLevelWindow(WindowProc proc, void* userData, const char* title, uint32_t style,
                                  uint32_t exStyle) {
    if (!StartVideo()) return 0;
    // Created hidden, so that style and size can be settled before the window appears; ShowWindow
    // makes it visible.
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       kDefaultClientWidth, kDefaultClientHeight, SDL_WINDOW_HIDDEN);
    if (!sdl) {
        WriteDebuggerText(std::string("window: SDL_CreateWindow failed: ") + SDL_GetError() + "\n");
        // Stops the video that may have been started just for this window; other open windows keep
        // it running.
        if (Windows().windows.empty()) StopVideo();
        return 0;
    }
    // The handle is bound to StandInProc, while the caller's procedure goes into the state, where
    // StandInProc finds it.
    WindowHandle handle = CreateWindowHandle(&StandInProc, userData);
    WindowState& state = Windows().windows[handle];
    state.sdl = sdl;
    state.sdlId = SDL_GetWindowID(sdl);
    state.proc = proc;
    state.style = style;
    state.exStyle = exStyle;
    ApplyStyle(state);
    return handle;
}

bool DestroyTopLevelWindow(WindowHandle window) {
    WindowState* state = FindWindowState(window);
    if (!state) return false;
    // Sent while the SDL window and the state still exist, so the procedure can use the window one
    // last time.
    SendMessage(window, WM_DESTROY, 0, 0);
    WindowSystem& system = Windows();
    // Done before the entry is erased, because the WM_CAPTURECHANGED it sends needs the state to
    // reach the procedure.
    if (system.capture == window) ReleaseCapture();
    if (system.active == window) system.active = 0;
    state = FindWindowState(window);  // the procedure may have changed the table
    // The state is gone when the procedure destroyed the window itself during WM_DESTROY; the SDL
    // window must not be destroyed twice.
    if (state) {
        SDL_DestroyWindow(state->sdl);
        system.windows.erase(window);
    }
    DestroyWindowHandle(window);
    // Without windows there is no need for video; the next CreateTopLevelWindow starts it again.
    if (system.windows.empty()) StopVideo();
    return true;
}

SDL_Window* GetSDLWindow(WindowHandle window) {
    WindowState* state = FindWindowState(window);
    return state ? state->sdl : nullptr;
}

bool PresentPixels(WindowHandle window, const void* pixels, int32_t width, int32_t height, int32_t pitch) {
    SDL_Window* sdl = GetSDLWindow(window);
    // The pitch is the length of a row in bytes at 4 bytes per pixel. A width of 640 needs at
    // least 2560; a larger pitch means padded rows.
    if (!sdl || !pixels || width <= 0 || height <= 0 || pitch < width * 4) return false;
    // SDL owns this surface, so it must not be freed. It is fetched for each frame because a
    // resize makes the old one invalid.
    SDL_Surface* target = SDL_GetWindowSurface(sdl);
    if (!target) return false;
    // Wraps the caller's pixels without copying them, and freeing the surface leaves them alone.
    // The const_cast is needed for the signature only: the blit just reads.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), width, height, 32, pitch,
                                                             SDL_PIXELFORMAT_RGB888);
    if (!source) return false;
    // The image is clipped, not scaled: an 800 by 600 image in a 640 by 480 window shows its top
    // left 640 by 480 pixels.
    SDL_Rect area{0, 0, std::min(width, target->w), std::min(height, target->h)};
    const bool copied = SDL_BlitSurface(source, &area, target, &area) == 0;
    // Freed before the result is used, so a failed blit does not leak the surface.
    SDL_FreeSurface(source);
    return copied && SDL_UpdateWindowSurface(sdl) == 0;
}

bool FillClientArea(WindowHandle window, uint32_t rgb) {
    SDL_Window* sdl = GetSDLWindow(window);
    if (!sdl) return false;
    SDL_Surface* target = SDL_GetWindowSurface(sdl);
    if (!target) return false;
    // The argument is 0xRRGGBB: 0xFF8000 splits into red 255, green 128 and blue 0, which SDL then
    // packs in the surface's own pixel format.
    const uint32_t colour = SDL_MapRGB(target->format, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    return SDL_FillRect(target, nullptr, colour) == 0 && SDL_UpdateWindowSurface(sdl) == 0;
}

std::string VideoDriverName() {
    // The name is empty while video is stopped.
    const char* name = Windows().videoStarted ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

bool HasVisibleDisplay() {
    return Windows().videoStarted && !IsOffscreenDriver(SDL_GetCurrentVideoDriver());
}

bool ShowWindow(WindowHandle window, int32_t command) {
    WindowState* state = FindWindowState(window);
    if (!state) return false;
    // Read before the change, because the result tells whether the window was visible earlier, as
    // on Windows, and not whether the command worked.
    const bool wasVisible = IsWindowVisible(window);
    switch (command) {
        case SW_HIDE: SDL_HideWindow(state->sdl); break;
        case SW_MINIMIZE: SDL_MinimizeWindow(state->sdl); break;
        case SW_MAXIMIZE:
            // The window may still be hidden, as it is after creation, so it is shown as well as
            // maximized.
            SDL_ShowWindow(state->sdl);
            SDL_MaximizeWindow(state->sdl);
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            SDL_ShowWindow(state->sdl);
            SDL_RestoreWindow(state->sdl);
            break;
        // Commands without a case of their own just show the window.
        default: SDL_ShowWindow(state->sdl); break;
    }
    // Marks the content for painting after every command but SW_HIDE.
    if (command != SW_HIDE) state->invalid = true;
    return wasVisible;
}

bool IsWindowVisible(WindowHandle window) {
    WindowState* state = FindWindowState(window);
    // Asks SDL for the present flags instead of keeping a copy, so changes made by the user or the
    // desktop count too.
    return state && (SDL_GetWindowFlags(state->sdl) & SDL_WINDOW_SHOWN) != 0;
}

bool IsIconic(WindowHandle window) {
    WindowState* state = FindWindowState(window);
    return state && (SDL_GetWindowFlags(state->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool IsZoomed(WindowHandle window) {
    WindowState* state = FindWindowState(window);
    return state && (SDL_GetWindowFlags(state->sdl) & SDL_WINDOW_MAXIMIZED) != 0;
}

bool GetClientScreenRect(WindowHandle window, Rect* out) {
    WindowState* state = FindWindowState(window);
    if (!state || !out) return false;
    int x = 0, y = 0, w = 0, h = 0;
    // SDL's position and size describe the client area, so no frame has to be subtracted. A window
    // at 100, 50 with 640 by 480 pixels gives right 740 and bottom 530, both just outside the
    // area.
    SDL_GetWindowPosition(state->sdl, &x, &y);
    SDL_GetWindowSize(state->sdl, &w, &h);
    *out = Rect{x, y, x + w, y + h};
    return true;
}

bool ScreenToClient(WindowHandle window, Point* point) {
    Rect rect;
    // On failure the point keeps its old values.
    if (!point || !GetClientScreenRect(window, &rect)) return false;
    point->x -= rect.left;
    point->y -= rect.top;
    return true;
}

bool ClientToScreen(WindowHandle window, Point* point) {
    Rect rect;
    if (!point || !GetClientScreenRect(window, &rect)) return false;
    // The reverse of ScreenToClient: with the client area starting at x = 100, client x 5 becomes
    // screen x 105.
    point->x += rect.left;
    point->y += rect.top;
    return true;
}

// Positions and sizes in this module are those of the client area, so the rectangle needs no room
// for a frame and stays unchanged whatever the style.
bool AdjustWindowRectEx(Rect* rect, uint32_t, bool, uint32_t) { return rect != nullptr; }

bool MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    WindowState* state = FindWindowState(window);
    if (!state) return false;
    // Renews the minimum before resizing, so SDL applies the current one to the new size.
    ApplyMinimumSize(window, *state);
    // The procedure has just run for WM_GETMINMAXINFO and may have destroyed the window, so the
    // old pointer can't be used.
    state = FindWindowState(window);
    if (!state) return false;
    SDL_SetWindowPosition(state->sdl, x, y);
    SDL_SetWindowSize(state->sdl, std::max(width, 1), std::max(height, 1));
    if (repaint) state->invalid = true;
    return true;
}

bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags) {
    WindowState* state = FindWindowState(window);
    if (!state) return false;
    if (!(flags & SWP_NOZORDER)) {
        // Topmost or not is the only stacking order taken from insertAfter; another window's
        // handle changes no style bit.
        if (insertAfter == HWND_TOPMOST) state->exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST) state->exStyle &= ~WS_EX_TOPMOST;
    }
    if (flags & SWP_FRAMECHANGED) ApplyStyle(*state);
    // ApplyStyle is also what hands the topmost bit to SDL, so a change of order needs it even
    // without SWP_FRAMECHANGED.
    if (!(flags & SWP_NOZORDER)) ApplyStyle(*state);
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(state->sdl, x, y);
    if (!(flags & SWP_NOSIZE)) SDL_SetWindowSize(state->sdl, std::max(width, 1), std::max(height, 1));
    // A hidden window is not raised; moving or sizing it must not bring it up.
    if (!(flags & SWP_NOACTIVATE) && IsWindowVisible(window)) SDL_RaiseWindow(state->sdl);
    return true;
}

uint32_t GetWindowStyle(WindowHandle window, int32_t index) {
    WindowState* state = FindWindowState(window);
    if (!state) return 0;
    // Any index other than GWL_EXSTYLE means the ordinary style.
    return index == GWL_EXSTYLE ? state->exStyle : state->style;
}

uint32_t SetWindowStyle(WindowHandle window, int32_t index, uint32_t value) {
    WindowState* state = FindWindowState(window);
    if (!state) return 0;
    uint32_t& slot = index == GWL_EXSTYLE ? state->exStyle : state->style;
    // Saved before the overwrite. A result of 0 is ambiguous: the handle is unknown, or the old
    // style was 0.
    const uint32_t previous = slot;
    slot = value;
    ApplyStyle(*state);
    return previous;
}

bool SetWindowFullScreen(WindowHandle window, bool on) {
    WindowState* state = FindWindowState(window);
    if (!state) return false;
    // This mode covers the desktop at its present resolution and so needs no change of display
    // mode; 0 returns to a normal window.
    return SDL_SetWindowFullscreen(state->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool InvalidateRect(WindowHandle window, bool) {
    WindowState* state = FindWindowState(window);
    if (!state) return false;
    // Just a mark for the whole window, so repeated calls before the next paint merge into one.
    state->invalid = true;
    return true;
}

bool ValidateRect(WindowHandle window) {
    WindowState* state = FindWindowState(window);
    if (!state) return false;
    state->invalid = false;
    return true;
}

bool IsWindowInvalid(WindowHandle window) {
    WindowState* state = FindWindowState(window);
    return state && state->invalid;
}

bool UpdateWindow(WindowHandle window) {
    WindowState* state = FindWindowState(window);
    if (!state) return false;
    // Paints at once instead of waiting for the message loop. A hidden window stays invalid.
    // Sending WM_PAINT does not clear the mark here; that takes a ValidateRect.
    if (state->invalid && IsWindowVisible(window)) SendMessage(window, WM_PAINT, 0, 0);
    return true;
}

bool SetTimer(WindowHandle window, uintptr_t id, uint32_t periodMillis) {
    WindowState* state = FindWindowState(window);
    if (!state) return false;
    // Periods below 10 ms are raised to 10, so 0 or 3 becomes 10 while 16 stays 16. Setting an id
    // again replaces its timer and counts from now.
    const uint64_t period = std::max<uint32_t>(periodMillis, 10);
    state->timers[id] = WindowTimer{period, MonotonicMilliseconds() + period};
    return true;
}

bool KillTimer(WindowHandle window, uintptr_t id) {
    WindowState* state = FindWindowState(window);
    // False when the window is unknown or has no timer with this id.
    return state && state->timers.erase(id) != 0;
}

WindowHandle GetActiveWindow() { return Windows().active; }

WindowHandle SetActiveWindow(WindowHandle window) {
    WindowSystem& system = Windows();
    const WindowHandle previous = system.active;
    WindowState* state = FindWindowState(window);
    // Raising is a request to the desktop. The active handle is not changed here, so
    // GetActiveWindow may still name the old window right afterwards.
    if (state && IsWindowVisible(window)) SDL_RaiseWindow(state->sdl);
    return previous;
}

WindowHandle SetCapture(WindowHandle window) {
    WindowSystem& system = Windows();
    const WindowHandle previous = system.capture;
    // An unknown handle leaves the present capture as it is.
    if (!FindWindowState(window)) return previous;
    // The old holder is told first and gets the new holder's handle in lParam. Taking the capture
    // again for the same window sends nothing.
    if (previous && previous != window) SendMessage(previous, WM_CAPTURECHANGED, 0, LParam(window));
    system.capture = window;
    SDL_CaptureMouse(SDL_TRUE);
    return previous;
}

bool ReleaseCapture() {
    WindowSystem& system = Windows();
    const WindowHandle previous = system.capture;
    // Cleared before the message goes out, so a handler that calls GetCapture sees none, and one
    // that calls ReleaseCapture again finds nobody to notify and does not recurse.
    system.capture = 0;
    SDL_CaptureMouse(SDL_FALSE);
    if (previous) SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

WindowHandle GetCapture() { return Windows().capture; }

bool TrackMouseLeave(WindowHandle window) {
    WindowState* state = FindWindowState(window);
    if (!state) return false;
    state->trackLeave = true;
    return true;
}

// Three lines per notch is the usual Windows default; no desktop setting is read.
uint32_t GetWheelScrollLines() { return 3; }

// SDL delivers typed text as UTF-8, so this does not depend on the keyboard layout.
uint32_t KeyboardInputCodePage() { return kCodePageUTF8; }

uint32_t AnsiCodePageOfLanguage(uint16_t languageId) {
    // The low 10 bits of a language id name the language and the upper 6 its regional variant:
    // 0x0411 & 0x3FF is 0x11, which gives 932.
    switch (languageId & 0x3FF) {  // the primary language
        case 0x11: return 932;      // Japanese
        case 0x12: return 949;      // Korean
        // Chinese is the one case that needs the full id, since the script depends on the region:
        // 0x0404 gives 950 for traditional characters, 0x0804 gives 936 for simplified ones.
        case 0x04: return (languageId == 0x0404 || languageId == 0x0C04 || languageId == 0x1404) ? 950 : 936;
        case 0x19: case 0x22: case 0x23: case 0x02: case 0x2F: case 0x1C: return 1251;  // Cyrillic
        case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x24: case 0x1A: return 1250;  // Central Europe
        case 0x08: return 1253;  // Greek
        case 0x1F: return 1254;  // Turkish
        case 0x0D: return 1255;  // Hebrew
        case 0x01: return 1256;  // Arabic
        case 0x25: case 0x26: case 0x27: return 1257;  // Baltic
        case 0x2A: return 1258;  // Vietnamese
        case 0x1E: return 874;   // Thai
        case 0x00: return 0;     // no language: no ANSI code page
        default: return 1252;
    }
}

MonitorHandle MonitorFromWindow(WindowHandle window) {
    WindowState* state = FindWindowState(window);
    if (!state) return 0;
    const int index = SDL_GetWindowDisplayIndex(state->sdl);
    // Handles are the display index plus one, so that 0 can mean "no monitor": display 0 has
    // handle 1. GetMonitorInfo takes the one off again.
    return index < 0 ? 0 : MonitorHandle(index) + 1;
}

bool GetMonitorInfo(MonitorHandle monitor, MonitorInfo* out) {
    if (!out || monitor == 0 || !Windows().videoStarted) return false;
    const int index = int(monitor - 1);
    // A handle may outlive its display when a monitor is unplugged. SDL's negative error result is
    // caught by the same comparison.
    if (index >= SDL_GetNumVideoDisplays()) return false;
    SDL_Rect bounds{}, usable{};
    if (SDL_GetDisplayBounds(index, &bounds) != 0) return false;
    // The usable area leaves out panels and docks; when it is not known, the full bounds stand in.
    if (SDL_GetDisplayUsableBounds(index, &usable) != 0) usable = bounds;
    const char* name = SDL_GetDisplayName(index);
    out->deviceName = name ? name : "";
    out->monitor = Rect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    out->workArea = Rect{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    // Zero stands for an unknown physical size and remains when SDL reports no usable DPI.
    out->widthMillimetres = 0;
    out->heightMillimetres = 0;
    float horizontalDpi = 0, verticalDpi = 0;
    if (SDL_GetDisplayDPI(index, nullptr, &horizontalDpi, &verticalDpi) == 0 && horizontalDpi > 0 && verticalDpi > 0) {
        // Pixels over dots per inch give inches, 25.4 turns them into millimetres, and the added
        // 0.5 rounds: 1920 pixels at 96 DPI are 20 inches, so 508.
        out->widthMillimetres = int32_t(bounds.w / horizontalDpi * 25.4f + 0.5f);
        out->heightMillimetres = int32_t(bounds.h / verticalDpi * 25.4f + 0.5f);
    }
    return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
    // Without video there is no pointer to move. The coordinates are those of the whole desktop.
    if (!Windows().videoStarted) return false;
    return SDL_WarpMouseGlobal(x, y) == 0;
}

bool GetCursorPos(Point* out) {
    if (!out || !Windows().videoStarted) return false;
    int x = 0, y = 0;
    // The global query works wherever the pointer is, also outside the program's windows.
    SDL_GetGlobalMouseState(&x, &y);
    *out = Point{x, y};
    return true;
}

bool GetScreenMetrics(ScreenMetrics* out) {
    if (!out || !Windows().videoStarted) return false;
    SDL_DisplayMode mode{};
    // Measures display 0 only. The depth below is the storage size: a format with 24 colour bits
    // kept in 4 bytes is reported as 32.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *out = ScreenMetrics{mode.w, mode.h, int32_t(SDL_BYTESPERPIXEL(mode.format)) * 8};
    return true;
}

bool SetCursorClientPos(WindowHandle window, int32_t x, int32_t y) {
    SDL_Window* sdl = GetSDLWindow(window);
    // The coordinates are relative to the window, and an offscreen driver is refused. SDL's call
    // returns nothing, so true means the request was made.
    if (!sdl || !HasVisibleDisplay()) return false;
    SDL_WarpMouseInWindow(sdl, x, y);
    return true;
}

void KeepDisplayAwake(bool on) {
    // A request made before video starts is dropped, not remembered. Calls are not counted either:
    // one call with false undoes any number with true.
    if (!Windows().videoStarted) return;
    if (on)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

}  // namespace platform
