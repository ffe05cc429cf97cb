// The window manager's bridge to the device window: its notifications, mouse and key
// events become window messages routed through capture, modal window, focus and mouse-over;
// SimulateInput goes the other way and has the device window post a Win32 message.
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRVariant.h"
#include "graphics/input/KRGraphic4InputMessages.h"
#include "graphics/input/KRGraphic4InputService.h"
#include "windows/KRWin.h"
#include "windows/KRWinMgr.h"

#include <array>

namespace {

using namespace nKRGraphic4;

// Window message kind -> Win32 message number (0: nothing to post).
uint32_t Win32MessageOf(uint32_t kind) {
    switch (kind) {
        case kKRWinKeyDown: return 0x100;     // WM_KEYDOWN
        case kKRWinKeyUp: return 0x101;       // WM_KEYUP
        case kKRWinLeftDown: return 0x201;    // WM_LBUTTONDOWN
        case kKRWinRightDown: return 0x204;   // WM_RBUTTONDOWN
        case kKRWinLeftUp: return 0x202;      // WM_LBUTTONUP
        case kKRWinRightUp: return 0x205;     // WM_RBUTTONUP
        case kKRWinMouseMove: return 0x200;   // WM_MOUSEMOVE
        case kKRWinMouseWheel: return 0x20a;  // WM_MOUSEWHEEL
        // Not a system message: the manager's own number travels the same way through the device
        // window.
        case kKRWinModalEnd: return kKRWinModalEndMessage;
        case kKRWinAppActivate: return 0x1c;  // WM_ACTIVATEAPP
        default: return 0;
    }
}

// The window modifier word as Win32 MK_ flags; Alt has no flag.
uint32_t MouseKeyFlags(uint32_t modifiers) {
    // Flags are collected bit by bit, and bits outside the table are dropped: 0x12, Control with
    // the left button, becomes 0x08 | 0x01 = 0x09.
    constexpr std::array<std::pair<uint32_t, uint32_t>, 5> kMap{{
        {0x01, 0x04},  // Shift -> MK_SHIFT
        {0x02, 0x08},  // Control -> MK_CONTROL
        {0x10, 0x01},  // left button -> MK_LBUTTON
        {0x20, 0x02},  // right button -> MK_RBUTTON
        {0x40, 0x10},  // middle button -> MK_MBUTTON
    }};
    uint32_t flags = 0;
    for (auto [bit, flag] : kMap)
        if (modifiers & bit) flags |= flag;
    return flags;
}

// Relies on the order of the message kinds: the mouse kinds must stay together between left down
// and wheel.
bool IsMouseKind(uint32_t kind) { return kind >= kKRWinLeftDown && kind <= kKRWinMouseWheel; }

// Goes through 32 bits so that a negative value is not sign-extended on 64-bit builds: -1 becomes
// 0xffffffff.
uintptr_t Word(int32_t value) { return uintptr_t(uint32_t(value)); }

}  // namespace

bool cKRWinMgr::cEventListener::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRMessageTarget2::kIID || iid == cIKRUnknown::kIID)
        return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    return false;
}

// The type given at construction picks the handler; the message itself is not asked for its type.
bool cKRWinMgr::cEventListener::DoMessage(cIKRMessage2* message) {
    if (!message) return false;
    switch (mType) {
        case kNotificationMessageType: return mManager->OnDeviceNotification(message);
        case kMouseMessageType: return mManager->OnMouseEvent(message);
        case kKeyMessageType: return mManager->OnKeyEvent(message);
        default: return false;
    }
}

// Unlinks the old window completely before linking a new one, so calling it again does not leave
// listeners on two sources. Null stops after the unlinking.
bool cKRWinMgr::AttachDeviceWindow(cIInputWindowControl* window) {
    // The listeners live inside the manager, so they must leave the source before the reference to
    // it is dropped.
    if (mEventSource)
        for (cEventListener* listener : {&mNotificationListener, &mMouseListener, &mKeyListener})
            mEventSource->RemoveNotification(listener, listener->Type());
    mEventSource.Reset();
    mDeviceWindow.Reset();
    if (!window) return true;
    // Adopt takes over a reference without adding one, so it is counted here first; the event
    // source below is handled the same way.
    window->AddRef();
    mDeviceWindow.Adopt(window);
    cKRAutoRef<cIInputMessageServerAccess> access;
    if (!window->QueryInterface(cIInputMessageServerAccess::kIID, reinterpret_cast<void**>(access.Receive())))
        return true;  // a device window without events: simulated input only
    if (cIKRMessageServer2* source = access->GetMessageServer()) {
        source->AddRef();
        mEventSource.Adopt(source);
        for (cEventListener* listener : {&mNotificationListener, &mMouseListener, &mKeyListener})
            mEventSource->AddNotification(listener, listener->Type());
    }
    // The result is that of the resize: without a root it is false even though the events are
    // linked.
    return ResizeRootToDeviceWindow();
}

