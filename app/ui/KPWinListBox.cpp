/*
 * Keeps a scrolling list of rows as child windows and puts off the work of sorting, placing and
 * repainting them. Adding or changing rows mostly sets flags; DrawContent then runs UpdateRows,
 * which sorts first and places second, because a row's place follows from its index. A row enters
 * through AddFirstCell and grows to the right through AddNextCell. Columns must exist before rows,
 * since a cell takes its width and alignment from its column when it is added. The wheel, the
 * scroll bar and the scrolling calls meet in SetFirstVisible, which sends the command, moves the
 * bar and asks for a new layout.
 */
#include "app/ui/KPWinListBox.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/IKRWinScrollbar2.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <utility>

// Without a control manager the font stays null. The default font does not set the row height,
// which stays 0 until SetRowHeight or SetFont is called.
cKPWinListBox::cKPWinListBox() {
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr()) mFont = controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID);
}

cKPWinListBox::~cKPWinListBox() = default;

cIKRUnknown* cKPWinListBox::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKPWinListBox);
}

bool cKPWinListBox::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKPWinListBox::kIID) return KRAnswerInterface<cIKPWinListBox>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// The bar is taken out of the children while its reference is still held, since its window is
// reached through it.
bool cKPWinListBox::Shutdown() {
    if (mScrollbar) {
        RemoveChild(mScrollbar->GetWindow());
        mScrollbar.Reset();
    }
    mTrackImage.Reset();
    mArrowsImage.Reset();
    mThumbImage.Reset();
    mBackgroundImage.Reset();
    // The rows go with the children below.
    mRows.clear();
    // Spare rows are out of the window tree, so the base class's Shutdown would not reach them;
    // their references are dropped here.
    mSpareRows.clear();
    mSelection.clear();
    mDataMap.clear();
    mScrollbarDue = mRepaintDue = false;
    return cKRWin::Shutdown();
}

// --- settings -----------------------------------------------------------------------------

int32_t cKPWinListBox::ListHeight() const {
    const int64_t height = int64_t(mVisibleRows) * mRowHeight + 2 * int64_t(mVerticalMargin);
    return int32_t(std::clamp<int64_t>(height, 0, INT32_MAX));
}

bool cKPWinListBox::SetVisibleRows(int32_t rows) {
    // A negative count of rows shows none.
    mVisibleRows = std::max(rows, 0);
    // Before Init the count is just stored; afterwards the window's height follows it at once.
    if (TestFlag(kKRWinFlagInitialized)) SetHeight(ListHeight());
    mLayoutDirty = true;
    UpdateScrollbar();
    Invalidate();
    return true;
}

bool cKPWinListBox::SetRowHeight(int32_t height) {
    mRowHeight = height;
    mLayoutDirty = true;
    return true;
}

// Takes the row height from the font too, so a height set earlier is lost; a null font gives 0.
// Cells already added keep the font they were given.
bool cKPWinListBox::SetFont(cIKRFont* font) {
    mFont = font;
    mRowHeight = font ? font->GetCellHeight() : 0;
    mLayoutDirty = true;
    return true;
}

bool cKPWinListBox::SetTransparentBackground(bool on) {
    mTransparent = on;
    Invalidate();
    return true;
}

void cKPWinListBox::SetBackgroundImage(cITovBuffer* image, bool on) {
    mBackgroundImage = image;
    mBackgroundSwitch = on;
    Invalidate();
}

void cKPWinListBox::SetHorizontalMargin(int32_t margin) {
    mHorizontalMargin = margin;
    if (TestFlag(kKRWinFlagInitialized)) SetHeight(ListHeight());
    Invalidate();
}

void cKPWinListBox::SetVerticalMargin(int32_t margin) {
    mVerticalMargin = margin;
    Invalidate();
}

// --- columns ------------------------------------------------------------------------------

int64_t cKPWinListBox::ColumnWidths() const {
    int64_t sum = 0;
    for (const sColumn& column : mColumns) sum += column.width;
    return sum;
}

// The list needs its width before its columns: they must fit in it together with both horizontal
// margins. In a list 200 wide with margin 5 and columns of 100 and 80, a column of 10 still fits
// (190 + 10 = 200), one of 11 is refused.
bool cKPWinListBox::AddColumn(int32_t width) {
    if (width < 0 || !ColumnsFit(ColumnWidths() + width)) return false;
    mColumns.push_back({width, kKPListAlignLeft});
    return true;
}

