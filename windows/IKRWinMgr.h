#pragma once
#include "framework/com/KRWinMessage.h"

#include <cstdint>

class cIKRWin;
class cIKRFrameWork;
class cIKRWinMessageHook;
class cIBQCursorSet;
class cBQKeyState;
namespace nKRGraphic4 {
class cIInputWindowControl;
}

// Records the window manager posts through the message server around a modal dialog:
// {kind, dialog id, dialog window, modal depth outside the dialog}.
enum : uint32_t {
    kKRWinModalBeginRecord = 0x62ba7b42,
    kKRWinModalEndRecord = 0x62ba7b43,
};
// The message-box request the window manager sends on the second message server before it
// makes a box of its own: data 1 holds the interface id wanted (cIKRWinMsgBox); a listener
// that supplies the dialog puts it into the message's object 2.
inline constexpr uint32_t kKRWinMessageBoxRequest = 0x62ba7b44;
// The Win32 message number of the modal end: wParam the dialog id, lParam the result.
inline constexpr uint32_t kKRWinModalEndMessage = 0x700;

// The window manager: the framework service every window registers with. It owns the root
// window, knows which windows are live, holds the mouse capture, the keyboard focus and the
// mouse-over window, queues posted messages (postable from any thread), defers deletions
// during broadcasts and ticks the windows that ask for it. Everything but posting runs on
// the main thread.
class cIKRWinMgr : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x000005a4;
    static constexpr uint32_t kServiceID = 0xa417445e;
    static constexpr int32_t kServicePriority = 1250000;

    virtual cIKRWin* GetRootWindow() = 0;
    virtual bool SetRootWindow(cIKRWin* window) = 0;
    virtual bool QueryRootWindow(uint32_t iid, void** out) = 0;
    virtual bool RepaintAll() = 0;
    virtual bool SendMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) = 0;
    virtual bool SendMessage(cIKRWin* target, cKRWinMessage* message) = 0;
    // Null target: every registered window.
    virtual bool PostMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) = 0;
    virtual bool PostMessage(cIKRWin* target, const cKRWinMessage* message) = 0;
    virtual bool DeliverPostedMessages() = 0;
    virtual bool RegisterWindow(cIKRWin* window) = 0;
    virtual bool UnregisterWindow(cIKRWin* window) = 0;
    // Drops capture, focus and mouse-over held by the window or inside it.
    virtual bool ForgetWindow(cIKRWin* window) = 0;
    virtual bool DeleteWindow(cIKRWin* window) = 0;
    virtual bool IsWindowValid(cIKRWin* window) = 0;
    virtual cIKRWin* RootWindowAtPoint(int32_t x, int32_t y) = 0;
    virtual bool SetMouseOver(cIKRWin* window) = 0;
    virtual cIKRWin* GetMouseOver() = 0;
    virtual bool StartTicks(cIKRWin* window) = 0;
    virtual bool StopTicks(cIKRWin* window) = 0;
    virtual cIKRWin* GetCapture() = 0;
    virtual bool SetCapture(cIKRWin* window) = 0;
    virtual bool ReleaseCapture(cIKRWin* window) = 0;
    virtual cIBQCursorSet* GetCursorSet() = 0;
    // Shows or hides the system's mouse pointer.
    virtual bool ShowCursor(bool on) = 0;
    virtual bool GetMousePos(int32_t* x, int32_t* y) = 0;
    virtual bool GetMousePosIn(cIKRWin* window, int32_t* x, int32_t* y) = 0;
    // Records the position (root coordinates) and moves the pointer there in the program's
    // window; true when the pointer moved.
    virtual bool SetMousePos(int32_t x, int32_t y) = 0;
    virtual cIKRWin* GetFocus() = 0;
    // The focus window afterwards.
    virtual cIKRWin* SetFocus(cIKRWin* window) = 0;
    virtual cBQKeyState* GetKeyboardState() = 0;
    virtual bool AddGlobalHook(cIKRWinMessageHook* hook) = 0;
    virtual bool RemoveGlobalHook(cIKRWinMessageHook* hook) = 0;
    virtual bool MarkAllDirty() = 0;
    virtual bool DeleteWindowNow(cIKRWin* window) = 0;
    virtual bool FlushDeletions() = 0;
    virtual bool IsPendingDeletion(cIKRWin* window) = 0;
    virtual bool BeginDeferDeletions() = 0;
    virtual bool EndDeferDeletions() = 0;
    virtual bool SendTicks() = 0;
    virtual bool OfferToGlobalHooks(cKRWinMessage* message) = 0;
    // Milliseconds of the manager's monotonic clock (ticks and fades read it).
    virtual uint32_t GetMilliseconds() = 0;

    // Input from the device window, in root coordinates: mouse messages go to the capture
    // window, the modal window or the window under the mouse; key messages to the focus.
    virtual bool ProcessMouseMessage(cKRWinMessage* message) = 0;
    virtual bool ProcessKeyMessage(cKRWinMessage* message) = 0;
    // Has the device window post the Win32 message of a window message kind, so that it
    // comes back through the normal input path. The words are pointer-sized: the modal end
    // carries the dialog's pointer.
    virtual bool SimulateInput(uint32_t kind, uintptr_t modifiers, uintptr_t lparam) = 0;
    virtual bool SimulateMouse(uint32_t kind, int32_t x, int32_t y, uint32_t modifiers) = 0;
    // No reference added; null before the manager starts or without a device window.
    virtual nKRGraphic4::cIInputWindowControl* GetDeviceWindow() = 0;

    // Modal dialogs. DoModal runs the window in a nested message loop until the modal-end
    // message for it arrives, and answers the result it carries: kModalFailed when the
    // dialog cannot run, kModalQuit when WM_QUIT ended the loop (posted again, so every
    // outer loop ends too). The window gets the focus, input outside it reaches nobody;
    // afterwards the focus goes back.
    static constexpr int32_t kModalFailed = int32_t(0x80000000u);
    static constexpr int32_t kModalQuit = int32_t(0x80000001u);
    virtual int32_t DoModal(cIKRWin* window) = 0;
    virtual bool IsModalActive() = 0;
    virtual int32_t GetModalDepth() = 0;
    // Ends the dialog run under that id (the dialog window's pointer) with the result, by
    // posting the modal-end message.
    virtual bool EndModal(uintptr_t id, int32_t result) = 0;
    bool EndModal(cIKRWin* dialog, int32_t result) { return EndModal(reinterpret_cast<uintptr_t>(dialog), result); }
    // Keeps the result of an end message that arrived for an outer dialog while an inner
    // one ran; the outer one ends with it right after the inner one.
    virtual bool RecordModalEnd(uintptr_t id, int32_t result) = 0;
    // Takes the thread's messages until the modal end for the id arrives (its result),
    // ticking the framework (when given) as its own loop does.
    virtual int32_t RunModalLoop(uintptr_t id, cIKRFrameWork* framework, int32_t failResult, int32_t quitResult) = 0;
    // Asks the question in a modal message box (style: the button set) and answers the id
    // of the button that ended it, or -1 when no box could run.
    virtual int32_t MessageBox(const char* text, const char* caption, uint32_t style) = 0;
};
