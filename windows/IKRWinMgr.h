#pragma once
#include "framework/com/KRWinMessage.h"

#include <cstdint>

class cIKRWin;
class cIKRWinMessageHook;
class cIBQCursorSet;
class cBQKeyState;
namespace nKRGraphic4 {
class cIInputWindowControl;
}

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
    virtual bool GetMousePos(int32_t* x, int32_t* y) = 0;
    virtual bool GetMousePosIn(cIKRWin* window, int32_t* x, int32_t* y) = 0;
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
    // comes back through the normal input path.
    virtual bool SimulateInput(uint32_t kind, uint32_t modifiers, uint32_t lparam) = 0;
    virtual bool SimulateMouse(uint32_t kind, int32_t x, int32_t y, uint32_t modifiers) = 0;
    // No reference added; null before the manager starts or without a device window.
    virtual nKRGraphic4::cIInputWindowControl* GetDeviceWindow() = 0;
};
