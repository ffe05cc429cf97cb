/*
 * Keeps an ordered list of text items, each with a data word, and tracks the selected item and the
 * first one on show. RecomputeMetrics derives the row height and the number of visible rows;
 * scrolling, paging, hit testing and the need for a scroll bar all rest on these, so they must be
 * current first. Inserting and removing update mItemCount before the selection, because
 * SetSelection clamps against it. SendCommand reports to the notify target, either directly or by
 * posting. In drop mode the list sizes itself to its items when asked to, and SetSelection reports
 * nothing.
 */
#include "controls/KRWinListBox.h"

#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinSlider.h"
#include "controls/KRWinColors.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/readers/KRLocaleService.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// Shared colours that fill the roles 1 to 5 left unset when the list starts (role 0 has
// no default).
constexpr uint32_t kDefaultColorIDs[kKRListBoxColorCount] = {0,          0x08963fb9, 0x28963fbc,
                                                             0x88963fb4, 0xa8963fad, 0x08963faf};

// Id 0 stands for the default font; without a control manager the result is null.
cIKRFont* LookUpFont(uint32_t id) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    return controls ? controls->GetFont(id ? id : cIKRWinCtrlMgr::kDefaultFontID) : nullptr;
}


}  // namespace

// A drop list starts with a plain outline and a standalone one with a sunken frame; the two styles
// exclude each other.
cKRWinListBox::cKRWinListBox(bool dropMode) : mOutline(dropMode), mSunken(!dropMode), mDropMode(dropMode) {
    SetFillColorWord(KRWinSharedColor(kFillColorID, 0xffffffff) & 0xffffff);
}

// The factory makes a standalone list. The cast names cIKRWin because both bases lead to
// cIKRUnknown.
cIKRUnknown* cKRWinListBox::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinListBox(false));
}

cKRWinListBox::~cKRWinListBox() {
    cKRWinListBox::Shutdown();
}

bool cKRWinListBox::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinListBox::kIID) return KRAnswerInterface<cIKRWinListBox>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// --- life -------------------------------------------------------------------------------

bool cKRWinListBox::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr()) {
        // A font set directly before Init wins over the stored font id.
        if (!mFont) SetFont(LookUpFont(mFontId));
        for (uint32_t index = 1; index < kKRListBoxColorCount; ++index) {
            uint32_t rgb = 0;
            if (mColors[index] == kUnsetColor && controls->GetColor(kDefaultColorIDs[index], &rgb))
                mColors[index] = rgb & 0xffffff;
        }
    }
    if (mDropMode) {
        // The fitting and scrolling below use the row height and the visible row count, so the
        // metrics come first.
        RecomputeMetrics();
        if (mAutoHeight) FitHeightToItems();
        if (mAutoWidth) FitWidthToItems();
        SetTopIndex(0);
        // With no selection the index is -1, which SetTopIndex clamps back to 0, so the list opens
        // at its top.
        EnsureVisible(mSelection);
        // The pop-up holds the capture for its whole life: presses outside it close it.
        if (GetWinMgr()) GetWinMgr()->SetCapture(this);
        cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
        // A background set by the caller beforehand is kept.
        if (!mDropBackground && controls) mDropBackground = controls->GetImage(kDropBackgroundID);
    }
    PositionScrollbar();
    UpdateScrollbar();
    RecomputeMetrics();
    return cKRWin::Init();
}

bool cKRWinListBox::Shutdown() {
    // The destructor calls this as well, so each step must bear being repeated.
    Hide();
    mDropBackground.Reset();
    mBackgroundImage.Reset();
    mFont.Reset();
    mScrollbarImage.Reset();
    return cKRWin::Shutdown();
}

bool cKRWinListBox::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The old size is noted before the base changes it: a mere move leaves the scroll bar alone,
    // while a new size places and updates it again.
    const int32_t width = GetWidth(), height = GetHeight();
    const bool result = cKRWin::SetArea(left, top, right, bottom);
    RecomputeMetrics();
    if (GetWidth() != width || GetHeight() != height) {
        PositionScrollbar();
        UpdateScrollbar();
    }
    Invalidate();
    return result;
}

