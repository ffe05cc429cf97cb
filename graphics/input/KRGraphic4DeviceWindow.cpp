/*
 * Owns the top-level window that graphics devices present into and turns its window messages into
 * broadcast records for listeners. WindowProc offers a message to the hooks first, and
 * HandleOwnMessage deals with what they leave. The saved client rectangle is read from the window
 * only in its normal state, so it still holds the windowed place when full screen ends. Painting
 * is deferred: Repaint, OnTick and UnlockUpdates mark a paint as pending and invalidate the
 * window, and OnPaint later sends the event. Init creates the window the other operations work on,
 * and Shutdown destroys it.
 */
#include "graphics/input/KRGraphic4DeviceWindow.h"

#include "framework/com/KRFrameWork.h"
#include "framework/text/KRTextEncoding.h"
#include "graphics/device/KRGraphic4DisplayDeviceInfo.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "platform/InputMethod.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "platform/WindowTitle.h"
#include "platform/d3d9/WindowPresentTarget.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace nKRGraphic4 {
namespace {

// The stand-in has no window classes; the window's class is known by this atom.
constexpr uint16_t kWindowClassAtom = 0xC0DB;

const cKREventTypeTable& DeviceWindowTable() {
    // Built on the first call, so it does not depend on when the static objects of other source
    // files are set up.
    static cClassMessageTable sTable{
        {kMsgCanvasEvent, "CanvasEvent", 1, kCanvasEventParameterType, 2, 8},
        kEventCanvasSizeMove,
        kEventCanvasClose,
        {kMsgMouseEvent, "MouseEvent", 1, kMouseEventParameterType, 2, 8},
        {kMsgKeyEvent, "KeyEvent", 1, kKeyEventParameterType, 2, 8},
        kEventPostedMsg,
    };
    return sTable.GetTable();
}

cKRRect ToRect(const platform::Rect& rect) { return cKRRect{rect.left, rect.top, rect.right, rect.bottom}; }

// The keys as they were when the message being handled was made: the queue's key state
// follows the messages taken from it, not the events that wait behind them.
bool KeyDown(uint32_t virtualKey) { return platform::GetKeyState(virtualKey) < 0; }

}  // namespace

cDeviceWindow::cDeviceWindow() = default;

cIKRUnknown* cDeviceWindow::Create() { return static_cast<cIKRConnectable*>(new cDeviceWindow); }

bool cDeviceWindow::QueryInterface(uint32_t iid, void** out) {
    // The service and window-system interfaces are answered by member objects, the others by this
    // object or its base, so the pointer handed out need not be the address of the window object.
    switch (iid) {
        case kDeviceWindowEventsIID: return KRAnswerInterface<cIKRConnectable>(this, out);
        case cIDeviceWindow::kIID: return KRAnswerInterface<cIDeviceWindow>(this, out);
        case cIKRSystemService::kIID: return KRAnswerInterface<cIKRSystemService>(&mService, out);
        case kWindowSystemPartIID: return KRAnswerInterface<cIKRUnknown>(&mWindowSystemPart, out);
        default: return cObjectBase::QueryInterface(iid, out);
    }
}

const cKREventTypeTable& cDeviceWindow::GetEventTable() { return DeviceWindowTable(); }

// ---- service ---------------------------------------------------------------------------

bool cDeviceWindow::Init() {
    // Characters can arrive before the first WM_INPUTLANGCHANGE, so decoding has to start from the
    // layout in use now.
    SetInputCodePage(platform::KeyboardInputCodePage());
    mClassAtom = kWindowClassAtom;
    mWindowStyle = platform::WS_CAPTION | platform::WS_SYSMENU;
    mWindowExStyle = 0;
    // The this pointer becomes the window's user data, which is how the static WindowProc finds
    // the object again.
    mWindow = platform::CreateTopLevelWindow(&WindowProc, this, "", mWindowStyle, mWindowExStyle);
    if (mWindow == 0) return false;
    // Devices made for this window present into it.
    KRD3DSetPresentTarget(KRGetWindowPresentTarget());
    platform::ShowWindow(mWindow, platform::SW_HIDE);
    platform::UpdateWindow(mWindow);
    platform::Rect rect;
    // Gives SetClientSize a real top left corner to keep before the window has ever been moved.
    if (platform::GetClientScreenRect(mWindow, &rect)) mSavedRect = ToRect(rect);
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRAutoRef<cIKRFrameWorkW32> w32;
    if (framework && framework->QueryInterface(cIKRFrameWorkW32::kIID, w32.ReceiveVoid())) w32->SetMainWindow(mWindow);
    // Each WM_TIMER works out the render state again and sends kCanvasTimer to the listeners.
    platform::SetTimer(mWindow, kTimerID, kTimerPeriodMillis);
    if (framework) framework->AddToTickList(&mService);
    SetBehaviourFlags(kInitBehaviourFlags);
    return true;
}

