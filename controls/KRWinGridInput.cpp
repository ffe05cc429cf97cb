// The grid's selection, mouse and keyboard handling, the drop-down mode and the
// notifications.
#include "controls/IKRWinSlider.h"
#include "controls/KRWinGrid.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <climits>

namespace {

enum : uint32_t {
    kKeyEscape = 27,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyInsert = 45,
};
constexpr uint32_t kSoundRefused = 2;
constexpr int32_t kWheelNotch = -100;
// SetListMode's low style bits: both bars, column lines, insert mode, opaque background,
// outline, wrapped cells and a fixed column count.
constexpr uint32_t kListModeLowBits = 0x2BA6;
constexpr uint32_t kLowBitsMask = 0x3FFFF;

}  // namespace

// --- selection -----------------------------------------------------------------------------------

bool cKRWinGrid::IsSelected(int32_t column, int32_t row) {
    // Rule 0 matches by column, 1 by row and any other value by exact cell. Under rule 1 a stored
    // {0, 4} makes every cell of row 4 count as selected.
    return std::any_of(mSelection.begin(), mSelection.end(), [&](const cKRWinGridPlace& p) {
        return mSelectionRule == 0 ? p.column == column : mSelectionRule == 1 ? p.row == row
                                                                              : p.column == column && p.row == row;
    });
}

// Answers whether the selection changed; a cell already in the wanted state changes nothing. New
// entries go in at the back, where MoveCurrentCell and Shift clicks look for the newest one.
bool cKRWinGrid::SelectCell(int32_t column, int32_t row, bool select) {
    bool changed = false;
    if (IsSelected(column, row) != select) {
        if (!select) {
            const size_t before = mSelection.size();
            // Erases by the same rule as IsSelected, so under rule 0 deselecting {2, 7} also
            // removes an entry stored as {2, 1}.
            std::erase_if(mSelection, [&](const cKRWinGridPlace& p) {
                return mSelectionRule == 0 ? p.column == column
                                           : mSelectionRule == 1 ? p.row == row : p.column == column && p.row == row;
            });
            changed = mSelection.size() != before;
        } else if (int64_t(mSelection.size()) < mMaxSelection) {
            // Reached only while there is room; once mMaxSelection entries are held, a new cell is
            // refused and the answer stays false.
            mSelection.push_back({column, row});
            changed = true;
        }
    }
    Repaint();
    return changed;
}

bool cKRWinGrid::SetSelection(int32_t column, int32_t row) {
    if (mMaxSelection < 1) return false;
    // IsSelected goes by the rule, so with row selection another column of the row already
    // selected counts as no change.
    if (mSelection.size() == 1 && IsSelected(column, row)) return false;
    ClearSelection();
    SelectCell(column, row, true);
    Repaint();
    return true;
}

bool cKRWinGrid::ClearSelection() {
    if (mSelection.empty()) return true;
    mSelection.clear();
    Repaint();
    return true;
}

bool cKRWinGrid::GetSelectionRule(int32_t* rule, int32_t* maximum) {
    if (rule) *rule = mSelectionRule;
    if (maximum) *maximum = mMaxSelection;
    return true;
}

bool cKRWinGrid::SetSelectionRule(int32_t rule, int32_t maximum) {
    mSelectionRule = rule;
    mMaxSelection = maximum;
    // The stored cells would mean something else under a new rule, so none are kept.
    ClearSelection();
    return true;
}

bool cKRWinGrid::GetSelection(cKRWinGridPlace* out, int32_t* count) {
    if (!count) return true;
    // On entry count is the room in out, on return the number copied: room for 10 with 3 selected
    // gives 3, and a negative room gives 0.
    const int32_t n = std::clamp<int32_t>(*count, 0, int32_t(mSelection.size()));
    if (out) std::copy_n(mSelection.begin(), n, out);
    *count = out ? n : 0;
    return true;
}

bool cKRWinGrid::GetFirstSelected(int32_t* column, int32_t* row) {
    if (mSelection.empty()) return false;
    // The front is the oldest entry; keyboard moves start from the newest, at the back.
    if (column) *column = mSelection.front().column;
    if (row) *row = mSelection.front().row;
    return true;
}

bool cKRWinGrid::SetListMode(int32_t columns, int32_t maximum, bool allowEmpty) {
    mAxes[kColumns].count = std::max(columns, -1);
    mAxes[kRows].count = -1;
    // Written directly: none of SetStyleWord's side effects.
    mStyle = (mStyle & ~kLowBitsMask) | kListModeLowBits;
    // Rule and limit must be in place before SelectCell below, which tests both. With rule 1,
    // selecting {0, 0} selects row 0 as a whole.
    mSelectionRule = 1;
    mMaxSelection = maximum;
    if (allowEmpty) {
        AddStyle(kAllowNoSelection);
    } else {
        if (maximum < 1) ClearSelection();
        if (mSelection.empty()) SelectCell(0, 0, true);
    }
    MarkLayoutDirty();
    return true;
}

