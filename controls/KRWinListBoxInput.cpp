// The list box's keys and mouse, and drop mode: the combo box's pop-up holds the capture,
// follows the pointer with its highlight, swallows keys and ends the caller's modal loop.
#include "controls/IKRWinSlider.h"
#include "controls/KRWinListBox.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

// Capture is the state the mouse code turns on. Outside drop mode a press takes it and the release
// gives it back; in drop mode the list keeps it, lending it to the scroll bar only while one
// message is delivered. Without a window manager the answer is false, so a true result also tells
// callers that GetWinMgr() is not null.
bool cKRWinListBox::HasCapture() {
    return GetWinMgr() && GetWinMgr()->GetCapture() == static_cast<cIKRWin*>(this);
}

bool cKRWinListBox::EndDrop(int32_t index) {
    if (!mDropMode || !GetWinMgr()) return false;
    return GetWinMgr()->EndModal(static_cast<cIKRWin*>(this), index);
}

// --- keys -------------------------------------------------------------------------------------

bool cKRWinListBox::OnCharacter(uint32_t character) {
    OnTypeAhead(character);
    return mDropMode;  // the pop-up swallows what is typed
}

bool cKRWinListBox::OnTypeAhead(uint32_t character) {
    // Typed characters do not move the selection while the list holds the capture, as between a
    // press and its release.
    if (!HasCapture()) SelectByFirstChar(character);
    return false;
}

bool cKRWinListBox::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t) {
    const int32_t before = mSelection;
    switch (key) {
        case kKeyEnter:
            SetSelection(mSelection, true);
            if (mDropMode) {
                // mSelection is read again here, after SetSelection has run, so the loop ends with
                // the selection as it then stands.
                EndDrop(mSelection);
                return true;
            }
            return NotifyItemActivated();
        case kKeyEscape:
            if (mDropMode) {
                // An index of -1 ends the loop without a picked row, as does a press outside the
                // list.
                EndDrop(-1);
                return true;
            }
            break;
        case kKeyPageUp:
        case kKeyPageDown:
        case kKeyUp:
        case kKeyDown:
            if (key == kKeyPageUp)
                PageUp();
            else if (key == kKeyPageDown)
                PageDown();
            else if (key == kKeyUp)
                SelectPrevious();
            else
                SelectNext();
            // The owner is notified only if the key really moved the selection; a key that leaves
            // it unchanged is still consumed.
            if (mSelection != before) SetSelection(mSelection, true);
            return true;
        default:
            if (mDropMode) return true;
            break;
    }
    return SendMessage(GetNotifyTarget(), kKRWinKeyDown, key, modifiers, 0);
}

bool cKRWinListBox::OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t) {
    if (mDropMode) return true;
    return SendMessage(GetNotifyTarget(), kKRWinKeyUp, key, modifiers, 0);
}

// --- the mouse ---------------------------------------------------------------------------------

bool cKRWinListBox::OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) {
    if (mDropMode) return DropLeftDown(x, y, modifiers);
    if (GetWinMgr()) GetWinMgr()->SetCapture(this);
    const int32_t index = ItemFromPoint(x, y, true);
    // The upper bound check keeps an index past the last item from being selected.
    if (index < mItemCount && index != mSelection) SetSelection(index, true);
    // A second press on the same item soon enough makes the release an activation.
    const uint32_t interval = KRWinDoubleClickInterval();
    if (index == mLastClicked && mStopwatch.GetElapsed() < interval)
        mDoubleClickPending = true;
    else
        mLastClicked = index;
    // Restarting on every press measures the interval from the previous press, not from the first
    // of a series.
    mStopwatch.Reset();
    mStopwatch.Start();
    return true;
}

bool cKRWinListBox::OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) {
    if (mDropMode) return DropLeftUp(x, y, modifiers);
    if (!HasCapture()) return false;
    // The capture goes back before the activation is reported, so the owner's handler does not run
    // under it.
    GetWinMgr()->ReleaseCapture(this);
    if (mDoubleClickPending) {
        NotifyItemActivated();
        // Forgetting the row makes a third quick press start a new pair instead of activating
        // again.
        mLastClicked = -1;
        mDoubleClickPending = false;
    }
    return true;
}