bool cKPWinListBox::SetColumnWidth(int32_t column, int32_t width) {
    if (column < 0 || size_t(column) >= mColumns.size() || width < 0) return false;
    // The old width is taken out of the sum first, so the check sees the columns as they would be
    // after the change.
    if (!ColumnsFit(ColumnWidths() - mColumns[size_t(column)].width + width)) return false;
    mColumns[size_t(column)].width = width;
    for (auto& row : mRows) row->SetCellWidth(column, width);
    Invalidate();
    return true;
}

int32_t cKPWinListBox::GetColumnWidth(int32_t column) {
    return column >= 0 && size_t(column) < mColumns.size() ? mColumns[size_t(column)].width : 0;
}

// Applies to cells added from now on; those already in the column keep the alignment they were
// added with.
bool cKPWinListBox::SetColumnAlignment(int32_t column, int32_t alignment) {
    if (column < 0 || size_t(column) >= mColumns.size()) return false;
    mColumns[size_t(column)].alignment = alignment;
    return true;
}

// --- rows and cells -----------------------------------------------------------------------

cKPWinListRow* cKPWinListBox::Row(int32_t row) {
    return IsRow(row) ? mRows[size_t(row)].Get() : nullptr;
}

sKPListCell* cKPWinListBox::CellAt(int32_t row, int32_t column) {
    cKPWinListRow* line = Row(row);
    return line ? line->CellUnfitted(column) : nullptr;
}

// A hidden bar still counts here, because the list stays as wide as CreateScrollbar made it.
int32_t cKPWinListBox::ScrollbarSpace() {
    if (!mScrollbar) return 0;
    return mScrollbar->GetWindow()->GetWidth() + mScrollbarGap;
}

// With a width of 300, margins of 5 and a bar of 16 with a gap of 2, a row gets 300 - 10 - 18 =
// 272. A list narrower than its margins and bar gives 0.
int32_t cKPWinListBox::RowWidth() {
    const int64_t width = int64_t(GetWidth()) - 2 * int64_t(mHorizontalMargin) - ScrollbarSpace();
    return int32_t(std::clamp<int64_t>(width, 0, INT32_MAX));
}

// The spare retired last is used first. Reuse gives it the new data word, so the caller can fill
// it as it would a new row.
cKRAutoRef<cKPWinListRow> cKPWinListBox::MakeRow(int32_t rowData) {
    cKRAutoRef<cKPWinListRow> row;
    if (mSpareRows.empty()) {
        row = new cKPWinListRow(rowData);
    } else {
        row = std::move(mSpareRows.back());
        mSpareRows.pop_back();
        row->Reuse(rowData);
    }
    row->ReserveCells(mColumns.size());
    return row;
}

void cKPWinListBox::RetireRow(cKRAutoRef<cKPWinListRow> row) {
    row->Shutdown();
    const bool removed = RemoveChild(row);
    // Anyone else's reference (a walk of the children under way) sees the row go as
    // DeleteChild lets it go.
    if (removed && row->GetRefCount() == 1) {
        mSpareRows.push_back(std::move(row));
        return;
    }
    if (cIKRWinMgr* manager = GetWinMgr()) manager->DeleteWindow(row);
}

// Makes a row and its first cell, and puts the row into mRows after both steps have succeeded, so
// a failed add leaves the row count as it was. The new row is at GetRowCount() - 1 until the next
// sort, which is where its further cells are to be added. Fails without columns.
bool cKPWinListBox::AddFirstCell(sKPListCell&& cell, int32_t rowData) {
    if (mColumns.empty()) return false;
    cKRAutoRef<cKPWinListRow> row = MakeRow(rowData);
    row->SetArea(0, 0, RowWidth(), mRowHeight);
    // The row is not in mRows yet, so the current count is the index it is about to get.
    row->SetId(uint32_t(mRows.size()));
    if (!AddChild(row)) return false;
    // The sequence just has to grow, as RemoveAllRows orders rows by it; a number used up by a
    // failed add does no harm.
    row->SetAddSequence(++mAddedRows);
    cell.width = mColumns[0].width;
    cell.alignment = mColumns[0].alignment;
    // The list's font stands in for a missing one in text cells; image cells get none.
    if (!cell.image && !cell.font) cell.font = mFont;
    if (!AddCellTo(row, std::move(cell))) {
        DeleteChild(row);
        return false;
    }
    if (mSelectedColour.on) row->SetFillColour(mSelectedColour.colour);
    if (mHighlightColour.on) row->SetHighlightColour(mHighlightColour.colour);
    if (mDisabledColour.on) row->SetDisabledColour(mDisabledColour.colour);
    if (mNormalColour.on) row->SetNormalColour(mNormalColour.colour);
    // The map is built when asked for: a list filled with thousands of rows is rarely searched.
    if (rowData != 0) mDataMapDirty = true;
    mRows.push_back(std::move(row));
    RowAdded();
    return true;
}

