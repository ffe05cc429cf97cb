// The list's selection: the rules of SetSelection, clicks with Shift and Ctrl, and keys.
#include "app/ui/KPWinListBox.h"
#include "windows/IKRWin.h"

#include <algorithm>

namespace {

enum : uint32_t {
    kKeyPageUp = 0x21,
    kKeyPageDown = 0x22,
    kKeyEnd = 0x23,
    kKeyHome = 0x24,
    kKeyUp = 0x26,
    kKeyDown = 0x28,
};

}  // namespace

// Only the two flags change here; rows already selected keep their state. With plainClickReplaces
// false, OnKeyDown treats each paging or arrow key in a multiple list as if Shift or Ctrl were
// held.
void cKPWinListBox::SetMultiSelect(bool multiple, bool plainClickReplaces) {
    mMultiSelect = multiple;
    mPlainClickReplaces = plainClickReplaces;
}

void cKPWinListBox::ClearSelection() {
    // The rows are told first, while mSelection still names them. No command goes out, so a caller
    // that must announce the change goes through SetSelection.
    for (int32_t selected : mSelection)
        if (cKPWinListRow* row = Row(selected)) row->SetSelected(false);
    mSelection.clear();
}

void cKPWinListBox::GetSelection(std::vector<int32_t>* out) {
    if (out) *out = mSelection;
}

// The sound argument asks for kSelectionSound when the state changes; the program has no
// audio service, so nothing is played.
bool cKPWinListBox::SetSelection(int32_t row, bool on, bool notify, bool /*sound*/) {
    // An index that names no row becomes -1, which below means "clear everything", whatever `on`
    // says.
    if (!IsRow(row)) row = -1;
    if (!IsMultiple() && on)
        if (cKPWinListRow* previous = Row(GetFirstSelected())) previous->SetSelected(false);
    if (row == -1) {
        ClearSelection();
    } else if (!IsMultiple()) {
        ClearSelection();
        if (on) mSelection.insert(mSelection.begin(), row);
    } else {
        // Taking the row out before putting it in front prevents duplicates and makes a reselected
        // row the newest. With a limit of 2, selecting 2 in {5, 2} gives {2, 5}; selecting 7 then
        // gives {7, 2} and deselects row 5.
        const auto it = std::find(mSelection.begin(), mSelection.end(), row);
        if (it != mSelection.end()) mSelection.erase(it);
        if (on) {
            mSelection.insert(mSelection.begin(), row);
            // The limit is read unsigned: -1 is no limit.
            if (mSelection.size() > size_t(uint32_t(mSelectionLimit))) {
                if (cKPWinListRow* oldest = Row(mSelection.back())) oldest->SetSelected(false);
                mSelection.pop_back();
            }
        }
    }
    if (row != -1 && on) {
        // Scrolls just far enough to show the row. With 10 visible rows from row 0, selecting row
        // 12 makes row 3 the first, so 12 is the last one shown.
        if (row < mFirstVisible)
            SetFirstVisible(row);
        else if (int64_t(row) >= int64_t(mFirstVisible) + mVisibleRows)
            SetFirstVisible(std::max(row - mVisibleRows + 1, 0));
    }
    if (cKPWinListRow* line = Row(row)) line->SetSelected(on);
    // Sent once mSelection and the row's own flag are settled, so a receiver that asks for the
    // selection gets the new one. The row is -1 when everything was cleared.
    if (notify) SendCommand(kCMDID_ListBoxSelectionChanged, row);
    Invalidate();
    return true;
}

// Every row from one end towards the other, the far end left out.
void cKPWinListBox::SelectRange(int32_t from, int32_t to) {
    // From 2 to 5 this selects 2, 3 and 4 without notifying. OnRowEvent then selects 5 itself, so
    // a range click sends a single change command. Equal ends select nothing here.
    const int32_t step = to > from ? 1 : -1;
    for (int32_t i = from; i != to; i += step) SetSelection(i, true, false, false);
}

void cKPWinListBox::OnRowEvent(uint32_t event, int32_t row, uint32_t modifiers) {
    uint32_t command = 0;
    switch (event) {
        case cKPWinListRow::kEventLeftPress: command = kCMDID_ListBoxSelectionClicked; break;
        case cKPWinListRow::kEventRightPress: command = kCMDID_ListBoxSelectionClickedR; break;
        case cKPWinListRow::kEventDoubleClick: command = kCMDID_ListBoxDoubleClicked; break;
        default: return;
    }
    cKPWinListRow* line = Row(row);
    if (!line) return;
    const bool shift = (modifiers & kKRWinModShift) != 0, control = (modifiers & kKRWinModControl) != 0;
    bool on = true;
    // A Shift click starts a range mode that lasts until a plain click. Within it Ctrl toggles the
    // row and moves the anchor there; outside it a Ctrl click just adds the row.
    if (IsMultiple() && mRangeSelect) {
        if (shift) {
            mAnchorActive = true;
            // The anchor has to be taken before the selection is cleared, or the row the range
            // starts from would be lost.
            if (mAnchor == -1) mAnchor = GetFirstSelected();
            if (mSelection.size() > 1) ClearSelection();
            if (IsRow(mAnchor)) SelectRange(mAnchor, row);
        } else if (mAnchorActive && control) {
            mAnchor = row;
            on = !line->IsSelected();
        } else if (mAnchorActive) {
            ClearSelection();
            mAnchor = -1;
            mAnchorActive = false;
        } else if (!control) {
            ClearSelection();
        }
    } else if (IsMultiple()) {
        if (control || !mPlainClickReplaces)
            on = !line->IsSelected();
        else
            ClearSelection();
    }
    // The selection changes before the click command is sent, so a handler of the click already
    // finds the new selection.
    SetSelection(row, on, true, true);
    SendCommand(command, row);
}

bool cKPWinListBox::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) {
    const bool paging = key == kKeyPageUp || key == kKeyPageDown || key == kKeyEnd || key == kKeyHome ||
                        key == kKeyUp || key == kKeyDown;
    if (!paging) return SendMessage(GetParent(), kKRWinKeyDown, key, modifiers, repeat);
    const int32_t count = GetRowCount();
    if (count == 0) return true;
    const int32_t selected = GetFirstSelected(), last = count - 1;
    // When this is true, the page keys do nothing, Home and End scroll without selecting, and Up
    // and Down add the neighbouring row to the selection.
    const bool modified =
        IsMultiple() && ((modifiers & (kKRWinModShift | kKRWinModControl)) != 0 || !mPlainClickReplaces);
    int32_t next = -1;
    switch (key) {
        case kKeyPageUp:
            if (modified) return true;
            // Worked out in 64 bits and held to the list's ends: with row 3 selected and 10
            // visible rows, 3 - 10 gives row 0.
            next = int32_t(std::max<int64_t>(int64_t(selected) - mVisibleRows, 0));
            break;
        case kKeyPageDown:
            if (modified) return true;
            next = int32_t(std::min<int64_t>(int64_t(selected) + mVisibleRows, last));
            break;
        case kKeyEnd:
            if (modified) return ScrollTo(last), true;
            next = last;
            break;
        case kKeyHome:
            if (modified) return ScrollTo(0), true;
            next = 0;
            break;
        case kKeyUp:
            if (selected <= 0) return true;
            next = selected - 1;
            break;
        // Only the Down key gets here, as the other keys were passed to the parent above. With
        // nothing selected, or the last row selected, it is consumed without effect.
        default:
            if (selected < 0 || selected >= last) return true;
            next = selected + 1;
            break;
    }
    if (!modified) ClearSelection();
    SetSelection(next, true, true, true);
    return true;
}
