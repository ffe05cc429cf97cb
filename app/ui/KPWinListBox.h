#pragma once
#include "app/ui/IKPWinListBox.h"
#include "app/ui/KPWinListRow.h"
#include "controls/IKRWinScrollbar2.h"
#include "framework/com/KRAutoRef.h"
#include "windows/KRWin.h"

#include <map>
#include <string_view>
#include <utility>
#include <vector>

// The application's list. Rows are child windows kept in display order (each row's window id
// is its index); layout (which rows show where) and sorting happen lazily before painting.
// The selection is kept most recent first. Removing all rows keeps their windows, out of the
// window tree, for the rows added next: a list refilled with thousands of rows would
// otherwise make and destroy as many windows each time. In a fill the scroll bar's range and
// the list's invalidation wait for its end, unless the bar is to be made or shown, or a call
// other than an add reads or moves it. Main thread only.
class cKPWinListBox : public cKRWin, public cIKPWinListBox {
public:
    static constexpr uint32_t kCLSID = cIKPWinListBox::kCLSID;
    static constexpr uint32_t kScrollbarId = 0x08D2C138;
    static constexpr uint32_t kScrollbarCLSID = 0x4B42DA5D;
    static constexpr uint32_t kDefaultRowColour = 0xff000000u;
    // AddRow's text colours: normal, selected, highlighted, disabled.
    static constexpr uint32_t kDefaultTextColours[4] = {0xfff7e891u, 0xfffac88cu, 0xffffffffu, 0xff818181u};
    // The sound a selection change would play; no audio service exists in this program.
    static constexpr const char* kSelectionSound = "ui_secondary_button";

    cKPWinListBox();
    // The class factory: the window part, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cIKPWinListBox
    cIKRWin* GetWindow() override { return this; }
    bool SetVisibleRows(int32_t rows) override;
    bool SetRowHeight(int32_t height) override;
    bool SetFont(cIKRFont* font) override;
    bool SetTransparentBackground(bool on) override;
    void SetBackgroundImage(cITovBuffer* image, bool on) override;
    void SetHorizontalMargin(int32_t margin) override;
    void SetVerticalMargin(int32_t margin) override;
    int32_t GetVisibleRows() override { return mVisibleRows; }
    int32_t GetRowHeight() override { return mRowHeight; }
    bool AddColumn(int32_t width) override;
    int32_t GetColumnCount() override { return int32_t(mColumns.size()); }
    void ClearColumns() override { mColumns.clear(); }
    bool SetColumnWidth(int32_t column, int32_t width) override;
    int32_t GetColumnWidth(int32_t column) override;
    bool SetColumnAlignment(int32_t column, int32_t alignment) override;
    int32_t GetRowCount() override { return int32_t(mRows.size()); }
    bool AddImageRow(cITovBuffer* image, int32_t cellData, int32_t rowData) override;
    bool AddRowWithColours(const char* text, const uint32_t colours[4], cIKRFont* font, int32_t cellData,
                           int32_t rowData) override;
    bool AddRow(const char* text, cIKRFont* font, int32_t cellData, int32_t rowData) override;
    bool AddImageCell(int32_t row, cITovBuffer* image, int32_t cellData) override;
    bool AddCellWithColours(int32_t row, const char* text, const uint32_t colours[4], cIKRFont* font,
                            int32_t cellData) override;
    bool AddCell(int32_t row, const char* text, cIKRFont* font, int32_t cellData) override;
    void BeginFill() override { ++mFillDepth; }
    void EndFill() override;
    bool RemoveAllRows(bool notify) override;
    bool RemoveRow(int32_t row) override;
    bool SetRowEnabled(int32_t row, bool enabled) override;
    bool SetRowTextColours(int32_t row, const uint32_t colours[4]) override;
    bool GetRowData(int32_t row, int32_t* out) override;
    bool FindRowByData(int32_t data, int32_t* row) override;
    bool GetCellText(int32_t row, int32_t column, const char** out) override;
    bool GetCellImage(int32_t row, int32_t column, cITovBuffer** out) override;
    bool GetCellData(int32_t row, int32_t column, int32_t* out) override;
    bool SetCellText(int32_t row, int32_t column, const char* text) override;
    bool SetCellImage(int32_t row, int32_t column, cITovBuffer* image) override;
    bool SetCellData(int32_t row, int32_t column, int32_t data) override;
    void SetMultiSelect(bool multiple, bool plainClickReplaces) override;
    void SetSelectionLimit(int32_t limit) override { mSelectionLimit = limit; }
    int32_t GetSelectionLimit() override { return mSelectionLimit; }
    void SetExtendedSelect() override { mRangeSelect = true; }
    bool SetSelection(int32_t row, bool on, bool notify, bool sound) override;
    int32_t GetFirstSelected() override { return mSelection.empty() ? -1 : mSelection.front(); }
    void ClearSelection() override;
    void GetSelection(std::vector<int32_t>* out) override;
    void SetSelectedRowColour(uint32_t colour, bool on) override { mSelectedColour = {colour, on}; }
    void SetHighlightColour(uint32_t colour, bool on) override { mHighlightColour = {colour, on}; }
    void SetNormalColour(uint32_t colour, bool on) override { mNormalColour = {colour, on}; }
    void SetDisabledColour(uint32_t colour, bool on) override { mDisabledColour = {colour, on}; }
    void SetScrollbar(bool enabled, bool alwaysShown, cITovBuffer* arrows, cITovBuffer* track, cITovBuffer* thumb,
                      int32_t gap) override;
    bool ScrollUp() override;
    bool ScrollDown() override;
    bool CanScrollUp() override { return mFirstVisible > 0; }
    bool CanScrollDown() override { return int64_t(mFirstVisible) + mVisibleRows < GetRowCount(); }
    bool ScrollTo(int32_t row) override;
    void SetFirstVisible(int32_t row) override;
    int32_t GetFirstVisible() override { return mFirstVisible; }
    void ClearSortKeys() override { mSortKeys.clear(); }
    void Sort() override;
    bool AddSortKey(int32_t column, bool ascending, tKPListCompare compare) override;