// Every cell of the used range in the line: a row (axis kColumns) or a column (kRows).
void cKRWinGrid::SelectLine(int axis, int32_t index) {
    mSelection.clear();
    int32_t low, high;
    if (!UsedSpan(axis, &low, &high)) return;
    // The 64-bit counter lets the loop end when high is INT32_MAX. Under row selection a whole row
    // takes one entry: its first cell makes IsSelected true for the others, which then add
    // nothing.
    for (int64_t i = low; i <= high; ++i) {
        if (axis == kColumns)
            SelectCell(int32_t(i), index, true);
        else
            SelectCell(index, int32_t(i), true);
        if (int64_t(mSelection.size()) >= mMaxSelection) break;
    }
}

// --- notifications -------------------------------------------------------------------------------------

void cKRWinGrid::Notify(uint32_t kind, uintptr_t p2) {
    // The cast to the interface has to come before the conversion to an integer, as a base class
    // can lie at another address than the object itself.
    SendMessage(GetNotifyTarget(), kind, reinterpret_cast<uintptr_t>(static_cast<cIKRWinGrid*>(this)), p2, 0);
}

bool cKRWinGrid::InDropDown() {
    // Holding the capture is what counts as being dropped down, so code that lends the capture
    // must take it back for this to stay true.
    return HasStyle(kDropDownMenu) && GetWinMgr() && GetWinMgr()->GetCapture() == this;
}

// A press, release or move over one of the scroll bars goes on to it in its own
// coordinates; answer receives the bar's answer.
bool cKRWinGrid::PassToBar(uint32_t kind, int32_t x, int32_t y, uint32_t modifiers, bool* answer) {
    for (cIKRWinScrollbar* bar : {mVBar, mHBar}) {
        if (!bar) continue;
        cIKRWin* window = bar->GetWindow();
        const cKRRect* area = window->Area();
        if (x < area->left || x >= area->right || y < area->top || y >= area->bottom) continue;
        cIKRWinMgr* manager = GetWinMgr();
        const bool handOver = kind != kKRWinMouseMove && manager;
        if (handOver) manager->SetCapture(window);
        // With a bar whose left edge is 200, an x of 205 is sent as 5. The modifiers are moved up
        // past the low 16 bits.
        cKRWinMessage m{kind, uint16_t(int16_t(x - area->left)), uint16_t(int16_t(y - area->top)),
                        uintptr_t(modifiers) << 16};
        *answer = window->DoMessage(&m);
        // InDropDown needs the grid to hold the capture again after a press or release. Moves
        // never hand it over.
        if (handOver) manager->SetCapture(this);
        return true;
    }
    return false;
}

// --- mouse -----------------------------------------------------------------------------------------------