uint32_t cKRWinListBox::SetFlag(uint32_t mask, bool on) {
    // The scroll bars are enabled and disabled with the list.
    if (mask & kKRWinFlagEnabled) {
        // A bar that does not exist is skipped, since the list may have either, both or neither.
        for (uint32_t id : {kVerticalScrollbarID, kHorizontalScrollbarID})
            if (cIKRWin* bar = FindChild(id)) bar->SetFlag(kKRWinFlagEnabled, on);
    }
    return cKRWin::SetFlag(mask, on);
}

// --- metrics and geometry -----------------------------------------------------------------

void cKRWinListBox::RecomputeMetrics() {
    // The row height is the largest of the set minimum, the background image and the font's line
    // height. Only whole rows count as visible: with a font of 14, an image of 18, a height of 100
    // and a gutter of 2, rows are 18 high and 96 / 18 gives 5.
    mRowHeight = mMinRowHeight;
    if (mBackgroundImage) mRowHeight = std::max(mRowHeight, mBackgroundImage->GetHeight());
    if (mFont) mRowHeight = std::max(mRowHeight, mFont->GetLineHeight());
    // A window lower than its gutters has no rows rather than a negative count.
    const int64_t inner = int64_t(GetHeight()) - 2 * int64_t(mGutterY);
    mVisibleRows = mRowHeight > 0 ? int32_t(std::max<int64_t>(inner / mRowHeight, 0)) : 0;
}

// Shrinks the window to whole rows. With height 100, gutter 2 and rows of 18, 5 rows fit and the
// height becomes 5 * 18 + 4 = 94. It fails without a row height, which also keeps the division
// below from dividing by zero.
bool cKRWinListBox::FitHeightToRows() {
    if (mRowHeight == 0) return false;
    const int64_t gutters = 2 * int64_t(mGutterY);
    const int64_t rows = (int64_t(GetHeight()) - gutters) / mRowHeight;
    const int64_t height = rows * mRowHeight + gutters;
    if (height != GetHeight()) {
        SetHeight(int32_t(std::clamp<int64_t>(height, 0, INT32_MAX)));
        mVisibleRows = int32_t(std::max<int64_t>(rows, 0));
    }
    PositionScrollbar();
    UpdateScrollbar();
    Invalidate();
    return true;
}

// The area inside the gutters, less the width of the vertical scroll bar and the gap beside it
// when there is one.
bool cKRWinListBox::GetItemArea(cKRRect* out) {
    if (!out) return false;
    cKRRect area{mGutterX, mGutterY, GetWidth() - mGutterX, GetHeight() - mGutterY};
    if (cIKRWinScrollbar* bar = GetVerticalScrollbar())
        area.right -= bar->GetWindow()->GetWidth() + mScrollbarGutterX;
    *out = area;
    return true;
}

// Only y matters. With clamp, points outside the window or below the last item are brought onto an
// item. Without it, a point below the items gives -1, and one far enough above the window can give
// other negative values, so callers should test for less than 0.
int32_t cKRWinListBox::ItemFromPoint(int32_t, int32_t y, bool clamp) {
    // Without a row height there are no rows to hit.
    if (mItemCount == 0 || mRowHeight == 0) return -1;
    if (clamp) y = std::clamp(y, 0, std::max(GetHeight() - 1, 0));
    // With a gutter of 2, rows of 18 and a top index of 3, y = 40 gives 38 / 18 = 2 and so item 5.
    const int64_t index = (int64_t(y) - mGutterY) / mRowHeight + mTopIndex;
    if (index >= mItemCount) return clamp ? mItemCount - 1 : -1;
    return int32_t(std::max<int64_t>(index, INT32_MIN));
}

// --- items --------------------------------------------------------------------------------