    // cKRWin
    bool DoMessage(cKRMessage* message) override;
    bool Shutdown() override;
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnMouseWheel(intptr_t p1, intptr_t p2, uint32_t modifiers, int32_t delta) override;
    // Commands of the rows stop here.
    bool OnCommand(uintptr_t, uintptr_t) override { return true; }

    // Sorts and places the rows when either is due (painting does this first).
    void UpdateRows();
    cKPWinListRow* Row(int32_t row);
    cIKRWinScrollbar2* GetScrollbar();

protected:
    ~cKPWinListBox() override;

private:
    struct sColumn {
        int32_t width;
        int32_t alignment;
    };
    struct sSortKey {
        int32_t column;
        bool ascending;
        tKPListCompare compare;
    };
    struct sRowColour {
        uint32_t colour = kDefaultRowColour;
        bool on = false;
    };

    bool IsRow(int32_t row) const { return row >= 0 && size_t(row) < mRows.size(); }
    bool IsMultiple() const { return mMultiSelect; }
    bool ColumnsFit(int64_t widths) { return widths + 2 * int64_t(mHorizontalMargin) <= GetWidth(); }
    int64_t ColumnWidths() const;
    // The rows' width: the list less its margins and the scroll bar.
    int32_t RowWidth();
    int32_t ListHeight() const;
    // A row window for the data word: a kept one made new again, or a new one.
    cKRAutoRef<cKPWinListRow> MakeRow(int32_t rowData);
    // Takes a removed row out of the children as DeleteChild does, but keeps its window for
    // MakeRow while nobody else holds it.
    void RetireRow(cKRAutoRef<cKPWinListRow> row);
    bool AddFirstCell(sKPListCell&& cell, int32_t rowData);
    // A fill leaves the invalidation the cell's row would make to the list's own at its end.
    bool AddCellTo(cKPWinListRow* row, sKPListCell&& cell) {
        return row->AddCell(std::move(cell), mFillDepth == 0);
    }
    bool AddNextCell(int32_t row, sKPListCell&& cell);
    sKPListCell* CellAt(int32_t row, int32_t column);
    void SendCommand(uint32_t command, int32_t index);
    void LayOutRows();
    void RebuildDataMap();
    int32_t KeyOrder(const sSortKey& key, cKPWinListRow* a, cKPWinListRow* b, std::string_view textA,
                     std::string_view textB) const;
    // The order of two rows by the sort keys from fromKey on; firstA and firstB are the first
    // key's texts.
    bool RowBefore(cKPWinListRow* a, cKPWinListRow* b, std::string_view firstA, std::string_view firstB,
                   size_t fromKey) const;
    void OnRowEvent(uint32_t event, int32_t row, uint32_t modifiers);
    void SelectRange(int32_t from, int32_t to);
    bool ScrollbarWanted() {
        return mScrollbarAlways || (mScrollbarEnabled && int32_t(mRows.size()) > mVisibleRows);
    }
    // Shows, hides or creates the scroll bar and gives it the list's range.
    void UpdateScrollbar();
    void CreateScrollbar();
    int32_t ScrollbarSpace();
    void UpdateScrollbarValue();
    // The scroll bar and repaint work of a row added: now, or in a fill what can wait for its end.
    void RowAdded();
    // Whether a fill may leave the range of the scroll bar to its end: the bar is there and
    // shown, and stays so, so only its range changes.
    bool ScrollbarRangeCanWait();
    // The range a fill left to its end, set now.
    void CatchUpScrollbar();
    void Repaint() {
        if (mFillDepth > 0)
            mRepaintDue = true;
        else
            Invalidate();
    }