bool cDeviceWindow::Shutdown() {
    cIKRFrameWork* framework = KRGetFrameWork();
    if (framework) framework->RemoveFromTickList(&mService);
    if (mWindow == 0) return true;
    // Sent while the window and its handle still exist, so listeners can let go of what depends on
    // them. The hooks are dropped next, before the window goes, and so take no part in messages
    // raised by its destruction. Clearing mWindow at the end makes a second Shutdown stop early.
    BroadcastCanvasEvent(kCanvasDestroyed);
    mHooks.clear();
    platform::KillTimer(mWindow, kTimerID);
    KRD3DSetPresentTarget(nullptr);
    platform::DestroyTopLevelWindow(mWindow);
    mWindow = 0;
    cKRAutoRef<cIKRFrameWorkW32> w32;
    if (framework && framework->QueryInterface(cIKRFrameWorkW32::kIID, w32.ReceiveVoid())) w32->SetMainWindow(0);
    platform::KeepDisplayAwake(false);
    return true;
}

bool cDeviceWindow::OnTick() {
    // Behaviour bit 8 asks for continuous drawing: each tick requests another paint. During an
    // update lock nothing is requested here, because the last UnlockUpdates does it.
    if ((mBehaviourFlags & 8) && mUpdateLocks == 0) {
        mPaintPending = true;
        platform::InvalidateRect(mWindow, false);
    }
    return true;
}

// ---- operations ------------------------------------------------------------------------

void cDeviceWindow::SetStyleFlags(int32_t flags) {
    // The value -1 keeps the stored flags and only applies them again, which SetFullScreen uses
    // when it goes back to a window. As an example, flags 10 (2 and 8) give a system menu, a
    // minimise box and a caption, with no extended style.
    if (flags != -1) mStyleFlags = uint32_t(flags);
    uint32_t style = platform::WS_SYSMENU;
    uint32_t exStyle = 0;
    if (mStyleFlags & 2) style = platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;
    if (mStyleFlags & 4) style |= platform::WS_MAXIMIZEBOX;
    if (mStyleFlags & 1) {
        style |= platform::WS_THICKFRAME;
        exStyle = platform::WS_EX_OVERLAPPEDWINDOW;
    }
    if (mStyleFlags & 8) style |= platform::WS_CAPTION;
    // Stored before the early returns, so a change made in full screen or before the window exists
    // is remembered and takes effect later.
    mWindowStyle = style;
    mWindowExStyle = exStyle;
    if (mFullScreen || mWindow == 0) return;
    const uint32_t frameBits = platform::WS_POPUP | platform::WS_OVERLAPPEDWINDOW;
    const uint32_t current = platform::GetWindowStyle(mWindow, platform::GWL_STYLE);
    const uint32_t currentEx = platform::GetWindowStyle(mWindow, platform::GWL_EXSTYLE);
    // Only the frame bits are compared, so others, such as visibility, neither force a change nor
    // get lost in it. WS_POPUP belongs to the mask, so the style left by full screen counts as
    // different.
    if ((current & frameBits) == style && (currentEx & platform::WS_EX_OVERLAPPEDWINDOW) == exStyle) return;
    // The outer rectangle is worked out from the new style members, so it already fits the frame
    // that the following calls put on.
    ApplySavedRect();
    platform::SetWindowStyle(mWindow, platform::GWL_STYLE, (current & ~frameBits) | style);
    platform::SetWindowStyle(mWindow, platform::GWL_EXSTYLE, (currentEx & ~platform::WS_EX_OVERLAPPEDWINDOW) | exStyle);
    // Changed style bits show in the frame only after SWP_FRAMECHANGED. HWND_NOTOPMOST also takes
    // back the topmost place that full screen gave the window.
    platform::SetWindowPos(mWindow, platform::HWND_NOTOPMOST, 0, 0, 0, 0,
                           platform::SWP_FRAMECHANGED | platform::SWP_NOMOVE | platform::SWP_NOSIZE);
    platform::ShowWindow(mWindow, platform::SW_SHOWNORMAL);
    BroadcastCanvasEvent(kCanvasStyleChanged);
}