bool cKRWinGrid::OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) {
    if (!IsEnabled()) return true;
    // While dropped down, a press outside the grid sends the cancel notice and one inside matters
    // only to the scroll bars; the cell is chosen on release, in OnLeftUp.
    if (InDropDown()) {
        if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) {
            Notify(kMessageDropDownCancel, 0);
            return true;
        }
        bool answer = true;
        if (PassToBar(kKRWinLeftDown, x, y, modifiers, &answer)) return answer;
        return true;
    }
    bool doubleClick = false;
    const uint64_t now = mClock();
    // Ending the timing on the second press keeps a third quick press from making another double
    // click; that one starts a new pair.
    if (mClickTiming && now - mClickStart < kDoubleClickMilliseconds) {
        doubleClick = true;
        mClickTiming = false;
    } else {
        mClickStart = now;
        mClickTiming = true;
    }
    int32_t part = 0;
    cKRWinGridPlace place{0, 0};
    HitTest(x, y, &part, &place);
    const uint32_t keys = modifiers & (kKRWinModShift | kKRWinModControl | kKRWinModAlt);
    if (part == 2) {
        SelectLine(kColumns, place.row);
    } else if (part == 3) {
        SelectLine(kRows, place.column);
    } else if (part == 5) {
        // Other combinations, such as Control with Shift, leave the selection alone but still send
        // the notices below.
        if (keys == 0) {
            ClearSelection();
            SelectCell(place.column, place.row, true);
        } else if (keys == kKRWinModControl) {
            SelectCell(place.column, place.row, !IsSelected(place.column, place.row));
        } else if (keys == kKRWinModShift) {
            if (mSelection.empty()) {
                mSelection.push_back(place);
            } else {
                // Copied, since SelectCell can make mSelection reallocate. From anchor {1, 1}, a
                // Shift click on {3, 2} with exact cell selection covers columns 1 to 3 and rows 1
                // to 2. The anchor is present already, so up to five entries are added, column by
                // column, until the limit is met.
                const cKRWinGridPlace anchor = mSelection.back();
                const int32_t c0 = std::min(anchor.column, place.column), c1 = std::max(anchor.column, place.column);
                const int32_t r0 = std::min(anchor.row, place.row), r1 = std::max(anchor.row, place.row);
                for (int64_t c = c0; c <= c1 && int64_t(mSelection.size()) < mMaxSelection; ++c)
                    for (int64_t r = r0; r <= r1 && int64_t(mSelection.size()) < mMaxSelection; ++r)
                        SelectCell(int32_t(c), int32_t(r), true);
            }
        }
    }
    // Must be worked out before mClick is overwritten. A quick second press on another place
    // counts as a single click.
    const bool samePlace = part == mClick.part && place.column == mClick.column && place.row == mClick.row;
    if (!samePlace) doubleClick = false;
    mClick = {part, place.column, place.row};
    // The notices point at local copies: a receiver that writes to them can't alter mClick, and it
    // must not keep the pointer after the call.
    cKRWinGridHit click = mClick;
    if (doubleClick) {
        Notify(kMessageDoubleClick, reinterpret_cast<uintptr_t>(&click));
    } else {
        Notify(kMessageClick, reinterpret_cast<uintptr_t>(&click));
        // Clicking the same place again sends a click but no notice of a new current cell.
        if (!samePlace) {
            cKRWinGridPlace current = place;
            Notify(kMessageCurrentCell, reinterpret_cast<uintptr_t>(&current));
        }
        Repaint();
    }
    return true;
}

bool cKRWinGrid::OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) {
    // Without a drop-down the press has done the work already. With one, a release outside the
    // grid is ignored, unlike a press there.
    if (!InDropDown() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return true;
    bool answer = true;
    if (PassToBar(kKRWinLeftUp, x, y, modifiers, &answer)) return answer;
    int32_t part = 0;
    cKRWinGridPlace place{0, 0};
    if (HitTest(x, y, &part, &place)) {
        mClick = {part, place.column, place.row};
        cKRWinGridHit click = mClick;
        Notify(kMessageClick, reinterpret_cast<uintptr_t>(&click));
    }
    return true;
}

bool cKRWinGrid::OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) {
    int32_t part = 0;
    cKRWinGridPlace place{0, 0};
    if (InDropDown()) {
        if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return true;
        bool answer = true;
        if (PassToBar(kKRWinMouseMove, x, y, modifiers, &answer)) return answer;
        HitTest(x, y, &part, &place);
        if (part == 5) {
            // While dropped down, mClick doubles as the last cell under the pointer, so the
            // selection is rebuilt only when the pointer enters another cell.
            if (mClick.part != 5 || mClick.column != place.column || mClick.row != place.row) {
                ClearSelection();
                SelectCell(place.column, place.row, true);
            }
            mClick = {5, place.column, place.row};
        }
        return true;
    }
    HitTest(x, y, &part, &place);
    const cKRWinGridHit hover{part, place.column, place.row};
    if ((part == 2 || part == 3 || part == 5) &&
        (hover.part != mHover.part || hover.column != mHover.column || hover.row != mHover.row)) {
        cKRWinGridHit sent = hover;
        Notify(kMessageHover, reinterpret_cast<uintptr_t>(&sent));
    }
    // Stored for every part, including those without a notice, so leaving a cell for such a part
    // and coming back sends the hover notice again.
    mHover = hover;
    return true;
}

bool cKRWinGrid::OnMouseWheel(intptr_t, intptr_t, uint32_t, int32_t delta) {
    // The divisor is negative: a delta of 250 gives -2 rows and -100 gives 1. Integer division
    // drops the rest of a notch.
    ScrollRows(delta / kWheelNotch);
    return true;
}

// --- keyboard -----------------------------------------------------------------------------------------------