    std::vector<cKRAutoRef<cKPWinListRow>> mRows;
    uint64_t mAddedRows = 0;  // rows ever added: each row's add sequence
    // Windows of removed rows, shut down and out of the tree, for MakeRow.
    std::vector<cKRAutoRef<cKPWinListRow>> mSpareRows;
    std::vector<sColumn> mColumns;
    cKRAutoRef<cIKRWinScrollbar2> mScrollbar;
    cKRAutoRef<cITovBuffer> mTrackImage, mArrowsImage, mThumbImage;
    int32_t mScrollbarGap = 0;
    int32_t mVisibleRows = 1;
    int32_t mFirstVisible = 0;
    int32_t mRowHeight = 0;
    bool mRangeSelect = false;
    bool mAnchorActive = false;
    int32_t mAnchor = -1;
    bool mMultiSelect = false;
    int32_t mSelectionLimit = -1;
    std::vector<int32_t> mSelection;
    bool mPlainClickReplaces = true;
    bool mScrollbarEnabled = true;
    bool mScrollbarAlways = false;
    bool mTransparent = false;
    cKRAutoRef<cIKRFont> mFont;
    cKRAutoRef<cITovBuffer> mBackgroundImage;
    bool mBackgroundSwitch = false;
    int32_t mHorizontalMargin = 0;
    int32_t mVerticalMargin = 0;
    sRowColour mSelectedColour, mHighlightColour, mNormalColour, mDisabledColour;
    bool mLayoutDirty = false;
    std::vector<sSortKey> mSortKeys;
    bool mSortDirty = false;
    std::map<int32_t, int32_t> mDataMap;
    bool mDataMapDirty = false;  // rows added or moved since the map was built
    int32_t mFillDepth = 0;       // BeginFill calls not yet ended
    bool mScrollbarDue = false;   // a fill added rows the scroll bar's range does not count yet
    bool mRepaintDue = false;     // a fill changed rows and the list is not invalidated yet
};