bool cKRWinMgr::ResizeRootToDeviceWindow() {
    if (!mDeviceWindow || !mRoot) return false;
    cKRRect client;
    mDeviceWindow->GetWindowRect(&client);
    // The root starts at 0,0 and takes only the size of the rectangle: left 100 and right 900 give
    // a width of 800.
    return mRoot->SetArea(0, 0, client.right - client.left, client.bottom - client.top);
}

bool cKRWinMgr::OnDeviceNotification(cIKRMessage2* event) {
    cKRAutoRef<cINotificationEvent> notification;
    if (!event->QueryInterface(cINotificationEvent::kIID, reinterpret_cast<void**>(notification.Receive())))
        return true;
    switch (notification->GetKind()) {
        case kNotifyDeviceCurrent: ResizeRootToDeviceWindow(); break;
        case kNotifyActivated: PostMessage(nullptr, kKRWinAppActivate, 1, 0, 0); break;
        case kNotifyDeactivated:
            // Capture is given up at once, while the news of the deactivation is queued for all
            // windows.
            SetCapture(nullptr);
            PostMessage(nullptr, kKRWinAppActivate, 0, 0, 0);
            break;
        case kNotifyRenderScene: RepaintAll(); break;
        default: break;
    }
    return true;
}

bool cKRWinMgr::OnMouseEvent(cIKRMessage2* event) {
    cKRAutoRef<cIMouseEvent> mouse;
    if (!event->QueryInterface(cIMouseEvent::kIID, reinterpret_cast<void**>(mouse.Receive()))) return true;
    const sInputPoint at = mouse->GetPosition();
    // The wheel delta keeps to its 16 bits: a negative one must not spill into the modifiers.
    const uint32_t wheel = uint32_t(mouse->GetWheelDelta()) & 0xffff;
    // Modifiers sit in the high half and the wheel in the low half: a delta of -120 is 0xff88, and
    // with modifiers 0x02 the word is 0x0002ff88.
    const uintptr_t packed = uintptr_t(mouse->GetModifiers() & 0xffff) << 16 | wheel;
    cKRWinMessage message{uint32_t(mouse->GetKind()), Word(at.x), Word(at.y), packed};
    ProcessMouseMessage(&message);
    return true;
}

bool cKRWinMgr::OnKeyEvent(cIKRMessage2* event) {
    cKRAutoRef<cIKeyEvent> key;
    if (!event->QueryInterface(cIKeyEvent::kIID, reinterpret_cast<void**>(key.Receive()))) return true;
    // The key code travels in the first parameter, the modifiers in the second and the repeat
    // count in the third.
    cKRWinMessage message{uint32_t(key->GetKind()), Word(key->GetCode()), key->GetModifiers(),
                          Word(key->GetRepeatCount())};
    ProcessKeyMessage(&message);
    return true;
}

// Capture comes first, then the modal window, then the root. The message may be rewritten on the
// way, so a caller must not count on its coordinates afterwards.
bool cKRWinMgr::ProcessMouseMessage(cKRWinMessage* message) {
    if (!message) return false;
    // Returns before SetLastMouse, so the last position inside the window is kept. While capture
    // is held, mouse-over stays as it is.
    if (message->type == kKRWinMouseExit) {  // the mouse left the device window
        if (!mCapture) SetMouseOver(nullptr);
        return true;
    }
    const int32_t x = KRWinMouseX(*message), y = KRWinMouseY(*message);
    SetLastMouse(x, y, KRWinMouseModifiers(*message));
    if (mCapture) return RouteCapturedMouse(message, x, y);
    if (mModal) {
        cKRAutoRef<cIKRWin> modal(mModal);
        // A disabled dialog still gets moves, but not buttons or the wheel.
        const bool needsEnabled = message->type != kKRWinMouseMove;
        if (modal->IsVisible() && modal->HitTest(x, y) && (!needsEnabled || modal->IsEnabled()))
            return modal->RouteMouseMessage(message);
        return false;  // outside the dialog: nobody
    }
    if (!mRoot) return false;
    cKRAutoRef<cIKRWin> root(mRoot);
    return root->RouteMouseMessage(message);
}

