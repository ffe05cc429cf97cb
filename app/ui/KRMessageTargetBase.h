#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMessageHandler.h"
#include "framework/com/KRWinMessage.h"

#include <atomic>
#include <cstdint>

// The ready-made handler of a framed window: DoMessage sorts a window message by kind and
// calls one handler per kind with the message's fields unpacked. A handler class overrides
// only what it needs; the defaults answer false (not handled), except attach, detach, init
// and shutdown, which answer true so that a window using a bare handler still starts.
// An unhandled right-button press becomes a context-menu request that climbs the window
// tree until a handler takes it or a modal window is reached.
//
// The interface it implements (id 0x22E85D8E) is the framed window's handler interface;
// its name in the window controls is cIKRWinMessageHandler, since the message bus already
// names its receiver cIKRWinMessageReceiver.
class cKRMessageTargetBase : public cKRUnknownOfMT<cIKRWinMessageHandler> {
public:
    // Context-menu request: p1 x and p2 y on the screen (root coordinates), p3 the id of the
    // window that was clicked.
    static constexpr uint32_t kMessageContextMenu = 0x67d46195;

    cKRMessageTargetBase() = default;
    cKRMessageTargetBase(const cKRMessageTargetBase&) = delete;
    cKRMessageTargetBase& operator=(const cKRMessageTargetBase&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool DoMessage(cIKRWin* window, cKRWinMessage* message) override;
    bool DoMessageParts(cIKRWin*, uint32_t, uintptr_t, uintptr_t, uintptr_t) override { return false; }

protected:
    virtual ~cKRMessageTargetBase() = default;

    virtual bool OnAttached(cIKRWin*, cKRWinMessage*) { return true; }
    virtual bool OnDetached(cIKRWin*, cKRWinMessage*) { return true; }
    virtual bool OnSized(cIKRWin*, const cKRRect*) { return false; }
    virtual bool OnSizeLimits(cIKRWin*, sKRWinGenLimits*) { return false; }
    virtual bool OnInit(cIKRWin*, cKRWinMessage*) { return true; }
    virtual bool OnShutdown(cIKRWin*, cKRWinMessage*) { return true; }
    virtual bool OnCaptureChanged(cIKRWin*, uintptr_t) { return false; }
    virtual bool OnCommand(cIKRWin*, cKRWinMessage*) { return false; }
    virtual bool OnContextMenu(cIKRWin*, cKRWinMessage*) { return false; }
    virtual bool OnKeyDown(cIKRWin*, cKRWinMessage*) { return false; }
    virtual bool OnKeyUp(cIKRWin*, cKRWinMessage*) { return false; }
    virtual bool OnLeftButtonDown(cIKRWin*, int32_t, int32_t, uint32_t) { return false; }
    virtual bool OnRightButtonDown(cIKRWin*, int32_t, int32_t, uint32_t) { return false; }
    virtual bool OnMouseMove(cIKRWin*, int32_t, int32_t, uint32_t) { return false; }
    virtual bool OnLeftButtonUp(cIKRWin*, int32_t, int32_t, uint32_t) { return false; }
    // Never called by DoMessage; kept for handlers that forward other pointer kinds.
    virtual bool OnPointerOther(cIKRWin*, int32_t, int32_t, uint32_t) { return false; }
    virtual bool OnMouseEnter(cIKRWin*, uintptr_t) { return false; }
    virtual bool OnMouseExit(cIKRWin*, uintptr_t) { return false; }
    virtual bool OnTick(cIKRWin*) { return false; }

private:
    bool RequestContextMenu(cIKRWin* window, const cKRWinMessage& press);
    bool ClimbContextMenu(cIKRWin* window, cKRWinMessage* message);

};