void cDeviceWindow::SetCaption(const char* caption) {
    mCaption.AssignCString(caption ? caption : "");
    // Window titles are UTF-8 on this platform, so the caption needs no conversion.
    if (mWindow) platform::SetWindowTitle(mWindow, mCaption.CStr());
}

void cDeviceWindow::SetClientSize(int32_t width, int32_t height) {
    // The top left corner stays and the opposite one moves. In full screen only the saved
    // rectangle changes, and the new size is applied when full screen ends.
    mSavedRect.right = mSavedRect.left + width;
    mSavedRect.bottom = mSavedRect.top + height;
    ApplySavedRect();
}

void cDeviceWindow::SetMinimumClientSize(int32_t width, int32_t height) {
    mMinimumWidth = width;
    mMinimumHeight = height;
    const cKRRect client = GetClientScreenRect();
    // The window only grows here, each side by itself: a client area of 800 by 500 with a minimum
    // of 640 by 600 becomes 800 by 600. WM_GETMINMAXINFO holds the limit while the user drags.
    if (client.Width() < width || client.Height() < height)
        SetClientSize(std::max<int32_t>(int32_t(client.Width()), width),
                      std::max<int32_t>(int32_t(client.Height()), height));
}

void cDeviceWindow::CenterOnMonitor(cIDisplayDeviceInfo* display) {
    if (!display) return;
    cKRRect work;
    display->GetWorkArea(&work);
    int64_t width = mSavedRect.Width();
    int64_t height = mSavedRect.Height();
    // A side that would fill or exceed the work area is cut to 10 less than it. With a work area
    // 1280 wide starting at 0, a saved width of 1280 becomes 1270 and the left edge lands at 5.
    if (width >= work.Width()) width = work.Width() - 10;
    if (height >= work.Height()) height = work.Height() - 10;
    mSavedRect.left = int32_t(work.left + (work.Width() - width) / 2);
    mSavedRect.top = int32_t(work.top + (work.Height() - height) / 2);
    mSavedRect.right = int32_t(mSavedRect.left + width);
    mSavedRect.bottom = int32_t(mSavedRect.top + height);
    ApplySavedRect();
}

void cDeviceWindow::SetBehaviourFlags(uint32_t flags) {
    mBehaviourFlags = flags;
    // Bit 2 lets the display sleep; without it the display is kept awake until Shutdown ends the
    // request.
    platform::KeepDisplayAwake((flags & 2) == 0);
}

void cDeviceWindow::Activate(bool active) { platform::SetActiveWindow(active ? mWindow : 0); }

void cDeviceWindow::LockUpdates() {
    // Drops the invalid area so that no paint message comes for it during the lock. mPaintPending
    // stays set, and the last unlock invalidates the window again.
    if (mUpdateLocks == 0 && mPaintPending) platform::ValidateRect(mWindow);
    ++mUpdateLocks;
}

void cDeviceWindow::UnlockUpdates() {
    // An unlock without a matching lock is ignored. Locks nest, and only the last unlock requests
    // a paint.
    if (mUpdateLocks == 0) return;
    if (--mUpdateLocks == 0) {
        mPaintPending = true;
        platform::InvalidateRect(mWindow, false);
    }
}

void cDeviceWindow::Repaint() {
    mPaintPending = true;
    // During a lock the request is only remembered. Otherwise UpdateWindow has the paint message
    // handled now instead of after the messages waiting in the queue.
    if (mUpdateLocks != 0) return;
    platform::InvalidateRect(mWindow, false);
    platform::UpdateWindow(mWindow);
}

void cDeviceWindow::FillWithBrush() { platform::FillClientArea(mWindow, kBrushColour); }

void cDeviceWindow::GetCaption(cKRString* out) {
    if (out) *out = mCaption;
}

cKRRect cDeviceWindow::GetClientScreenRect() {
    platform::Rect rect;
    return platform::GetClientScreenRect(mWindow, &rect) ? ToRect(rect) : cKRRect{};
}