sKRWinListItem* cKRWinListBox::GetItemRecord(int32_t index) {
    // The range check also covers -1, so looking up an absent selection simply gives null.
    if (index < 0 || index >= mItemCount) return nullptr;
    // Walk from the nearer end.
    if (index < mItemCount / 2) return &*std::next(mItems.begin(), index);
    return &*std::prev(mItems.end(), mItemCount - index);
}

// Places the record and counts it, nothing more; the selection, scrolling and bars are left to the
// caller. Any index outside the list appends.
bool cKRWinListBox::InsertRecord(int32_t index, const sKRWinListItem& record) {
    if (index == 0)
        mItems.push_front(record);
    else if (index == kAtEnd || index < 0 || index >= mItemCount)
        mItems.push_back(record);
    else
        mItems.insert(std::next(mItems.begin(), index), record);
    ++mItemCount;
    return true;
}

// An index past the end appends and a negative one other than kAtEnd inserts at the front. The
// rest keeps the selection, the drop list's size and the scroll bar in step with the longer list.
bool cKRWinListBox::InsertItem(const char* text, int32_t index, uint32_t data) {
    const int32_t before = mItemCount;
    if (index == kAtEnd || index > before) index = before;
    if (index < 0) index = 0;
    InsertRecord(index, {cKRString(text), data});
    // The record is already counted here, so SetSelection accepts the shifted index. With item 3
    // selected, an insertion at 1 moves the selection to 4, and this is reported although the item
    // is the same.
    if (before == 0 && mSelection != -1)
        SetSelection(0, true);
    else if (mSelection != -1 && index <= mSelection)
        SetSelection(mSelection + 1, true);  // the same item, one further down
    RefitDropMode();
    // A bar is created the first time the items outnumber the visible rows; later insertions only
    // adjust it.
    if (!GetVerticalScrollbar() && mItemCount > mVisibleRows) {
        CreateScrollbar(true, false);
    } else {
        PositionScrollbar();
        UpdateScrollbar();
    }
    Invalidate();
    return true;
}

// The count is cut to what the list holds after index, and removing nothing is a success; only a
// negative index fails.
bool cKRWinListBox::RemoveItems(int32_t index, int32_t count) {
    if (index < 0) return false;
    const int32_t n = std::clamp(count, 0, std::max(mItemCount - index, 0));
    if (n == 0) return true;
    const int32_t before = mItemCount;
    auto first = std::next(mItems.begin(), index);
    mItems.erase(first, std::next(first, n));
    // The count must drop before the selection is set, because SetSelection clamps against it.
    mItemCount -= n;
    const int32_t end = index + n;
    SetTopIndex(mTopIndex > index ? mTopIndex - 1 : mTopIndex);
    // A selection behind the removed block moves up with its item: with 7 selected, removing items
    // 2 to 4 leaves 4. A selection inside the block goes to the item that took its place, or to
    // the new last one; an emptied list ends with -1.
    if (mSelection >= end)
        SetSelection(mSelection - n, true);
    else if (mSelection >= index)
        SetSelection(std::min(index, before - 1), true);
    RefitDropMode();
    if (GetVerticalScrollbar() && mItemCount <= mVisibleRows) {
        DestroyScrollbars(true, false);
        // For a list that fits its window SetTopIndex does not pull a large top index back, so it
        // is set to 0 explicitly.
        SetTopIndex(0);
    } else {
        PositionScrollbar();
        UpdateScrollbar();
    }
    Invalidate();
    return true;
}

// Of several items with the same text only the first goes.
bool cKRWinListBox::RemoveItemByText(const char* text) {
    int32_t index = -1;
    return FindItemIndexByText(&index, text) && RemoveItems(index, 1);
}

// The selection is cleared directly, not through SetSelection, so no selection command is sent.
bool cKRWinListBox::RemoveAllItems() {
    mItems.clear();
    mItemCount = 0;
    mSelection = -1;
    mTopIndex = 0;
    RecomputeMetrics();
    DestroyScrollbars(true, true);
    Invalidate();
    return true;
}

