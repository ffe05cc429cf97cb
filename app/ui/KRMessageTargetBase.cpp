/*
 * Turns a raw window message into one virtual call with its fields unpacked, and turns a right
 * press that no handler takes into a context-menu request. DoMessage is the entry point; when
 * OnRightButtonDown declines a press, RequestContextMenu sends a new message to the same window.
 * When that request reaches a handler of this kind, ClimbContextMenu offers it to OnContextMenu
 * first and then passes it to the parent window.
 */
#include "app/ui/KRMessageTargetBase.h"

#include "framework/com/KRUnknown.h"
#include "windows/IKRWin.h"

bool cKRMessageTargetBase::QueryInterface(uint32_t iid, void** out) {
    // Id 1 gets the same pointer as the handler interface. The reference added below belongs to
    // the caller; on a refusal *out is left as it was.
    if (!out || (iid != 1 && iid != cIKRWinMessageHandler::kIID)) return false;
    *out = static_cast<cIKRWinMessageHandler*>(this);
    AddRef();
    return true;
}

bool cKRMessageTargetBase::DoMessage(cIKRWin* window, cKRWinMessage* message) {
    if (!message) return false;
    // Mouse kinds carry their packed fields (signed 16-bit x and y, the modifier word).
    const int32_t x = KRWinMouseX(*message);
    const int32_t y = KRWinMouseY(*message);
    const uint32_t modifiers = KRWinMouseModifiers(*message);
    switch (message->type) {
        case cIKRWinGen::kMessageAttached: return OnAttached(window, message);
        case cIKRWinGen::kMessageDetached: return OnDetached(window, message);
        case cIKRWinGen::kMessageSized:
            // param1 carries a pointer here, so a zero is answered as not handled before the cast
            // value can reach an override.
            return message->param1 != 0 && OnSized(window, reinterpret_cast<const cKRRect*>(message->param1));
        case cIKRWinGen::kMessageSizeLimits:
            return message->param1 != 0 && OnSizeLimits(window, reinterpret_cast<sKRWinGenLimits*>(message->param1));
        case cIKRWinGen::kMessageInit: return OnInit(window, message);
        case cIKRWinGen::kMessageShutdown: return OnShutdown(window, message);
        case kKRWinCaptureChanged: return OnCaptureChanged(window, message->param1);
        case kKRWinCommand: return OnCommand(window, message);
        case kMessageContextMenu: return ClimbContextMenu(window, message);
        case kKRWinKeyDown: return OnKeyDown(window, message);
        case kKRWinKeyUp: return OnKeyUp(window, message);
        case kKRWinLeftDown: return OnLeftButtonDown(window, x, y, modifiers);
        case kKRWinRightDown:
            // The press counts as handled even when nobody takes the request, so its result is
            // dropped.
            if (!OnRightButtonDown(window, x, y, modifiers)) RequestContextMenu(window, *message);
            return true;
        case kKRWinMouseMove: return OnMouseMove(window, x, y, modifiers);
        case kKRWinLeftUp: return OnLeftButtonUp(window, x, y, modifiers);
        case kKRWinMouseEnter: return OnMouseEnter(window, message->param1);
        case kKRWinMouseExit: return OnMouseExit(window, message->param1);
        case kKRWinTick: return OnTick(window);
        default: return false;
    }
}

// The press in the window's coordinates becomes a request in root coordinates, given to
// the window itself, which hands it to its handler and so up the tree.
bool cKRMessageTargetBase::RequestContextMenu(cIKRWin* window, const cKRWinMessage& press) {
    if (!window) return false;
    int32_t x = KRWinMouseX(press);
    int32_t y = KRWinMouseY(press);
    window->LocalToRoot(&x, &y);
    // Going through uint32_t keeps a negative coordinate as its 32-bit pattern instead of
    // sign-extending it in a 64-bit field: -5 travels as 0xFFFFFFFB.
    cKRWinMessage request{kMessageContextMenu, uintptr_t(uint32_t(x)), uintptr_t(uint32_t(y)), window->GetId()};
    return window->DoMessage(&request);
}

bool cKRMessageTargetBase::ClimbContextMenu(cIKRWin* window, cKRWinMessage* message) {
    if (OnContextMenu(window, message)) return true;
    if (!window) return false;
    // A modal window ends the climb: what lies behind it must not react.
    if (window->TestFlag(kKRWinFlagModal)) return true;
    cIKRWin* parent = window->GetParent();
    // The same message object goes up, so the parent sees the same root coordinates and the id of
    // the window first clicked.
    return parent ? parent->DoMessage(message) : false;
}