bool cKRWinListBox::OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) {
    return mDropMode && DropMouseMove(x, y, modifiers);
}

// --- drop mode ---------------------------------------------------------------------------------

bool cKRWinListBox::IsOnScrollbar(cIKRWinScrollbar* bar, int32_t x, int32_t y) {
    if (!bar) return false;
    cIKRWin* window = bar->GetWindow();
    return ConvertPoint(window, &x, &y) && window->HitTestLocal(x, y);
}

// The caller must have checked both the bar and the window manager, as neither is tested here.
bool cKRWinListBox::ForwardToScrollbar(cIKRWinScrollbar* bar, uint32_t kind, int32_t x, int32_t y,
                                       uint32_t modifiers, bool lendCapture) {
    cKRAutoRef<cIKRWin> window(bar->GetWindow());
    cIKRWinMgr* manager = GetWinMgr();
    if (lendCapture) manager->SetCapture(window);
    ConvertPoint(window, &x, &y);
    // Coordinates are narrowed through int16_t so that negative ones keep their 16-bit pattern: -5
    // travels as 65531. The modifiers sit above the low 16 bits.
    cKRWinMessage message{kind, uint16_t(int16_t(x)), uint16_t(int16_t(y)), uintptr_t(modifiers) << 16};
    const bool result = window->DoMessage(&message);
    // This must be read before the list takes the capture back; afterwards it would always be
    // false and a thumb drag would be lost at the next move.
    mScrollbarTracking = manager->GetCapture() == window.Get();
    manager->SetCapture(this);
    return result;
}

bool cKRWinListBox::DropLeftDown(int32_t x, int32_t y, uint32_t modifiers) {
    if (!HitTestLocal(x, y)) {
        EndDrop(-1);  // a press anywhere else closes the pop-up
        return true;
    }
    cIKRWinScrollbar* bar = GetVerticalScrollbar();
    if (GetWinMgr() && IsOnScrollbar(bar, x, y)) return ForwardToScrollbar(bar, kKRWinLeftDown, x, y, modifiers, false);
    // The press itself picks the row; the release does not.
    EndDrop(ItemFromPoint(x, y, true));
    return true;
}

bool cKRWinListBox::DropLeftUp(int32_t x, int32_t y, uint32_t modifiers) {
    cIKRWinScrollbar* bar = GetVerticalScrollbar();
    if (GetWinMgr() && bar && (mScrollbarTracking || (HitTestLocal(x, y) && IsOnScrollbar(bar, x, y))))
        return ForwardToScrollbar(bar, kKRWinLeftUp, x, y, modifiers, mScrollbarTracking);
    return true;  // the list keeps the capture
}

bool cKRWinListBox::DropMouseMove(int32_t x, int32_t y, uint32_t modifiers) {
    if (!HasCapture() || !(mScrollbarTracking || HitTestLocal(x, y))) return false;
    cIKRWinScrollbar* bar = GetVerticalScrollbar();
    if (bar && (mScrollbarTracking || IsOnScrollbar(bar, x, y)))
        return ForwardToScrollbar(bar, kKRWinMouseMove, x, y, modifiers, mScrollbarTracking);
    // Without a row height there is no row under the pointer.
    if (mRowHeight == 0) return true;
    // With a gutter of 1, a row height of 10 and top row 5, y = 24 gives 23 / 10 + 5 = row 7. The
    // 64-bit arithmetic keeps the subtraction and the sum from overflowing.
    const int64_t row = (int64_t(y) - mGutterY) / mRowHeight + mTopIndex;
    // Hovering moves the highlight without notifying the owner, and below the last item the
    // highlight stays where it was.
    if (row != mSelection && row < mItemCount) SetSelection(int32_t(row), false);
    return true;
}