// Callers must rule out an empty list first, since there is then no valid index to return.
int32_t cKRWinListBox::ClampIndex(int32_t index) const {
    if (index == kAtEnd || index >= mItemCount) return mItemCount - 1;
    return std::max(index, 0);
}

// An index out of range does not fail but writes to the nearest end: in a list of 5, index 99
// changes item 4. The check for an empty list is what makes the record lookup certain to succeed.
bool cKRWinListBox::SetItem(const char* text, int32_t index, uint32_t data) {
    if (mItemCount == 0) return false;
    sKRWinListItem* item = GetItemRecord(ClampIndex(index));
    item->text = cKRString(text);
    item->data = data;
    RefitDropMode();
    Invalidate();
    return true;
}

bool cKRWinListBox::SetItemText(const char* text, int32_t index) {
    if (mItemCount == 0) return false;
    GetItemRecord(ClampIndex(index))->text = cKRString(text);
    RefitDropMode();
    Invalidate();
    return true;
}

void cKRWinListBox::RefitDropMode() {
    // A drop list may need a new size after its items or texts change; a standalone list keeps the
    // size it was given.
    if (!mDropMode) return;
    if (mAutoHeight) FitHeightToItems();
    if (mAutoWidth) FitWidthToItems();
}

bool cKRWinListBox::GetItemText(int32_t index, cIKRString& out) {
    const sKRWinListItem* item = GetItemRecord(index);
    if (!item) return false;
    out = item->text;
    return true;
}

// Either output may be null when the caller wants only the other.
bool cKRWinListBox::GetItem(int32_t index, cIKRString* text, uint32_t* data) {
    const sKRWinListItem* item = GetItemRecord(index);
    if (!item) return false;
    if (text) *text = item->text;
    if (data) *data = item->data;
    return true;
}

// Compares bytes exactly, so case matters, and the first of several equal texts wins.
int32_t cKRWinListBox::IndexOfText(std::string_view text) {
    int32_t index = 0;
    for (const sKRWinListItem& item : mItems) {
        if (item.text.View() == text) return index;
        ++index;
    }
    return -1;
}

bool cKRWinListBox::FindItemIndexByText(int32_t* index, const char* text) {
    // A null text is looked up as an empty one, because a string view must not be built from a
    // null pointer.
    const int32_t found = IndexOfText(text ? std::string_view(text) : std::string_view());
    if (found < 0) return false;
    if (index) *index = found;
    return true;
}

bool cKRWinListBox::FindItemByText(int32_t* index, const char* text) {
    return FindItemIndexByText(index, text);
}

// --- selection and scrolling ------------------------------------------------------------------

bool cKRWinListBox::SetSelection(int32_t index, bool notify) {
    // An index of -1 clears the selection, and others are brought into range: in a list of 10, 12
    // becomes 9 and -5 becomes 0. An empty list accepts only -1.
    if (mItemCount == 0)
        index = -1;
    else if (index != -1)
        index = std::clamp(index, 0, mItemCount - 1);
    if (index != mSelection) {
        mSelection = index;
        if (index != -1 && !IsItemVisible(index)) EnsureVisible(index);
    }
    // The command goes out even when the index did not change, so callers that want silence must
    // pass false.
    if (notify && !mDropMode) NotifySelectionChanged();
    Invalidate();
    return true;
}

// The first item carrying the data is chosen; without a match the selection stays as it was.
bool cKRWinListBox::SelectByData(uint32_t data, bool notify) {
    int32_t index = 0;
    for (const sKRWinListItem& item : mItems) {
        if (item.data == data) return SetSelection(index, notify);
        ++index;
    }
    return false;
}

uint32_t cKRWinListBox::GetSelectedData() {
    const sKRWinListItem* item = GetItemRecord(mSelection);
    // A result of 0 can mean no selection or an item whose data is 0; mSelection tells them apart.
    return item ? item->data : 0;
}