void cDeviceWindow::GetMinimumClientSize(int32_t* width, int32_t* height) {
    if (width) *width = mMinimumWidth;
    if (height) *height = mMinimumHeight;
}

bool cDeviceWindow::IsActive() { return mWindow != 0 && platform::GetActiveWindow() == mWindow; }
bool cDeviceWindow::IsMinimized() { return platform::IsIconic(mWindow); }
bool cDeviceWindow::IsMaximized() { return platform::IsZoomed(mWindow); }

void cDeviceWindow::SetFullScreen(bool on) {
    if (on == mFullScreen || mWindow == 0) return;
    if (on) {
        // Set before the window is changed: move and size messages raised by the calls below must
        // find IsNormalState false, or SaveRect would store the full-screen rectangle over the
        // windowed one.
        mFullScreen = true;
        uint32_t style = platform::GetWindowStyle(mWindow, platform::GWL_STYLE);
        style &= ~(platform::WS_CAPTION | platform::WS_THICKFRAME | platform::WS_MINIMIZEBOX | platform::WS_MAXIMIZEBOX);
        style |= platform::WS_POPUP | platform::WS_SYSMENU;
        const uint32_t exStyle =
            platform::GetWindowStyle(mWindow, platform::GWL_EXSTYLE) & ~platform::WS_EX_OVERLAPPEDWINDOW;
        platform::SetWindowStyle(mWindow, platform::GWL_STYLE, style);
        platform::SetWindowStyle(mWindow, platform::GWL_EXSTYLE, exStyle);
        platform::SetWindowPos(mWindow, platform::HWND_TOPMOST, 0, 0, 0, 0,
                               platform::SWP_FRAMECHANGED | platform::SWP_NOMOVE | platform::SWP_NOSIZE);
        platform::ShowWindow(mWindow, platform::SW_SHOWNORMAL);
        platform::SetWindowFullScreen(mWindow, true);
        return;
    }
    // Cleared first, because SetStyleFlags leaves the window alone while it is set and
    // ApplySavedRect moves only a window in its normal state.
    mFullScreen = false;
    platform::SetWindowFullScreen(mWindow, false);
    // Force the frame back: the pop-up style no longer matches the flags.
    SetStyleFlags(-1);
    ApplySavedRect();
}

void cDeviceWindow::SetInputSuspended(bool suspended) {
    mInputSuspended = suspended;
    UpdateRenderActive();
}

uintptr_t cDeviceWindow::GetMonitor() { return platform::MonitorFromWindow(mWindow); }

bool cDeviceWindow::SetMessageHook(cIKRMessageHook* hook, bool add) {
    // Hooks are told apart by pointer. Adding null or a hook already held fails, and so does
    // removing one that is not in the list.
    auto found = std::find_if(mHooks.begin(), mHooks.end(), [hook](const auto& held) { return held.Get() == hook; });
    if (add) {
        if (!hook || found != mHooks.end()) return false;
        mHooks.emplace_back(hook);
        return true;
    }
    if (found == mHooks.end()) return false;
    mHooks.erase(found);
    return true;
}

// ---- helpers ---------------------------------------------------------------------------

void cDeviceWindow::SetInputCodePage(uint32_t codePage) {
    if (codePage == 0)
        mInputEncoding = kKREncodingUTF16;
    else if (codePage == platform::kCodePageUTF8)
        mInputEncoding = kKREncodingUTF8;
    else
        mInputEncoding = int32_t(codePage);
    // Bytes of a half-read character belong to the previous encoding and would be joined to the
    // first byte of the new one.
    mCharacterBytes.clear();
}

bool cDeviceWindow::IsNormalState() { return !mFullScreen && !IsMinimized() && !IsMaximized(); }

void cDeviceWindow::SaveRect() {
    platform::Rect rect;
    // Minimised, maximised and full-screen rectangles are left out, so mSavedRect keeps the last
    // windowed place.
    if (IsNormalState() && platform::GetClientScreenRect(mWindow, &rect)) mSavedRect = ToRect(rect);
}

