#pragma once
#include "platform/MessageQueue.h"

#include <cstdint>
#include <string>

struct SDL_Window;

// Top-level windows over SDL2, spoken to as Win32 windows: a window is a handle of the
// message queue's table with an SDL window behind it, and SDL's events come out of the
// queue as window messages (mouse with client coordinates and MK_ flags, keys as
// virtual-key codes, text input as one WM_CHAR per UTF-8 byte, activation, size and move,
// close, paint when invalidated, timers, display changes). Everything here runs on the
// main thread.
//
// The window manager owns the frame, so the stand-in's window rectangle is the client
// rectangle: AdjustWindowRectEx adds nothing, positions are those of the client area.
// Without a display (no X11 or Wayland, or SDL_VIDEODRIVER=dummy/offscreen) windows still
// exist and take events; SDL's offscreen driver is used when the default one fails.
namespace platform {

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// What WM_GETMINMAXINFO fills (lParam points at it).
struct MinMaxInfo {
    Point reserved;
    Point maxSize;
    Point maxPosition;
    Point minTrackSize;
    Point maxTrackSize;
};

// Window styles (GWL_STYLE) and extended styles (GWL_EXSTYLE).
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
constexpr uint32_t WS_EX_WINDOWEDGE = 0x00000100u;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200u;
constexpr uint32_t WS_EX_OVERLAPPEDWINDOW = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
constexpr int32_t GWL_STYLE = -16;
constexpr int32_t GWL_EXSTYLE = -20;

// ShowWindow commands.
constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOWNORMAL = 1;
constexpr int32_t SW_MAXIMIZE = 3;
constexpr int32_t SW_SHOW = 5;
constexpr int32_t SW_MINIMIZE = 6;
constexpr int32_t SW_RESTORE = 9;

// SetWindowPos.
constexpr WindowHandle HWND_TOPMOST = WindowHandle(-1);
constexpr WindowHandle HWND_NOTOPMOST = WindowHandle(-2);
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_FRAMECHANGED = 0x0020;

// WM_SIZE types, WM_ACTIVATE states, WM_SIZING edges.
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;
constexpr uint32_t WMSZ_LEFT = 1;
constexpr uint32_t WMSZ_RIGHT = 2;
constexpr uint32_t WMSZ_TOP = 3;
constexpr uint32_t WMSZ_TOPLEFT = 4;
constexpr uint32_t WMSZ_TOPRIGHT = 5;
constexpr uint32_t WMSZ_BOTTOM = 6;
constexpr uint32_t WMSZ_BOTTOMLEFT = 7;
constexpr uint32_t WMSZ_BOTTOMRIGHT = 8;

// Key flags of mouse messages (wParam).
constexpr uint32_t MK_LBUTTON = 0x01;
constexpr uint32_t MK_RBUTTON = 0x02;
constexpr uint32_t MK_SHIFT = 0x04;
constexpr uint32_t MK_CONTROL = 0x08;
constexpr uint32_t MK_MBUTTON = 0x10;
constexpr int32_t WHEEL_DELTA = 120;

// The code page of text that WM_CHAR carries when the keyboard has no language of its
// own: SDL delivers typed text as UTF-8.
constexpr uint32_t kCodePageUTF8 = 65001;

// Message-word helpers.
inline int32_t SignedLowWord(uintptr_t value) { return int16_t(uint16_t(value & 0xFFFF)); }
inline int32_t SignedHighWord(uintptr_t value) { return int16_t(uint16_t((value >> 16) & 0xFFFF)); }
inline LParam MakeLParam(int32_t low, int32_t high) {
    return LParam(uint32_t((uint32_t(low) & 0xFFFF) | (uint32_t(high) << 16)));
}

// Creates a hidden top-level window with the procedure; 0 when SDL has no video at all.
// The title is UTF-8. The first window starts SDL's video, the last one destroyed ends it.
WindowHandle CreateTopLevelWindow(WindowProc proc, void* userData, const char* title, uint32_t style,
                                  uint32_t exStyle);
// Sends WM_DESTROY, closes the SDL window and frees the handle.
bool DestroyTopLevelWindow(WindowHandle window);

// The SDL window behind a handle (null for none); Present draws into it.
SDL_Window* GetSDLWindow(WindowHandle window);
// Copies a 32-bit XRGB image (pitch in bytes) to the window's client area at (0, 0),
// clipped to it, and shows it. False when the window has no surface.
bool PresentPixels(WindowHandle window, const void* pixels, int32_t width, int32_t height, int32_t pitch);
// Fills the client area with a colour (0x00RRGGBB) and shows it.
bool FillClientArea(WindowHandle window, uint32_t rgb);
// The SDL video driver in use ("x11", "wayland", "dummy", "offscreen"; "" before any).
std::string VideoDriverName();
// Whether windows are seen by a user (not the dummy or offscreen driver).
bool HasVisibleDisplay();

bool ShowWindow(WindowHandle window, int32_t command);
bool IsWindowVisible(WindowHandle window);
bool IsIconic(WindowHandle window);
bool IsZoomed(WindowHandle window);
// The client rectangle in screen coordinates.
bool GetClientScreenRect(WindowHandle window, Rect* out);
bool ScreenToClient(WindowHandle window, Point* point);
bool ClientToScreen(WindowHandle window, Point* point);
// The frame is the window manager's: the rectangle stays as it is.
bool AdjustWindowRectEx(Rect* rect, uint32_t style, bool menu, uint32_t exStyle);
// Moves and sizes the client area (screen coordinates); WM_MOVE and WM_SIZE follow from
// SDL's events. WM_GETMINMAXINFO is asked first and its minimum applied.
bool MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags);
// Styles: WS_THICKFRAME makes the window resizable, WS_POPUP or no caption borderless,
// WS_EX_TOPMOST keeps it on top.
uint32_t GetWindowStyle(WindowHandle window, int32_t index);
uint32_t SetWindowStyle(WindowHandle window, int32_t index, uint32_t value);
// Full screen on the window's display at the desktop's mode, and back.
bool SetWindowFullScreen(WindowHandle window, bool on);