bool cKRWinListBox::SelectPrevious() {
    // At the first item, or with nothing selected, this fails rather than wrapping round to the
    // end.
    if (mItemCount == 0 || mSelection <= 0) return false;
    return SetSelection(mSelection - 1, false);
}

bool cKRWinListBox::SelectNext() {
    // With nothing selected, -1 + 1 picks the first item.
    if (mItemCount == 0 || mSelection >= mItemCount - 1) return false;
    return SetSelection(mSelection + 1, false);
}

bool cKRWinListBox::ScrollToTop() {
    if (mItemCount == 0) return false;
    return SetTopIndex(0);
}

bool cKRWinListBox::ScrollToBottom() {
    // With 20 items and 6 visible rows the top becomes 14, so that the last page is full.
    if (mItemCount != 0) SetTopIndex(mItemCount > mVisibleRows ? mItemCount - mVisibleRows : 0);
    return true;
}

bool cKRWinListBox::PageUp() {
    if (mItemCount == 0) return true;
    // Pages overlap by one row: with 6 visible rows and a top of 10 the new top is 5, and the
    // former top item is now the last visible one.
    const int32_t top = std::max(mTopIndex - mVisibleRows + 1, 0);
    SetTopIndex(top);
    SetSelection(top, false);
    return true;
}

bool cKRWinListBox::PageDown() {
    // Once the last page is on show, nothing changes, the selection included.
    if (mItemCount == 0 || mTopIndex >= mItemCount - mVisibleRows) return true;
    const int32_t top = mTopIndex + mVisibleRows - 1;
    SetTopIndex(top);
    SetSelection(top + mVisibleRows, false);
    return true;
}

bool cKRWinListBox::IsItemVisible(int32_t index) {
    return index >= mTopIndex && int64_t(index) < int64_t(mTopIndex) + mVisibleRows;
}

// Scrolls no further than needed: an item above the page becomes its first row and one below
// becomes its last. With 6 rows from 0, item 12 gives a top of 7, showing 7 to 12.
bool cKRWinListBox::EnsureVisible(int32_t index) {
    if (index < mTopIndex)
        SetTopIndex(index);
    else if (int64_t(index) >= int64_t(mTopIndex) + mVisibleRows)
        SetTopIndex(index - mVisibleRows + 1);
    UpdateScrollbar();
    Invalidate();
    return true;
}

// Compares a single byte, so case matters and a multi-byte character is matched by its first byte
// alone. The search starts at the top each time, so repeating the character selects the same item
// again.
bool cKRWinListBox::SelectByFirstChar(uint32_t character) {
    int32_t index = 0;
    for (const sKRWinListItem& item : mItems) {
        if (item.text.Length() > 0 && uint8_t(item.text.Data()[0]) == uint8_t(character))
            return SetSelection(index, true);
        ++index;
    }
    return false;
}

bool cKRWinListBox::SetTopIndex(int32_t index) {
    mTopIndex = index;
    // A list longer than its window keeps its last page full.
    if (mItemCount > mVisibleRows) mTopIndex = std::min(mTopIndex, mItemCount - mVisibleRows);
    mTopIndex = std::max(mTopIndex, 0);
    UpdateScrollbar();
    Invalidate();
    return true;
}

// --- sorting ----------------------------------------------------------------------------------

bool cKRWinListBox::Sort() {
    // The selected text is copied before the records are moved, and the selection is found again
    // by that text. Among items with equal texts the first one ends up selected, even if another
    // was selected before.
    cKRString selected;
    const bool hadSelection = GetItemText(mSelection, selected);
    SortRecords();
    if (hadSelection) {
        const int32_t index = IndexOfText(selected.View());
        if (index >= 0) SetSelection(index, true);
    }
    Invalidate();
    return true;
}