// Cells are filled from left to right, so the row's cell count is the index of the next column: a
// row with two cells takes its third from mColumns[2]. A row that has a cell for each column takes
// no more.
bool cKPWinListBox::AddNextCell(int32_t row, sKPListCell&& cell) {
    cKPWinListRow* line = Row(row);
    if (!line || size_t(line->GetCellCount()) >= mColumns.size()) return false;
    const sColumn& column = mColumns[size_t(line->GetCellCount())];
    cell.width = column.width;
    cell.alignment = column.alignment;
    if (!cell.image && !cell.font) cell.font = mFont;
    if (!AddCellTo(line, std::move(cell))) return false;
    mSortDirty = true;
    Repaint();
    return true;
}

// --- fills --------------------------------------------------------------------------------

void cKPWinListBox::EndFill() {
    if (mFillDepth == 0 || --mFillDepth > 0) return;
    CatchUpScrollbar();
    if (std::exchange(mRepaintDue, false)) Invalidate();
}

// With five visible rows and the default bar settings, a fill's sixth row still calls
// UpdateScrollbar, which makes or shows the bar. From the seventh on the bar is there and just the
// due flag is set.
void cKPWinListBox::RowAdded() {
    if (mFillDepth > 0 && ScrollbarRangeCanWait())
        mScrollbarDue = true;
    else
        UpdateScrollbar();
    mSortDirty = mLayoutDirty = true;
    Repaint();
}

// A row more changes nothing else of a shown bar: the range is set from the row count alone.
bool cKPWinListBox::ScrollbarRangeCanWait() {
    return mScrollbar && mScrollbar->GetWindow()->IsVisible() && ScrollbarWanted();
}

void cKPWinListBox::CatchUpScrollbar() {
    if (mScrollbarDue) UpdateScrollbar();
}

namespace {

// Copies the text and the four colours, so the caller's buffers need not outlive the call. Null
// text becomes an empty string.
sKPListCell TextCell(const char* text, const uint32_t colours[4], cIKRFont* font, int32_t data) {
    sKPListCell cell;
    cell.fullText = text ? text : "";
    std::copy(colours, colours + 4, cell.colours);
    cell.font = font;
    cell.data = data;
    return cell;
}

sKPListCell ImageCell(cITovBuffer* image, int32_t data) {
    sKPListCell cell;
    cell.image = image;
    cell.data = data;
    return cell;
}

}  // namespace

bool cKPWinListBox::AddImageRow(cITovBuffer* image, int32_t cellData, int32_t rowData) {
    return AddFirstCell(ImageCell(image, cellData), rowData);
}

bool cKPWinListBox::AddRowWithColours(const char* text, const uint32_t colours[4], cIKRFont* font, int32_t cellData,
                                      int32_t rowData) {
    if (!colours) return false;
    return AddFirstCell(TextCell(text, colours, font, cellData), rowData);
}

bool cKPWinListBox::AddRow(const char* text, cIKRFont* font, int32_t cellData, int32_t rowData) {
    return AddRowWithColours(text, kDefaultTextColours, font, cellData, rowData);
}

bool cKPWinListBox::AddImageCell(int32_t row, cITovBuffer* image, int32_t cellData) {
    return AddNextCell(row, ImageCell(image, cellData));
}

bool cKPWinListBox::AddCellWithColours(int32_t row, const char* text, const uint32_t colours[4], cIKRFont* font,
                                       int32_t cellData) {
    if (!colours) return false;
    return AddNextCell(row, TextCell(text, colours, font, cellData));
}

bool cKPWinListBox::AddCell(int32_t row, const char* text, cIKRFont* font, int32_t cellData) {
    return AddCellWithColours(row, text, kDefaultTextColours, font, cellData);
}

// Renumbers the window ids along with the map, as both must match the display order. When several
// rows share a data word, the last one in display order is the one found.
void cKPWinListBox::RebuildDataMap() {
    mDataMapDirty = false;
    mDataMap.clear();
    for (size_t i = 0; i < mRows.size(); ++i) {
        mRows[i]->SetId(uint32_t(i));
        if (const int32_t data = mRows[i]->GetData(); data != 0) mDataMap[data] = int32_t(i);
    }
}