void cKRWinGrid::MoveCurrentCell(uint32_t key, uint32_t modifiers) {
    // Moves start from the newest entry or, with nothing selected, from column 0, row 1.
    cKRWinGridPlace cell = mSelection.empty() ? cKRWinGridPlace{0, 1} : mSelection.back();
    const int axis = key == kKeyLeft || key == kKeyRight ? kColumns : kRows;
    // A reference into cell, so stepping index moves cell too, and the scrolling below sees the
    // new position.
    int32_t& index = axis == kColumns ? cell.column : cell.row;
    if (key == kKeyLeft || key == kKeyUp) {
        if (index <= 0) {
            PlaySound(kSoundRefused);
            return;
        }
        --index;
    } else if (Unbounded(axis) && PastLast(axis)) {
        if (index < INT32_MAX) ++index;
    } else {
        // With a count of 10 the limit is 10, and a step from index 9 is refused with a sound.
        // When PastLast is false the used range decides: with UsedHigh at 9, index stays at 9
        // silently, and the notice and selection below still follow.
        const int64_t limit = PastLast(axis) ? int64_t(mAxes[axis].count) : int64_t(UsedHigh(axis)) + 1;
        if (index >= limit - 1) {
            if (PastLast(axis)) {
                PlaySound(kSoundRefused);
                return;
            }
        } else {
            ++index;
        }
    }
    // Shift keeps the earlier entries, so the new cell joins them if the limit allows. Without it,
    // clearing first makes room even under a limit of 1.
    if (!(modifiers & kKRWinModShift)) mSelection.clear();
    cKRWinGridPlace current = cell;
    // Sent before SelectCell, so a receiver that reads the selection does not yet find the entry
    // this move adds.
    Notify(kMessageCurrentCell, reinterpret_cast<uintptr_t>(&current));
    SelectCell(cell.column, cell.row, true);
    // Bring it into view.
    const sAxis& a = mAxes[axis];
    if ((key == kKeyLeft || key == kKeyUp) && index < a.firstVisible) {
        SetFirstVisibleOf(axis, index);
    } else if ((key == kKeyRight || key == kKeyDown) && double(index) >= double(a.firstVisible) + a.visible) {
        // Makes the cell the last one in view: with visible at 5 and index at 5, the first visible
        // becomes 1, showing 1 to 5.
        SetFirstVisibleOf(axis, int32_t(double(index) - a.visible + 1.0));
    }
    if (mVBar || mHBar) SetBarRanges();
    MarkScrollDirty();
    Repaint();
}

bool cKRWinGrid::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t) {
    if (!IsEnabled()) return true;
    const uint32_t keys = uint32_t(modifiers);
    switch (key) {
        // The target gets Escape as a plain key message here and then again through the key notice
        // at the end.
        case kKeyEscape: SendMessage(GetNotifyTarget(), kKRWinKeyDown, kKeyEscape, keys, 0); break;
        case kKeyPageUp:
        case kKeyPageDown: {
            const int32_t sign = key == kKeyPageUp ? -1 : 1;
            if (keys & kKRWinModAlt)
                ScrollColumns(sign * WholeVisible(kColumns));
            else
                ScrollRows(sign * WholeVisible(kRows));
            break;
        }
        case kKeyEnd:
            // An axis for which both PastLast and Unbounded hold has no end to go to and stays
            // where it is.
            for (int axis : {kColumns, kRows}) {
                if (!PastLast(axis))
                    SetFirstVisibleOf(axis, UsedHigh(axis));
                else if (!Unbounded(axis))
                    SetFirstVisibleOf(axis, mAxes[axis].count - 1);
            }
            break;
        case kKeyHome: SetFirstVisibleCell(0, 0); break;
        case kKeyLeft:
        case kKeyUp:
        case kKeyRight:
        case kKeyDown: MoveCurrentCell(key, keys); break;
        case kKeyInsert: mStyle ^= kInsertMode; break;
        default: break;
    }
    // Sent after the key has acted, so the receiver sees the new state. Keys the grid has no use
    // for are reported too.
    Notify(kMessageKey, key);
    return true;
}

bool cKRWinGrid::OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t) {
    // Escape alone is passed on, and the target's answer is returned. Unlike OnKeyDown, this does
    // not depend on the grid being enabled.
    if (key == kKeyEscape) return SendMessage(GetNotifyTarget(), kKRWinKeyUp, kKeyEscape, uint32_t(modifiers), 0);
    return true;
}

bool cKRWinGrid::OnFocusGained(cIKRWin* previous) {
    // Only a grid with the edit style is repainted on a change of focus, here and in OnFocusLost;
    // the base class gives the answer.
    if (HasStyle(kEdit)) Repaint();
    return cKRWin::OnFocusGained(previous);
}

bool cKRWinGrid::OnFocusLost(cIKRWin* next) {
    if (HasStyle(kEdit)) Repaint();
    return cKRWin::OnFocusLost(next);
}