void cDeviceWindow::ApplySavedRect() {
    if (mWindow == 0 || !IsNormalState()) return;
    platform::Rect rect{mSavedRect.left, mSavedRect.top, mSavedRect.right, mSavedRect.bottom};
    // The saved rectangle is the client area but MoveWindow takes the whole window. With a frame
    // of 8 at the sides and bottom and 30 at the top, a client area from 100,100 to 740,580
    // becomes a window at 92,70 of size 656 by 518.
    platform::AdjustWindowRectEx(&rect, mWindowStyle, false, mWindowExStyle);
    platform::MoveWindow(mWindow, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, true);
}

void cDeviceWindow::UpdateRenderActive() {
    // No screen saver can be seen running from here: the window layer keeps it away.
    // Suspended input stops only input: frames still render (the device suspends input
    // while it cannot draw and draws nothing then anyway).
    const bool active = (!IsMinimized() || (mBehaviourFlags & 0x10) != 0) && !mInSizeMove;
    // Rendering pauses while the user drags or sizes the window, and while it is minimised unless
    // behaviour bit 0x10 is set. OnPaint and WM_ERASEBKGND read this state back from the
    // framework, so this must run after each change to mInSizeMove.
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->SetRenderActive(active);
}

void cDeviceWindow::BroadcastCanvasEvent(int32_t kind) {
    sCanvasEventRecord record;
    record.kind = kind;
    BroadcastMessage(kMsgCanvasEvent, 0, &record);
}

void cDeviceWindow::BroadcastSizeMove(const cKRRect& rect, uint32_t flags) {
    sCanvasSizeMoveRecord record;
    record.clientOnScreen = rect;
    record.flags = flags;
    BroadcastMessage(kMsgCanvasSizeMoveEvent, 0, &record);
}

uint32_t cDeviceWindow::KeyStateModifiers() {
    uint32_t modifiers = 0;
    if (KeyDown(platform::VK_SHIFT)) modifiers |= kModShift;
    if (KeyDown(platform::VK_CONTROL)) modifiers |= kModControl;
    if (KeyDown(platform::VK_MENU)) modifiers |= kModAlt;
    if (KeyDown(platform::VK_LBUTTON)) modifiers |= kModLeftButton;
    if (KeyDown(platform::VK_RBUTTON)) modifiers |= kModRightButton;
    if (KeyDown(platform::VK_MBUTTON)) modifiers |= kModMiddleButton;
    return modifiers;
}

uint32_t cDeviceWindow::MouseModifiers(uintptr_t keyFlags) {
    uint32_t modifiers = 0;
    if (keyFlags & platform::MK_SHIFT) modifiers |= kModShift;
    if (keyFlags & platform::MK_CONTROL) modifiers |= kModControl;
    // The mouse message's own flags cover Shift, Control and the buttons but have no bit for Alt,
    // so Alt comes from the key state.
    if (KeyDown(platform::VK_MENU)) modifiers |= kModAlt;
    if (keyFlags & platform::MK_LBUTTON) modifiers |= kModLeftButton;
    if (keyFlags & platform::MK_RBUTTON) modifiers |= kModRightButton;
    if (keyFlags & platform::MK_MBUTTON) modifiers |= kModMiddleButton;
    return modifiers;
}

void cDeviceWindow::SendMouse(int32_t kind, int32_t x, int32_t y, uintptr_t keyFlags, bool doubleClick,
                              int32_t wheelDelta) {
    sMouseEventRecord record;
    record.kind = kind;
    record.x = x;
    record.y = y;
    record.modifiers = MouseModifiers(keyFlags);
    record.doubleClick = doubleClick ? 1 : 0;
    record.wheelDelta = wheelDelta;
    // The delta is signed and need not be a whole notch. With 3 lines per notch of 120, a delta of
    // -240 gives -6 lines and a delta of 60 gives 1.5.
    record.wheelLines = float(wheelDelta) * float(platform::GetWheelScrollLines()) / float(platform::WHEEL_DELTA);
    BroadcastMessage(kMsgMouseEvent, 0, &record);
}

void cDeviceWindow::SendKey(int32_t kind, int32_t code, int32_t repeatCount, uint32_t modifiers) {
    sKeyEventRecord record;
    record.kind = kind;
    record.code = code;
    record.repeatCount = repeatCount;
    record.modifiers = modifiers;
    BroadcastMessage(kMsgKeyEvent, 0, &record);
}

