// The combo box's arrow, its drop-down list run in the window manager's nested modal loop,
// and its keys, presses and the text field's notifications.
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/IKRWinTextEdit.h"
#include "controls/KRCanvasDraw.h"
#include "controls/KRFontUTF8Scope.h"
#include "controls/KRWinCombo.h"
#include "controls/KRWinListBox.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRWinMessage.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>

// The strip frame follows the open state through mFrameX: DropDown sets it to mStripX + 2 *
// mArrowWidth while the list runs and to mStripX + mArrowWidth afterwards. With mStripX 0 and a 16
// wide arrow that is 32 when open and 16 when closed again. Without an image a bevel box shows the
// same state from mDropped.
bool cKRWinCombo::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    const cKRRect button = ArrowRect();
    if (mArrowImage) {
        const cKRRect frame{mFrameX, mStripY, mFrameX + mArrowWidth, mStripY + mArrowHeight};
        canvas->StretchBlit(mArrowImage.Get(), &frame, &button);
    } else {
        KRCanvasBevelBox(canvas, button, mColors[kKRComboColorDropButton] & 0xffffff, !mDropped);
    }
    return true;
}

int32_t cKRWinCombo::WidestText() {
    // The measured width is kept until mWidestStale is set, so opening the list again does not
    // measure the items again. Without a font the result is 0.
    if (!mWidestStale) return mWidest;
    mWidest = 0;
    if (mFont) {
        cKRFontUTF8Scope utf8(mFont.Get());
        for (const sKRWinComboItem& item : mItems)
            mWidest = std::max(mWidest, mFont->MeasureText(item.text.Data(), item.text.Length()));
    }
    mWidestStale = false;
    return mWidest;
}

int32_t cKRWinCombo::ListWidth() {
    int32_t width = GetWidth();
    if (!(mStyle & kStyleFitList)) return width;
    // For a combo 100 wide, a widest text of 150 and a root 800 wide: max(100, 158) is 158, and
    // the limit of 784 leaves it so. The limit applies with kStyleFitList; otherwise the combo's
    // own width was returned above.
    width = int32_t(std::max<int64_t>(width, int64_t(WidestText()) + kListTextMargin));
    cIKRWin* root = GetWinMgr() ? GetWinMgr()->GetRootWindow() : nullptr;
    return std::min(width, root ? root->GetWidth() - kListRootMargin : kListWidthWithoutRoot);
}

bool cKRWinCombo::DropDown() {
    cIKRWinMgr* manager = GetWinMgr();
    // mDropped stays true for the whole modal run, so a press or key that arrives meanwhile cannot
    // open a second list.
    if (mDropped || !manager) return false;
    cKRAutoRef<cKRWinListBox> list(new cKRWinListBox(true));
    // The combo may be deleted while its list runs: it stays alive until the run is over.
    cKRAutoRef<cIKRWin> self(static_cast<cIKRWin*>(this));
    mFrameX = mStripX + 2 * mArrowWidth;
    mDropped = true;
    Invalidate();

    cKRRect screen;
    // The list is placed by absolute coordinates, with its top on the combo's bottom edge, and
    // starts out as high as the combo.
    GetAbsoluteArea(&screen);
    const int32_t width = ListWidth();
    list->SetId(kListID);
    list->SetNotifyTarget(this);
    list->SetArea(screen.left, screen.bottom, screen.left + width, screen.bottom + GetHeight());
    list->cKRWin::SetFillDeviceColor(GetFillDeviceColor());
    list->SetFont(mFont);
    for (uint32_t index : {kKRComboColorText, kKRComboColorDisabledText, kKRComboColorHighlightedText})
        if (mColors[index] != kUnsetColor) list->SetColor(index, mColors[index] & 0xffffff);
    list->SetOutline(true);
    if (mColors[kKRComboColorOutline] != kUnsetColor) {
        list->SetColor(kKRListBoxColorFrameLight, mColors[kKRComboColorOutline] & 0xffffff);
        list->SetColor(kKRListBoxColorFrameDark, mColors[kKRComboColorOutline] & 0xffffff);
    }
    if (mColors[kKRComboColorHighlight] != kUnsetColor)
        list->SetColor(kKRListBoxColorHighlight, mColors[kKRComboColorHighlight] & 0xffffff);
    list->SetScrollbarGutters(0, 0);
    list->SetGutters(mGutters[0], mGutters[1]);
    // One redraw for the whole fill rather than one per item.
    list->SetFlag(kKRWinFlagPixelBuffer, false);
    // Items go in at the end in the combo's order, so a list index is also a combo index. That is
    // why mSelection and the chosen value need no conversion.
    for (const sKRWinComboItem& item : mItems) list->InsertItem(item.text.CStr(), cIKRWinListBox::kAtEnd, 0);
    list->SetFlag(kKRWinFlagPixelBuffer, true);
    list->SetSelection(mSelection, false);

    mOpenList = list.Get();
    const int32_t chosen = manager->DoModal(static_cast<cIKRWin*>(list.Get()));
    // The raw pointer is cleared before the list is shut down and released, so it never outlives
    // the list.
    mOpenList = nullptr;

    list->Shutdown();
    list.Reset();
    mFrameX = mStripX + mArrowWidth;
    mDropped = false;
    // A combo shut down during the run (its window closed) takes no choice.
    if (TestFlag(kKRWinFlagInitialized) && GetItemAt(chosen)) SetSelection(chosen, true);
    Invalidate();
    return true;
}

void cKRWinCombo::NotifySelection() {
    SendMessage(GetNotifyTarget(), kKRWinCommand, kMessageSelectionChanged, GetId(), 0);
}

bool cKRWinCombo::DoMessage(cKRMessage* message) {
    // The text field's notifications arrive here. A click in a read-only field opens the list,
    // while in an editable field it is taken without further effect, leaving the arrow and
    // Alt+Down to open it.
    switch (message->type) {
        case cIKRWinTextEdit::kMessageKey: NotifySelection(); return true;
        case cIKRWinTextEdit::kMessageLeftClick:
        case cIKRWinTextEdit::kMessageRightClick:
            if (!mEditable) DropDown();
            return true;
        default: return cKRWin::DoMessage(message);
    }
}

bool cKRWinCombo::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t) {
    switch (key) {
        case kKeyUp: SetSelection(mSelection - 1, true); return true;
        case kKeyDown:
            if (modifiers & kAlt)
                DropDown();
            else
                SetSelection(mSelection + 1, true);
            return true;
        default: return SendMessage(GetNotifyTarget(), kKRWinKeyDown, key, modifiers, 0);
    }
}

bool cKRWinCombo::OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t) {
    // Key releases have no use in the combo and go to the notify target.
    return SendMessage(GetNotifyTarget(), kKRWinKeyUp, key, modifiers, 0);
}

bool cKRWinCombo::OnLeftDown(int32_t, int32_t, uint32_t) {
    DropDown();
    return true;
}