bool cKRWinMgr::RouteCapturedMouse(cKRWinMessage* message, int32_t x, int32_t y) {
    cKRAutoRef<cIKRWin> capture(mCapture);
    // A disabled holder gets moves only. For other messages mouse-over is set from the position,
    // and nobody receives the message.
    if (message->type != kKRWinMouseMove && !capture->IsEnabled()) {
        SetMouseOver(RootWindowAtPoint(x, y));
        return false;
    }
    int32_t localX = x, localY = y;
    capture->RootToLocal(&localX, &localY);
    // The holder expects its own coordinates, so the root coordinates in the message are replaced
    // before delivery.
    message->param1 = Word(localX);
    message->param2 = Word(localY);
    if (message->type == kKRWinLeftDown || message->type == kKRWinRightDown) {
        capture->BringToTop();
        SetFocus(capture);
    }
    // Raising the window and changing the focus run handlers that may have deleted it; the
    // reference keeps the object alive but not registered.
    if (!IsWindowValid(capture)) return false;
    SetMouseOver(capture);
    return capture->DoMessage(message);
}

// The key goes to the global hooks, then as a preview from the target up to its topmost ancestor,
// then to the target itself. If nobody takes it, it goes upwards again as unhandled, and last to
// the hooks.
bool cKRWinMgr::ProcessKeyMessage(cKRWinMessage* message) {
    if (!message) return false;
    // The key state is updated before anyone is asked, so it stays right when a hook or preview
    // takes the key or no window can receive it.
    if (message->type == kKRWinKeyDown) mKeyboard.MarkDown(uint32_t(message->param1));
    if (message->type == kKRWinKeyUp) mKeyboard.MarkUp(uint32_t(message->param1));
    // A missing or disabled focus window is replaced by the root; if that cannot take keys either,
    // the message ends here.
    cIKRWin* chosen = mFocus && mFocus->IsEnabled() ? mFocus : mRoot && mRoot->IsEnabled() ? mRoot : nullptr;
    if (!chosen) return false;
    cKRAutoRef<cIKRWin> target(chosen);
    // The record wraps the key: the target, the original kind and a pointer to the message itself.
    // It is valid only during this call.
    cKRWinMessage record{kKRWinKeyPreview, reinterpret_cast<uintptr_t>(chosen), message->type,
                         reinterpret_cast<uintptr_t>(message)};
    if (OfferToGlobalHooks(&record)) return true;
    if (OfferKeyUpwards(target, &record, false)) return true;
    if (IsWindowValid(target) && target->DoMessage(message)) return true;
    record.type = kKRWinKeyUnhandled;
    if (OfferKeyUpwards(target, &record, true)) return true;
    return OfferToGlobalHooks(&record);
}

// Offers the record to the window and each ancestor; the unhandled walk stops after the
// modal window, so that a dialog's keys never reach the windows behind it.
bool cKRWinMgr::OfferKeyUpwards(cIKRWin* target, cKRWinMessage* record, bool stopAtModal) {
    cKRAutoRef<cIKRWin> window(target);
    while (window && IsWindowValid(window)) {
        // Each window gets a fresh copy of the record, but the pointer in it leads to the same key
        // message, so changes to that are seen by later receivers.
        cKRWinMessage copy = *record;
        if (window->DoMessage(&copy)) return true;
        // Tested after the delivery, so the modal window itself still gets the unhandled key.
        if (stopAtModal && window.Get() == mModal) break;
        window = cKRAutoRef<cIKRWin>(window->GetParent());
    }
    return false;
}

// The words travel as pointer-sized values: the modal end carries a dialog's pointer.
bool cKRWinMgr::SimulateInput(uint32_t kind, uintptr_t modifiers, uintptr_t lparam) {
    if (!mDeviceWindow) return false;
    // Mouse kinds need their modifiers as MK_ flags; for other kinds the word is passed on
    // unchanged, at full pointer width.
    const uint64_t values[3] = {Win32MessageOf(kind), IsMouseKind(kind) ? MouseKeyFlags(uint32_t(modifiers)) : modifiers,
                                lparam};
    cKRVariant message;
    message.SetUint64Array(values, 3);
    return mDeviceWindow->PostWindowMessage(&message);
}

bool cKRWinMgr::SimulateMouse(uint32_t kind, int32_t x, int32_t y, uint32_t modifiers) {
    // Packs x into the low and y into the high 16 bits. The mask keeps a negative x out of y's
    // half: x = -1 and y = 2 give 0x0002ffff.
    return SimulateInput(kind, modifiers, uint32_t(y) << 16 | (uint32_t(x) & 0xffff));
}