// Collects the bytes of one character of the input code page, then sends its UTF-8 form
// one byte per key event (bytes from 0x80 up as negative codes).
void cDeviceWindow::CollectCharacterByte(uint8_t byte, int32_t repeatCount) {
    // Only the first byte tells how many follow, so the length is fixed here and kept until the
    // buffer is emptied. A lead byte with one trail byte gives length 2, and the first WM_CHAR
    // then sends nothing.
    if (mCharacterBytes.empty()) mCharacterLength = 1 + KRTrailByteCount(byte, mInputEncoding);
    mCharacterBytes.push_back(char(byte));
    if (mCharacterBytes.size() < mCharacterLength) return;
    char utf8[16];
    uint32_t written = sizeof utf8;
    KRConvertText(mCharacterBytes.data(), uint32_t(mCharacterBytes.size()), mInputEncoding, utf8, written,
                  kKREncodingUTF8);
    // Emptied before the events go out, so a listener that causes further input does not meet the
    // bytes of this finished character.
    mCharacterBytes.clear();
    // The casts carry the sign over: the UTF-8 bytes C3 A9 of an accented e are sent as two events
    // with codes -61 and -87.
    for (uint32_t i = 0; i < written; ++i) SendKey(kKeyCharacter, int32_t(int8_t(utf8[i])), repeatCount, 0);
}

void cDeviceWindow::StartMouseTracking() {
    // A leave request is used up by one WM_MOUSELEAVE. That message clears the flag, and the next
    // mouse message asks again.
    if (mMouseTracked) return;
    platform::TrackMouseLeave(mWindow);
    mMouseTracked = true;
}

void cDeviceWindow::OnPaint() {
    // With behaviour bit 4 an inactive window waits 15 milliseconds before each paint, which slows
    // its drawing and leaves processor time to other programs. The wait blocks this thread.
    if (!IsActive() && (mBehaviourFlags & 4)) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    // Done before any return below, since an area left invalid would bring WM_PAINT again and
    // again.
    platform::ValidateRect(mWindow);  // BeginPaint
    cIKRFrameWork* framework = KRGetFrameWork();
    if (!framework || !framework->IsRenderActive() || !mPaintPending) return;
    if (mUpdateLocks != 0) {
        // The pending mark is kept, so the real paint event still follows after the last unlock.
        FillWithBrush();
        return;
    }
    // Cleared before the broadcast, so a repaint that a listener requests while drawing is not
    // wiped out afterwards.
    mPaintPending = false;
    // One SDL window lies on one display: no part of it shows on another monitor.
    BroadcastCanvasEvent(kCanvasPaint);
}

// Equal-step sizing: the edge next to the dragged one moves by the same amount.
void cDeviceWindow::OnSizing(uint32_t edge, platform::Rect* rect) {
    if (!(mBehaviourFlags & 1) || !rect) return;
    const cKRRect before = GetClientScreenRect();
    // At a corner the vertical drag decides and the side edge follows. At the top right and bottom
    // left the difference is subtracted, so both directions still grow together: moving the top up
    // by 20 moves the right edge out by 20.
    switch (edge) {
        case platform::WMSZ_LEFT: rect->top = before.top + (rect->left - before.left); break;
        case platform::WMSZ_RIGHT: rect->bottom = before.bottom + (rect->right - before.right); break;
        case platform::WMSZ_TOP:
        case platform::WMSZ_TOPLEFT: rect->left = before.left + (rect->top - before.top); break;
        case platform::WMSZ_TOPRIGHT: rect->right = before.right - (rect->top - before.top); break;
        case platform::WMSZ_BOTTOM:
        case platform::WMSZ_BOTTOMRIGHT: rect->right = before.right + (rect->bottom - before.bottom); break;
        case platform::WMSZ_BOTTOMLEFT: rect->left = before.left - (rect->bottom - before.bottom); break;
        default: break;
    }
}

void cDeviceWindow::OnSize(uint32_t type) {
    cKRRect rect = GetClientScreenRect();
    uint32_t flags = 0;
    if (type == platform::SIZE_RESTORED) {
        flags = kSizeMoveResized;
        if (mInSizeMove) {
            // Tells listeners that the drag is still going on. The remembered flag lets
            // OnEndSizeMove report once more that the size changed.
            flags |= kSizeMoveInside;
            mResizedInSizeMove = true;
        }
    } else if (type == platform::SIZE_MINIMIZED) {
        // A minimised window has no client area to draw into, so listeners get an empty rectangle.
        rect = cKRRect{};
        flags = kSizeMoveMinimized | kSizeMoveResized;
    } else if (type == platform::SIZE_MAXIMIZED) {
        flags = kSizeMoveMaximized | kSizeMoveResized;
    } else {
        // Other size types concern changes to other windows and are not broadcast.
        return;
    }
    UpdateRenderActive();
    SaveRect();
    BroadcastSizeMove(rect, flags);
}