bool cKPWinListBox::RemoveRow(int32_t row) {
    if (!IsRow(row)) return false;
    // The selection is changed while the index still names this row; after the erase it would name
    // the next one.
    SetSelection(row, false, true, false);
    // Holds the row across the erase, which drops the list's own reference, so that DeleteChild
    // still has a window to work on.
    cKRAutoRef<cKPWinListRow> gone = mRows[size_t(row)];
    mRows.erase(mRows.begin() + row);
    DeleteChild(gone);
    // The following rows move up by one: their numbers, the map and the selection follow.
    RebuildDataMap();
    for (int32_t& selected : mSelection)
        if (selected > row) --selected;
    if (mAnchor > row) --mAnchor;
    // Moves the view up by one if it would now run past the end. With ten rows, four visible and
    // the first at 6, a removal leaves nine; 6 + 4 > 9, so the first becomes 5. A list that fits
    // as a whole starts at 0.
    if (mFirstVisible > 0 && int64_t(mFirstVisible) + mVisibleRows > GetRowCount()) --mFirstVisible;
    if (GetRowCount() <= mVisibleRows) mFirstVisible = 0;
    UpdateScrollbar();
    mLayoutDirty = true;
    Invalidate();
    return true;
}

bool cKPWinListBox::RemoveAllRows(bool notify) {
    CatchUpScrollbar();
    SetSelection(-1, false, notify, false);
    mFirstVisible = 0;
    // Oldest first: new children go in at the front, so each row is then found at once from
    // the back of the child list, whatever order sorting gave the rows.
    std::vector<cKRAutoRef<cKPWinListRow>> rows = std::exchange(mRows, {});
    std::vector<std::pair<uint64_t, size_t>> order(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) order[i] = {rows[i]->GetAddSequence(), i};
    std::sort(order.begin(), order.end());
    for (const auto& [sequence, index] : order) RetireRow(std::move(rows[index]));
    mDataMap.clear();
    mDataMapDirty = false;
    mAnchor = -1;
    mAnchorActive = false;
    if (mScrollbar) {
        mScrollbar->SetValue(0, false);
        mScrollbar->SetMin(0, false);
        mScrollbar->SetMax(0, false);
    }
    UpdateScrollbar();
    Invalidate();
    return true;
}

bool cKPWinListBox::SetRowEnabled(int32_t row, bool enabled) {
    cKPWinListRow* line = Row(row);
    if (!line) return false;
    line->SetRowEnabled(enabled);
    return true;
}

bool cKPWinListBox::SetRowTextColours(int32_t row, const uint32_t colours[4]) {
    cKPWinListRow* line = Row(row);
    if (!line || !colours) return false;
    line->SetTextColours(colours);
    return true;
}

bool cKPWinListBox::GetRowData(int32_t row, int32_t* out) {
    cKPWinListRow* line = Row(row);
    if (!line || !out) return false;
    *out = line->GetData();
    return true;
}

// Any sort still due is done first, because it changes the indices the map holds. The index
// returned is good until rows are sorted or removed again.
bool cKPWinListBox::FindRowByData(int32_t data, int32_t* row) {
    if (data == 0 || !row) return false;
    UpdateRows();
    if (mDataMapDirty) RebuildDataMap();
    const auto it = mDataMap.find(data);
    if (it == mDataMap.end()) return false;
    *row = it->second;
    return true;
}

// The pointer leads into the cell's own string, so it is good until the text is changed or the row
// goes.
bool cKPWinListBox::GetCellText(int32_t row, int32_t column, const char** out) {
    sKPListCell* cell = CellAt(row, column);
    if (!cell || !out) return false;
    *out = cell->fullText.c_str();
    return true;
}

// A cell without an image still succeeds and gives null.
bool cKPWinListBox::GetCellImage(int32_t row, int32_t column, cITovBuffer** out) {
    sKPListCell* cell = CellAt(row, column);
    if (!cell || !out) return false;
    *out = cell->image.Get();
    return true;
}

bool cKPWinListBox::GetCellData(int32_t row, int32_t column, int32_t* out) {
    sKPListCell* cell = CellAt(row, column);
    if (!cell || !out) return false;
    *out = cell->data;
    return true;
}

bool cKPWinListBox::SetCellText(int32_t row, int32_t column, const char* text) {
    if (!CellAt(row, column)) return false;
    Row(row)->SetCellText(column, text);
    // The text may be a sort key, so the row can have another index after the next paint.
    mSortDirty = true;
    Invalidate();
    return true;
}