void cKRWinListBox::SortRecords() {
    // The records are moved into a vector, which gives std::sort the random access it needs, and
    // moved back in order afterwards. The sort is not stable, so items with equal texts may change
    // places.
    std::vector<sKRWinListItem> records;
    records.reserve(size_t(mItemCount));
    for (sKRWinListItem& item : mItems) records.push_back(std::move(item));
    cIKRLocaleService* locales = KRGetLocaleService();
    cIKRLocale* locale = locales ? locales->GetLocale(0) : nullptr;
    if (locale) {
        std::sort(records.begin(), records.end(), [locale](const sKRWinListItem& a, const sKRWinListItem& b) {
            return locale->Compare(a.text, b.text, true) < 0;
        });
    } else {
        // Without the locale service the bytes decide, so the list still comes out ordered.
        std::sort(records.begin(), records.end(),
                  [](const sKRWinListItem& a, const sKRWinListItem& b) { return a.text.View() < b.text.View(); });
    }
    auto record = records.begin();
    for (sKRWinListItem& item : mItems) item = std::move(*record++);
}

// Sorts on the first call only. InsertItem keeps to the index it is given, so items added later
// need a call to Sort.
bool cKRWinListBox::SetSorted() {
    if (mSorted) return true;
    mSorted = true;
    return Sort();
}

// --- commands ---------------------------------------------------------------------------------

bool cKRWinListBox::SendCommand(uint32_t message) {
    cIKRWin* target = GetNotifyTarget();
    // Posting to no window would reach every window: without a target nothing is reported.
    if (!target) return false;
    // Converting through 32 bits makes an absent selection arrive as 0xffffffff, without sign
    // extension where pointers are wider.
    const auto selection = uintptr_t(uint32_t(mSelection));
    // Posting returns before the target has handled the command, so by then the selection may have
    // moved on; the command carries the index as it was when posted.
    if (mPostCommands) return PostMessage(target, kKRWinCommand, message, GetId(), selection);
    return SendMessage(target, kKRWinCommand, message, GetId(), selection);
}

bool cKRWinListBox::NotifySelectionChanged() {
    return SendCommand(kMessageSelectionChanged);
}

bool cKRWinListBox::NotifyItemActivated() {
    return SendCommand(kMessageItemActivated);
}

bool cKRWinListBox::SetPostCommands(bool on) {
    mPostCommands = on;
    return true;
}

// --- settings ---------------------------------------------------------------------------------

bool cKRWinListBox::SetDropMode(bool on) {
    // Only the flag changes. Fitting to the items, taking the capture and loading the drop
    // background happen in Init, so the mode has to be set before that.
    mDropMode = on;
    return true;
}

bool cKRWinListBox::SetScrollbars(bool vertical, bool horizontal) {
    mWantVertical = vertical, mWantHorizontal = horizontal;
    return true;
}

bool cKRWinListBox::GetScrollbars(bool* vertical, bool* horizontal) {
    if (vertical) *vertical = mWantVertical;
    if (horizontal) *horizontal = mWantHorizontal;
    return true;
}

bool cKRWinListBox::SetBackgroundImage(cITovBuffer* image) {
    mBackgroundImage = image;
    Invalidate();
    return true;
}

bool cKRWinListBox::SetDropBackground(cITovBuffer* image) {
    mDropBackground = image;
    Invalidate();
    return true;
}

bool cKRWinListBox::SetFontId(uint32_t id) {
    mFontId = id;
    // Before Init, with no font in place, the id is only remembered and Init looks the font up.
    if (TestFlag(kKRWinFlagInitialized) || mFont) SetFont(LookUpFont(id));
    return true;
}

bool cKRWinListBox::GetFontId(uint32_t* id) {
    // No id was chosen, even though the default font may be in use.
    if (mFontId == 0) return false;
    if (id) *id = mFontId;
    return true;
}