void cDeviceWindow::OnEndSizeMove() {
    // Both WM_EXITSIZEMOVE and WM_CAPTURECHANGED lead here. The flag lets only the first of them
    // end the drag, and ignores capture changes caused by ordinary clicks.
    if (!mInSizeMove) return;
    const uint32_t flags = kSizeMoveEnded | (mResizedInSizeMove ? kSizeMoveResized : 0u) |
                           (mMovedInSizeMove ? kSizeMoveMoved : 0u);
    // Reset after the flags were gathered but before UpdateRenderActive, which would otherwise
    // keep rendering paused. Listeners of the final event then find rendering already allowed
    // again.
    mInSizeMove = mMovedInSizeMove = mResizedInSizeMove = false;
    SaveRect();
    UpdateRenderActive();
    BroadcastSizeMove(GetClientScreenRect(), flags);
}

// ---- window procedure ------------------------------------------------------------------

intptr_t cDeviceWindow::WindowProc(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto* self = static_cast<cDeviceWindow*>(platform::GetWindowUserData(window));
    if (!self) return 0;
    // A hook may remove itself (or another) while it is asked.
    std::vector<cKRAutoRef<cIKRMessageHook>> hooks = self->mHooks;
    // Hooks are asked in the order they were added. The first to set handled gives the answer, and
    // neither the later hooks nor the window's own handling see the message.
    for (const auto& hook : hooks) {
        bool handled = false;
        const intptr_t result = hook->HookMessage(window, message, wParam, lParam, &handled);
        if (handled) return result;
    }
    return self->HandleOwnMessage(message, wParam, lParam);
}