// Painting: an invalid visible window receives WM_PAINT once no other message waits.
bool InvalidateRect(WindowHandle window, bool erase);
bool ValidateRect(WindowHandle window);
bool IsWindowInvalid(WindowHandle window);
// Sends WM_PAINT at once when the window is invalid.
bool UpdateWindow(WindowHandle window);

// Timers post WM_TIMER with the id as wParam every period.
bool SetTimer(WindowHandle window, uintptr_t id, uint32_t periodMillis);
bool KillTimer(WindowHandle window, uintptr_t id);

// Activation follows SDL's keyboard focus.
WindowHandle GetActiveWindow();
WindowHandle SetActiveWindow(WindowHandle window);
// Mouse capture (SDL_CaptureMouse); releasing sends WM_CAPTURECHANGED to the old owner.
WindowHandle SetCapture(WindowHandle window);
bool ReleaseCapture();
WindowHandle GetCapture();
// Asks for one WM_MOUSELEAVE when the mouse next leaves the window.
bool TrackMouseLeave(WindowHandle window);

// GetKeyState is the message queue's (platform/MessageQueue.h).
// Sets one key's down state at once, both as events see it and as GetKeyState answers it
// (tests do; events go through the queue).
void SetKeyDown(uint32_t virtualKey, bool down);
// Forgets every key at once, in both (video stopping, tests starting clean).
void ClearKeyState();

// Lines one wheel notch scrolls (the system setting; 3 here).
uint32_t GetWheelScrollLines();
// The code page of the keyboard's language; kCodePageUTF8 for SDL text. A language id
// (low word of a keyboard layout) gives that language's ANSI code page.
uint32_t KeyboardInputCodePage();
uint32_t AnsiCodePageOfLanguage(uint16_t languageId);

// Monitors are SDL displays: handle = display index + 1.
using MonitorHandle = uintptr_t;
struct MonitorInfo {
    std::string deviceName;
    Rect monitor;
    Rect workArea;             // the monitor without panels and task bars
    int32_t widthMillimetres;  // 0 when the display does not say
    int32_t heightMillimetres;
};
// The monitor holding most of the window; 0 when it is on none.
MonitorHandle MonitorFromWindow(WindowHandle window);
bool GetMonitorInfo(MonitorHandle monitor, MonitorInfo* out);

// Moves the mouse pointer (screen coordinates). The cursor's look and display counter
// are in platform/Cursor.h.
bool SetCursorPos(int32_t x, int32_t y);
// The mouse pointer's position in screen coordinates; false without video.
bool GetCursorPos(Point* out);

// The primary display's desktop size and bits per pixel (bytes x 8, so 32 for 8-8-8
// pixels kept in 4 bytes); false without video.
struct ScreenMetrics {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
};
bool GetScreenMetrics(ScreenMetrics* out);
// Moves the mouse pointer to a point of the window's client area. Nothing happens (false)
// without a visible display (the dummy driver has no pointer to move).
bool SetCursorClientPos(WindowHandle window, int32_t x, int32_t y);

// Keeps the screen saver and display power saving away (false lets them run).
void KeepDisplayAwake(bool on);

}  // namespace platform