bool cKRWinListBox::SetFont(cIKRFont* font) {
    mFont = font;
    // The line height feeds the row height, so the visible row count may change with the font.
    RecomputeMetrics();
    Invalidate();
    return true;
}

bool cKRWinListBox::SetColor(uint32_t index, uint32_t rgb) {
    if (index >= kKRListBoxColorCount) return false;
    if (mColors[index] != rgb) {
        mColors[index] = rgb;
        Invalidate();
    }
    return true;
}

bool cKRWinListBox::GetColor(uint32_t index, uint32_t* rgb) {
    if (index >= kKRListBoxColorCount || mColors[index] == kUnsetColor) return false;
    if (rgb) *rgb = mColors[index];
    return true;
}

bool cKRWinListBox::SetDeviceColor(uint32_t index, uint32_t device) {
    if (index >= kKRListBoxColorCount) return false;
    // Roles are kept as 24-bit RGB, so the device colour is converted and its upper byte cleared.
    return SetColor(index, DeviceColorToRGB(device) & 0xffffff);
}

bool cKRWinListBox::GetDeviceColor(uint32_t index, uint32_t* device) {
    uint32_t rgb = 0;
    if (!GetColor(index, &rgb)) return false;
    if (device) *device = MakeDeviceColorRGB(rgb);
    return true;
}

bool cKRWinListBox::SetFrameColors(uint32_t light, uint32_t dark) {
    SetDeviceColor(kKRListBoxColorFrameLight, light);
    SetDeviceColor(kKRListBoxColorFrameDark, dark);
    Invalidate();
    return true;
}

bool cKRWinListBox::GetFrameColors(uint32_t* light, uint32_t* dark) {
    // Both roles are checked before either output is written, so a failure never leaves just one
    // of them filled.
    if (mColors[kKRListBoxColorFrameLight] == kUnsetColor || mColors[kKRListBoxColorFrameDark] == kUnsetColor)
        return false;
    GetDeviceColor(kKRListBoxColorFrameLight, light);
    GetDeviceColor(kKRListBoxColorFrameDark, dark);
    return true;
}

bool cKRWinListBox::SetHighlightSelection(bool on) {
    mHighlightSelection = on;
    Invalidate();
    return true;
}

bool cKRWinListBox::SetHighlightAlpha(float alpha) {
    mHighlightAlpha = alpha >= 0.0f ? std::min(alpha, 1.0f) : 0.0f;  // NaN counts as 0
    Invalidate();
    return true;
}

bool cKRWinListBox::SetOutline(bool on) {
    mOutline = on;
    // Choosing either frame style clears the other, even when on is false, so SetOutline(false)
    // leaves the list with no frame at all.
    mSunken = false;
    Invalidate();
    return true;
}

bool cKRWinListBox::SetSunken(bool on) {
    mSunken = on;
    mOutline = false;
    Invalidate();
    return true;
}

bool cKRWinListBox::SetScrollbarGutters(int8_t x, int8_t y) {
    mScrollbarGutterX = x, mScrollbarGutterY = y;
    RecomputeMetrics();
    Invalidate();
    return true;
}

bool cKRWinListBox::GetScrollbarGutters(int8_t* x, int8_t* y) {
    if (x) *x = mScrollbarGutterX;
    if (y) *y = mScrollbarGutterY;
    return true;
}

bool cKRWinListBox::SetGutters(int8_t x, int8_t y) {
    mGutterX = x, mGutterY = y;
    // The vertical gutter counts twice in the height, above and below the rows, so the number of
    // visible rows can change.
    RecomputeMetrics();
    Invalidate();
    return true;
}

bool cKRWinListBox::GetGutters(int8_t* x, int8_t* y) {
    if (x) *x = mGutterX;
    if (y) *y = mGutterY;
    return true;
}

bool cKRWinListBox::SetMinRowHeight(uint8_t height) {
    // This is only a lower bound: a taller font or background image still decides the row height.
    mMinRowHeight = height;
    RecomputeMetrics();
    Invalidate();
    return true;
}