bool cKPWinListBox::SetCellImage(int32_t row, int32_t column, cITovBuffer* image) {
    sKPListCell* cell = CellAt(row, column);
    if (!cell) return false;
    cell->image = image;
    Row(row)->Invalidate();
    return true;
}

bool cKPWinListBox::SetCellData(int32_t row, int32_t column, int32_t data) {
    sKPListCell* cell = CellAt(row, column);
    if (!cell) return false;
    cell->data = data;
    mSortDirty = true;
    return true;
}

// --- scrolling ----------------------------------------------------------------------------

void cKPWinListBox::CreateScrollbar() {
    cKRAutoRef<cIKRWinScrollbar2> bar;
    if (!KRGetCOM() || !KRGetCOM()->CreateInstance(kScrollbarCLSID, cIKRWinScrollbar2::kIID, bar.ReceiveVoid()) ||
        !bar)
        return;
    cIKRWin* window = bar->GetWindow();
    window->SetId(kScrollbarId);
    window->SetFlag(kKRWinFlagAlphaBlend, true);
    bar->SetContainerImage(mTrackImage);
    bar->SetArrowsImage(mArrowsImage);
    bar->SetThumbImage(mThumbImage);
    int32_t width = window->GetWidth(), preferred = 0, unused = 0;
    if (bar->GetPreferredSize(&preferred, &unused) && preferred > 0) width = preferred;
    window->SetSize(width, ListHeight());
    if (!AddChild(window)) return;
    // Set after AddChild has succeeded; when creation fails earlier, the member stays null and the
    // next UpdateScrollbar that wants a bar tries again.
    mScrollbar = bar;
    const int32_t grown = GetWidth() + width + mScrollbarGap;
    SetWidth(grown);
    window->MoveTo(grown - width, 0);
}

// Catches up first, so that a caller in the middle of a fill gets a bar whose range counts the
// rows added so far.
cIKRWinScrollbar2* cKPWinListBox::GetScrollbar() {
    CatchUpScrollbar();
    return mScrollbar.Get();
}

// A bar no longer wanted is hidden and kept, not destroyed, so showing it again needs no new
// window and no change of width. Its maximum is the full row count; the number of visible rows is
// given separately.
void cKPWinListBox::UpdateScrollbar() {
    mScrollbarDue = false;
    const bool wanted = ScrollbarWanted();
    if (wanted && !mScrollbar) CreateScrollbar();
    if (!mScrollbar) return;
    cIKRWin* window = mScrollbar->GetWindow();
    if (!wanted) {
        window->Hide();
        return;
    }
    window->Show();
    mScrollbar->SetMin(0, false);
    mScrollbar->SetMax(GetRowCount(), false);
    mScrollbar->SetVisibleRange(mVisibleRows, false);
    mScrollbar->SetValue(mFirstVisible, false);
}

void cKPWinListBox::UpdateScrollbarValue() {
    CatchUpScrollbar();
    if (mScrollbar) mScrollbar->SetValue(mFirstVisible, false);
}

void cKPWinListBox::SetScrollbar(bool enabled, bool alwaysShown, cITovBuffer* arrows, cITovBuffer* track,
                                 cITovBuffer* thumb, int32_t gap) {
    CatchUpScrollbar();
    mScrollbarEnabled = enabled;
    mScrollbarAlways = alwaysShown;
    mArrowsImage = arrows;
    mTrackImage = track;
    mThumbImage = thumb;
    if (mScrollbar) {
        cIKRWin* window = mScrollbar->GetWindow();
        // The width without the bar has to be worked out with the old gap, before it is replaced.
        // At 220 with a bar of 16 and a gap of 4 it is 200; a new gap of 6 makes the list 222 and
        // puts the bar at 206.
        const int32_t base = GetWidth() - window->GetWidth() - mScrollbarGap;
        mScrollbar->SetArrowsImage(arrows);
        mScrollbar->SetContainerImage(track);
        mScrollbar->SetThumbImage(thumb);
        mScrollbarGap = gap;
        SetWidth(base + window->GetWidth() + gap);
        window->MoveTo(GetWidth() - window->GetWidth(), 0);
    } else {
        // Without a bar there is no width to correct; CreateScrollbar adds this gap when it makes
        // one.
        mScrollbarGap = gap;
    }
    UpdateScrollbar();
}