intptr_t cDeviceWindow::HandleOwnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    using namespace platform;
    // The words are signed because a captured mouse can be left of or above the client area: a low
    // word of 0xFFF6 means -10. Only the mouse messages use these two values.
    const int32_t x = SignedLowWord(uintptr_t(lParam));
    const int32_t y = SignedHighWord(uintptr_t(lParam));
    switch (message) {
        case WM_MOVE:
            if (mInSizeMove) mMovedInSizeMove = true;
            SaveRect();
            // The position of a minimised window is of no use to listeners; OnSize reports that
            // state instead.
            if (!IsMinimized())
                BroadcastSizeMove(GetClientScreenRect(), kSizeMoveMoved | (mInSizeMove ? kSizeMoveInside : 0u));
            return 0;
        case WM_SIZE: OnSize(uint32_t(wParam)); return 0;
        case WM_ENTERSIZEMOVE:
            mInSizeMove = true;
            UpdateRenderActive();
            return 0;
        case WM_EXITSIZEMOVE:
        case WM_CAPTURECHANGED: OnEndSizeMove(); return 0;
        case WM_SIZING: OnSizing(uint32_t(wParam), reinterpret_cast<Rect*>(lParam)); return 1;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MinMaxInfo*>(lParam);
            // minTrackSize limits the whole window, so the minimum client size is first enlarged
            // by the frame of the current style.
            Rect frame{0, 0, mMinimumWidth, mMinimumHeight};
            AdjustWindowRectEx(&frame, mWindowStyle, false, mWindowExStyle);
            if (info) info->minTrackSize = Point{frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        case WM_ACTIVATE: {
            UpdateRenderActive();
            const uint32_t state = uint32_t(wParam & 0xFFFF);
            BroadcastCanvasEvent(state == WA_INACTIVE ? kCanvasDeactivated : kCanvasActivated);
            // An extra event after kCanvasActivated, sent only for WA_ACTIVE; activation by a
            // mouse click has another state value.
            if (state == WA_ACTIVE && IsMinimized()) BroadcastCanvasEvent(kCanvasActivatedMinimized);
            return 0;
        }
        case WM_ACTIVATEAPP:
            UpdateRenderActive();
            BroadcastCanvasEvent(wParam ? kCanvasAppActivated : kCanvasAppDeactivated);
            return 0;
        case WM_PAINT: OnPaint(); return 0;
        case WM_ERASEBKGND: {
            cIKRFrameWork* framework = KRGetFrameWork();
            // While rendering is on, the background is left alone, since filling it before each
            // frame would flicker. The answer 1 tells the system that erasing is done either way.
            if (framework && !framework->IsRenderActive() && !mFullScreen) FillWithBrush();
            return 1;
        }
        case WM_TIMER:
            UpdateRenderActive();
            BroadcastCanvasEvent(kCanvasTimer);
            return 0;
        case WM_DISPLAYCHANGE: BroadcastCanvasEvent(kCanvasDisplayChanged); return 0;
        case WM_CLOSE: {
            sCanvasCloseRecord record;
            // A true answer from the listeners keeps the window open. Otherwise it is only hidden
            // and the framework told to quit; the window itself is destroyed in Shutdown.
            if (!BroadcastQuery(kMsgCanvasCloseEvent, 0, &record)) {
                ShowWindow(mWindow, SW_HIDE);
                if (cIKRFrameWork* framework = KRGetFrameWork()) framework->Quit(0);
            }
            return 0;
        }
        case kPostedMessage: {
            sPostedMsgRecord record;
            record.word = wParam;
            BroadcastMessage(kMsgPostedMsgEvent, 0, &record);
            return 0;
        }
        // The low word of the keyboard layout handle is the language, from which the code page of
        // later WM_CHAR bytes follows.
        case WM_INPUTLANGCHANGE: SetInputCodePage(AnsiCodePageOfLanguage(uint16_t(lParam & 0xFFFF))); return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (!mInputSuspended) {
                // Keys pressed together with Alt arrive as the system variants and are reported
                // like the others. The low word of lParam is the repeat count.
                const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
                SendKey(down ? kKeyDown : kKeyUp, int32_t(wParam), int32_t(lParam & 0xFFFF), KeyStateModifiers());
            }
            return 0;
        case WM_CHAR:
            // Each message brings one byte, so a double-byte character needs two of them before
            // any key event is sent.
            if (!mInputSuspended) CollectCharacterByte(uint8_t(wParam), int32_t(lParam & 0xFFFF));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK: {
            if (mInputSuspended) return 0;
            StartMouseTracking();
            // With the mouse captured, moves and the button release still arrive when the pointer
            // has left the window.
            SetCapture(mWindow);
            // The second press of a double click comes as this message in place of a plain down
            // message, so it is sent as a press with a mark, and listeners still see a press for
            // each release.
            const bool doubleClick =
                message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
            const int32_t kind = (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)   ? kMouseLeftDown
                                 : (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK) ? kMouseRightDown
                                                                                               : kMouseMiddleDown;
            SendMouse(kind, x, y, wParam, doubleClick, 0);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            if (mInputSuspended) return 0;
            StartMouseTracking();
            ReleaseCapture();
            const int32_t kind = message == WM_LBUTTONUP   ? kMouseLeftUp
                                 : message == WM_RBUTTONUP ? kMouseRightUp
                                                           : kMouseMiddleUp;
            SendMouse(kind, x, y, wParam, false, 0);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (mInputSuspended) return 0;
            StartMouseTracking();
            SendMouse(kMouseMove, x, y, wParam, false, 0);
            return 0;
        case WM_MOUSEWHEEL: {
            if (mInputSuspended) return 0;
            StartMouseTracking();
            // Unlike the other mouse messages, the wheel message gives screen coordinates, so they
            // are converted before sending.
            Point point{x, y};
            ScreenToClient(mWindow, &point);
            // The low word of wParam holds the key flags and the high word the signed delta:
            // 0xFF880004 is Shift with a delta of -120.
            SendMouse(kMouseWheel, point.x, point.y, wParam & 0xFFFF, false, SignedHighWord(wParam));
            return 0;
        }
        case WM_MOUSELEAVE: {
            if (mInputSuspended) return 0;
            // Lets the next mouse message ask for leave tracking again.
            mMouseTracked = false;
            sMouseEventRecord record;
            record.kind = kMouseLeft;
            BroadcastMessage(kMsgMouseEvent, 0, &record);
            return 0;
        }
        // What no hook took of the input method's messages (a result string among them).
        default: return DefWindowProc(mWindow, message, wParam, lParam);
    }
}

}  // namespace nKRGraphic4
