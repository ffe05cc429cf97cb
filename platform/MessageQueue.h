#pragma once
#include "platform/KeyTable.h"

#include <cstdint>
#include <functional>

// A Win32-style message queue for the main thread. Windows are handles from a handle
// table, each with its procedure; messages are {handle, message, wParam, lParam} with
// pointer-sized parameters. Any thread may post; peek, translate and dispatch run on the
// main thread. Posted messages come out in order; a quit request (PostQuitMessage) comes
// out as WM_QUIT once no posted message is waiting, as on Windows. The queue also keeps
// the key state that GetKeyState answers: it follows the input messages as they are taken
// out, so a message is handled with the keys as they were when its event came in, however
// many later events already wait behind it.
namespace platform {

using WindowHandle = uintptr_t;  // 0 is no window (thread messages)
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;
using WindowProc = LResult (*)(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

// Message numbers (the Win32 values).
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SETTINGCHANGE = 0x001A;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr uint32_t WM_INPUTLANGCHANGE = 0x0051;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_SIZING = 0x0214;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_ENTERSIZEMOVE = 0x0231;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
constexpr uint32_t WM_USER = 0x0400;

// PeekMessage removal flags.
constexpr uint32_t PM_NOREMOVE = 0x0;
constexpr uint32_t PM_REMOVE = 0x1;
// Polls the window system only if it was not polled within the last millisecond: a loop
// that peeks many times a millisecond would spend its time in the poll's system calls.
constexpr uint32_t PM_POLLPACED = 0x8000;

struct Message {
    WindowHandle window = 0;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    uint32_t time = 0;  // milliseconds of the monotonic clock when posted
};

// Window handle table. A handle is never reused while the process runs.
WindowHandle CreateWindowHandle(WindowProc proc, void* userData = nullptr);
bool DestroyWindowHandle(WindowHandle window);
bool IsWindowHandle(WindowHandle window);
void* GetWindowUserData(WindowHandle window);
bool SetWindowUserData(WindowHandle window, void* userData);
// Replaces a window's procedure; answers the previous one (null for no such window).
WindowProc SetWindowProc(WindowHandle window, WindowProc proc);

// Queues a message (any thread). A window handle that is not in the table answers false;
// handle 0 posts a thread message, which dispatch delivers to nobody.
bool PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
// Queues an input message with what its event did to the keys (main thread).
bool PostInputMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam, KeyTransition transition);
// Asks the loop to end: WM_QUIT with the code as wParam comes out after the posted
// messages (any thread).
void PostQuitMessage(int32_t exitCode);
// Calls the window procedure at once on the calling thread; 0 for an unknown handle.
LResult SendMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

// Takes the first waiting message whose window matches (0: any) and whose number lies in
// [first, last] (both 0: all); false when none waits. With PM_REMOVE it is removed.
bool PeekMessage(Message* out, WindowHandle window, uint32_t first, uint32_t last, uint32_t remove);
// Waits until a message arrives; false when the wait gave up (timeout in microseconds,
// 0xFFFFFFFF waits without limit).
bool WaitMessage(uint32_t timeoutMicros = 0xFFFFFFFFu);
// Key state as the input messages taken out so far left it (PeekMessage with PM_REMOVE,
// GetMessage): bit 0x8000 down (negative as a short), bit 1 toggled. Virtual-key codes,
// the generic and sided modifiers and VK_LBUTTON, VK_RBUTTON, VK_MBUTTON included.
int16_t GetKeyState(uint32_t virtualKey);
// Moves that key state at once, as taking out a message with the transition would.
void ApplyKeyTransition(KeyTransition transition);
// Blocks for the next message; false for WM_QUIT (stored in out).
bool GetMessage(Message* out);
// Turns key messages into character messages when a translator is installed (the window
// layer installs one); answers whether it posted anything.
bool TranslateMessage(const Message* message);
// Calls the procedure of the message's window; 0 for thread messages and unknown handles.
LResult DispatchMessage(const Message* message);

// Messages waiting (not counting a pending quit).
size_t PendingMessageCount();
// Drops every waiting message and a pending quit (tests start from an empty queue).
void ClearMessageQueue();

// The window layer feeds its events through a source: Pump posts what has arrived
// (called by Peek and Wait on the main thread). While a source is installed, waiting
// polls it every few milliseconds.
using MessagePump = std::function<void()>;
void SetMessagePump(MessagePump pump);
using MessageTranslator = std::function<bool(const Message&)>;
void SetMessageTranslator(MessageTranslator translator);

}  // namespace platform