// Takes the row as given, without a range check; ScrollUp, ScrollDown and ScrollTo check before
// they call it. The command carries the previous first row and is sent after the change, so a
// receiver can read the new one with GetFirstVisible.
void cKPWinListBox::SetFirstVisible(int32_t row) {
    if (row != mFirstVisible) {
        const int32_t previous = std::exchange(mFirstVisible, row);
        SendCommand(kCMDID_ListBoxScrolled, previous);
    }
    mLayoutDirty = true;
    UpdateScrollbarValue();
    Invalidate();
}

bool cKPWinListBox::ScrollUp() {
    if (!CanScrollUp()) return false;
    SetFirstVisible(mFirstVisible - 1);
    return true;
}

bool cKPWinListBox::ScrollDown() {
    if (!CanScrollDown()) return false;
    SetFirstVisible(mFirstVisible + 1);
    return true;
}

bool cKPWinListBox::ScrollTo(int32_t row) {
    if (!IsRow(row)) return false;
    // With 20 rows and five visible, row 15 can be the top one, as 20 - 15 = 5 rows fill the view.
    // Row 17 cannot: if it is out of view, the first row becomes 17 - 5 + 1 = 13 and row 17 stands
    // at the bottom. If it is already in view, nothing moves.
    if (int64_t(GetRowCount()) - row >= mVisibleRows) {
        SetFirstVisible(row);
        return true;
    }
    const bool visible = row >= mFirstVisible && int64_t(row) < int64_t(mFirstVisible) + mVisibleRows;
    if (!visible) SetFirstVisible(std::max(row - mVisibleRows + 1, 0));
    return true;
}

// --- messages and painting ----------------------------------------------------------------

void cKPWinListBox::SendCommand(uint32_t command, int32_t index) {
    // Goes through intptr_t so that a negative index keeps its sign in the wider parameter.
    SendMessage(GetNotifyTarget(), kKRWinCommand, command, GetId(), uintptr_t(intptr_t(index)));
}

bool cKPWinListBox::DoMessage(cKRMessage* message) {
    if (!message) return false;
    if (message->type == cKPWinListRow::kMessageRowEvent) {
        OnRowEvent(uint32_t(message->param1), int32_t(message->param2), uint32_t(message->param3));
        return true;
    }
    // The id is compared too, so that a value change from another scroll bar goes on to the base
    // class.
    if (message->type == cIKRWinScrollbar2::kMessageValueChanged && message->param2 == kScrollbarId) {
        SetFirstVisible(int32_t(intptr_t(message->param3)));
        return true;
    }
    return cKRWin::DoMessage(message);
}

// Moves one row for each call, whatever the size of delta, and returns true even when the list is
// already at its end.
bool cKPWinListBox::OnMouseWheel(intptr_t, intptr_t, uint32_t, int32_t delta) {
    if (delta < 0)
        ScrollDown();
    else
        ScrollUp();
    return true;
}

// Places the rows by their distance from the first visible one: with rows 18 high and the first at
// 6, row 8 goes to y = 2 * 18 = 36. Rows outside the view are hidden.
void cKPWinListBox::LayOutRows() {
    const int64_t first = mFirstVisible, end = first + mVisibleRows;
    for (size_t i = 0; i < mRows.size(); ++i) {
        cKPWinListRow* row = mRows[i].Get();
        if (int64_t(i) < first || int64_t(i) >= end) {
            row->Hide();
            continue;
        }
        row->MoveTo(0, int32_t((int64_t(i) - first) * mRowHeight));
        row->Show();
    }
    mLayoutDirty = false;
}

void cKPWinListBox::UpdateRows() {
    if (mSortDirty) Sort();
    if (mLayoutDirty) LayOutRows();
}

bool cKPWinListBox::DrawContent() {
    // A paint may come in the middle of a fill, so the bar's range and the rows are brought up to
    // date before anything is drawn, even for a transparent list.
    CatchUpScrollbar();
    UpdateRows();
    if (mTransparent) return true;
    cITovShapeRenderer* canvas = GetTargetCanvas();
    const cKRRect area = *LocalRect();
    if (!canvas || area.IsEmpty()) return true;
    if (mBackgroundImage) {
        // With the switch on, neither the image nor the fill colour below is drawn.
        if (mBackgroundSwitch) return true;
        const cKRRect source{0, 0, mBackgroundImage->GetWidth(), mBackgroundImage->GetHeight()};
        canvas->SetColor0(0xffffffffu);
        canvas->StretchBlit(mBackgroundImage.Get(), &source, &area);
        return true;
    }
    canvas->SetColor0(GetColorWordOpaque());
    canvas->FillRect(&area);
    return true;
}
