#pragma once
#include "controls/IKRWinGrid.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class cIKRWinScrollbar;

// The grid control. Cells live in two ordered indexes over the same records (row-major and
// column-major) so that walks along a row and along a column are both ranges; column and
// row positions come from prefix sums of their sizes, rebuilt only when a size may have
// changed, so that rectangles, hit tests and the visible counts of large grids are
// logarithmic rather than sums from 0.
class cKRWinGrid : public cIKRWinGrid, public cKRWin {
public:
    static constexpr uint32_t kCLSID = cIKRWinGrid::kCLSID;
    static constexpr uint32_t kVerticalBarId = 0x1a7c4511;
    static constexpr uint32_t kHorizontalBarId = 0x1a7c4510;
    static constexpr uint32_t kDefaultFontId = 0x68963c4c;
    static constexpr int32_t kUnbounded = 0x7FFFFFFF;
    static constexpr uint32_t kDoubleClickMilliseconds = 500;
    // The monotonic millisecond clock double clicks are timed with.
    using tClock = uint64_t (*)();

    cKRWinGrid();
    // The class factory: the grid, null when no window manager runs.
    static cIKRUnknown* Create();

    // Component slots: both parts answer the grid.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // --- model (KRWinGridModel.cpp) ---
    bool Init() override;
    bool Shutdown() override;
    cIKRWin* GetWindow() override { return this; }
    uint32_t AddStyle(uint32_t mask) override;
    uint32_t SetStyleWord(uint32_t style) override;
    uint32_t RemoveStyle(uint32_t mask) override;
    bool HasStyle(uint32_t mask) override { return (mStyle & mask) != 0; }
    uint32_t GetStyle() override { return mStyle; }
    bool SetFont(cIKRFont* font) override;
    cIKRFont* GetFont() override { return mDefaultStyle.font; }
    bool SetFontId(uint32_t id) override;
    bool GetFontId(uint32_t* out) override;
    bool SetColor(uint32_t index, uint32_t rgb) override;
    bool SetDeviceColor(uint32_t color, uint32_t index) override;
    bool GetColor(uint32_t index, uint32_t* rgb) override;
    bool GetDeviceColor(uint32_t* out, uint32_t index) override;
    bool SetColumnDeviceColor(uint32_t color, uint32_t index, int32_t first, int32_t count) override;
    bool SetRowDeviceColor(uint32_t color, uint32_t index, int32_t first, int32_t count) override;
    bool SetTextWrapping(bool on) override;
    bool GetTextWrapping() override { return HasStyle(kCellWrap); }
    bool GetGutters(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    bool SetGutters(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool GetCellMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    bool SetCellMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void SetOutline(bool on, uint32_t color) override;
    bool GetOutlineColorOut(uint32_t* out) override;
    uint32_t GetOutlineColor() override { return mOutlineColor; }
    bool SetOutlineColor(uint32_t color) override;
    int32_t LockLayout(bool lock) override;
    bool SetFixedCounts(bool columns, bool rows) override;
    bool SetCounts(int32_t columns, int32_t rows) override;
    bool GetCounts(int32_t* columns, int32_t* rows) override;
    bool GetUsedRange(cKRRect* out) override;
    bool GetVisibleRange(cKRRect* out) override;
    bool IsColumnInRange(int32_t column) override { return InRange(kColumns, column); }
    bool IsRowInRange(int32_t row) override { return InRange(kRows, row); }
    bool IsCellInRange(int32_t column, int32_t row) override { return InRange(kColumns, column) && InRange(kRows, row); }
    bool GetLastSetCell(int32_t* column, int32_t* row) override;
    bool SetFillDeviceColor(uint32_t color) override;
    bool SetBackgroundImage(cITovBuffer* image) override;
    bool SetGridLineColors(uint32_t column, uint32_t row) override;
    bool GetGridLineColors(uint32_t* column, uint32_t* row) override;
    bool SetTextAlign(int32_t value) override;
    bool SetColumnAlign(int32_t first, int32_t count, uint8_t alignment) override;
    bool SetRowAlign(int32_t first, int32_t count, uint8_t alignment) override;
    int32_t GetTextAlign() override { return mTextAlign; }
    void SetDefaultColumnWidth(int32_t width) override;
    bool SetColumnWidth(int32_t first, int32_t count, int32_t width) override;
    void SetDefaultRowHeight(int32_t height) override;
    bool SetRowHeight(int32_t first, int32_t count, int32_t height) override;
    int32_t GetDefaultColumnWidth() override { return mAxes[kColumns].defaultSize; }
    int32_t GetDefaultRowHeight() override { return mAxes[kRows].defaultSize; }
    bool SetHeadings(bool columns, bool rows) override;
    bool GetHeadingSizes(int32_t* columnHeadingHeight, int32_t* rowHeadingWidth) override;
    bool SetHeadingSizes(int32_t columnHeadingHeight, int32_t rowHeadingWidth) override;
    bool SetHeadingStyle(const cKRWinGridStyle* style) override;
    bool GetColumnHeading(int32_t column, char* out, uint32_t capacity) override;
    bool SetColumnHeading(int32_t column, const char* text) override;
    bool GetRowHeading(int32_t row, char* out, uint32_t capacity) override;
    bool SetRowHeading(int32_t row, const char* text) override;
    bool ClearRowHeadings() override;
    bool ClearColumnHeadings() override;
    bool GetCellStyle(int32_t column, int32_t row, cKRWinGridStyle* out) override;
    bool GetColumnStyle(int32_t column, cKRWinGridLineStyle* out) override;
    bool GetRowStyle(int32_t row, cKRWinGridLineStyle* out) override;
    bool HasColumnOrRowStyle(int32_t column, int32_t row, cKRWinGridLineStyle* out) override;
    bool GetCell(int32_t column, int32_t row, cKRWinGridCell* out) override;
    bool Reserved105(int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool GetFirstVisible(int32_t* column, int32_t* row) override;
    bool SetFirstVisible(int32_t column, int32_t row) override;
    bool GetVisibleCounts(float* columns, float* rows) override;
    uintptr_t GetCellData(int32_t column, int32_t row) override;
    bool SetColumnData(int32_t column, uint32_t value) override;
    uint32_t GetColumnData(int32_t column) override;
    bool SetRowData(int32_t row, uint32_t value) override;
    uint32_t GetRowData(int32_t row) override;
    bool SetUserData(uintptr_t value) override;
    uintptr_t GetUserData() override { return mUserData; }
    bool QueryCellData(int32_t column, int32_t row, uint32_t iid, void** out) override;
    bool QueryUserData(uint32_t iid, void** out) override;
    bool SetUserDataObject(cIKRUnknown* object) override;
    bool SetDrawHook(cIKRUnknown* hook) override;
    bool GetDrawContext(cITovShapeRenderer** target, cKRRect* area) override;
    bool SetSound(uint32_t index, uint32_t soundId) override;
    bool EnableDropDownMode() override;
    // The class's own operations.
    bool StoreOffsetValue(int32_t value, int32_t* out);
    bool PlaySound(uint32_t index);
    uint32_t SetFlag(uint32_t mask, bool on) override;

    // --- layout (KRWinGridLayout.cpp) ---
    bool UpdateLayout() override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool GetClientRect(cKRRect* out) override;
    bool GetCellAreaRect(cKRRect* out) override;
    bool ScrollRows(int32_t delta) override { return Scroll(kRows, delta); }
    bool ScrollColumns(int32_t delta) override { return Scroll(kColumns, delta); }
    void ScrollRowSteps(int32_t n) override;
    void ScrollColumnSteps(int32_t n) override;
    bool SetFirstVisibleColumn(int32_t column) override { return SetFirstVisibleOf(kColumns, column); }
    bool SetFirstVisibleRow(int32_t row) override { return SetFirstVisibleOf(kRows, row); }
    bool SetFirstVisibleCell(int32_t column, int32_t row) override;
    int32_t GetColumnsWidth(int32_t first, int32_t count) override { return SizesSum(kColumns, first, count); }
    int32_t GetRowsHeight(int32_t first, int32_t count) override { return SizesSum(kRows, first, count); }
    bool GetColumnHeadingRect(int32_t column, cKRRect* out) override;
    bool GetRowHeadingRect(int32_t row, cKRRect* out) override;
    bool IsCellVisible(int32_t column, int32_t row) override;
    bool EnsureCellVisible(int32_t column, int32_t row) override;
    bool GetCellRect(int32_t column, int32_t row, cKRRect* out) override;
    bool HitTest(int32_t x, int32_t y, int32_t* part, cKRWinGridPlace* place) override;
    using cKRWin::HitTest;
    void FitColumnsToWindows(int32_t first, int32_t count) override;
    bool SetVerticalScrollbarImage(cITovBuffer* image, uintptr_t unused) override;
    bool SetHorizontalScrollbarImage(cITovBuffer* image, uintptr_t unused) override;
    bool DoMessage(cKRMessage* message) override;

    // --- painting (KRWinGridPaint.cpp) ---
    bool DrawContent() override;

    // --- input and selection (KRWinGridInput.cpp) ---
    bool GetSelectionRule(int32_t* rule, int32_t* maximum) override;
    bool SetSelectionRule(int32_t rule, int32_t maximum) override;
    int32_t GetSelectionCount() override { return int32_t(mSelection.size()); }
    bool GetSelection(cKRWinGridPlace* out, int32_t* count) override;
    bool GetFirstSelected(int32_t* column, int32_t* row) override;
    bool SetSelection(int32_t column, int32_t row) override;
    bool SelectCell(int32_t column, int32_t row, bool select) override;
    bool IsSelected(int32_t column, int32_t row) override;
    bool ClearSelection() override;
    bool SetListMode(int32_t columns, int32_t maximum, bool allowEmpty) override;
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnFocusGained(cIKRWin* previous) override;
    bool OnFocusLost(cIKRWin* next) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseWheel(intptr_t x, intptr_t y, uint32_t modifiers, int32_t delta) override;
    // Tests time double clicks on their own clock.
    void SetClock(tClock clock) { mClock = clock; }

    // --- content (KRWinGridContent.cpp) ---
    bool SetCellText(int32_t column, int32_t row, const char* text, int32_t length, int32_t mode,
                     bool editable) override;
    bool GetCellText(int32_t column, int32_t row, char* out, uint32_t capacity) override;
    bool SetCellImage(int32_t column, int32_t row, cITovBuffer* image, int32_t mode) override;
    bool GetCellImage(int32_t column, int32_t row, cITovBuffer** out) override;
    bool SetCellWindow(int32_t column, int32_t row, cIKRWin* window, bool fitWidth, bool fitHeight,
                       int32_t mode) override;
    bool GetCellWindow(int32_t column, int32_t row, cIKRWin** out) override;
    bool FindCellWindow(cIKRWin* window, uint32_t id, int32_t* column, int32_t* row) override;
    bool ClearCell(int32_t column, int32_t row) override;
    bool ClearCells(int32_t column, int32_t row, int32_t columns, int32_t rows) override;
    bool ClearAll() override;
    bool SetCellStyle(int32_t column, int32_t row, const cKRWinGridStyle* style) override;
    bool ClearCellStyle(int32_t column, int32_t row) override;
    bool SetCellFont(int32_t column, int32_t row, cIKRFont* font) override;
    bool SetCellDeviceColor(int32_t column, int32_t row, uint32_t index, uint32_t color) override;
    bool SetCellStyleFlags(int32_t column, int32_t row, uint8_t flags) override;
    bool SetCellAlign(int32_t column, int32_t row, uint8_t horizontal, uint8_t vertical) override;
    bool SetCellExtra(int32_t column, int32_t row, uint8_t extra, uint32_t color) override;
    bool SetCellData(int32_t column, int32_t row, uintptr_t value) override;
    bool SetCellDataObject(int32_t column, int32_t row, cIKRUnknown* object) override;
    bool DeleteColumns(int32_t first, int32_t count, int32_t mode) override;
    bool DeleteRows(int32_t first, int32_t count, int32_t mode) override;
    bool MoveColumns(int32_t from, int32_t to, int32_t count, bool move) override;
    bool MoveRows(int32_t from, int32_t to, int32_t count, bool move) override;
    void SortRowsByColumn(int32_t column, bool descending, bool allColumns, tKRWinGridCompare compare) override;
    void SortColumnsByRow(int32_t row, bool descending, bool allRows, tKRWinGridCompare compare) override;
    bool FindText(const char* text, int32_t length, int32_t firstColumn, int32_t columns, int32_t firstRow,
                  int32_t rows, int32_t* column, int32_t* row, bool whole) override;

    // The effective style of a cell: the default laid over by the row's, column's and
    // cell's own set fields.
    cKRWinGridStyle EffectiveStyle(int32_t column, int32_t row);
    bool IsLayoutDirty() const { return mLayoutDirty; }
    cIKRWinScrollbar* GetScrollbar(bool vertical) const { return vertical ? mVBar : mHBar; }

protected:
    ~cKRWinGrid() override;

private:
    // Columns are axis 0, rows axis 1; most operations are written once for both.
    static constexpr int kColumns = 0, kRows = 1;
    struct sAxis {
        std::map<int32_t, cKRWinGridLineStyle> records;
        std::map<int32_t, uint32_t> values;
        std::map<int32_t, std::string> headings;
        int32_t count = -1;
        int32_t defaultSize = 0;
        int32_t firstVisible = 0;
        float visible = 1.0f;
        // prefix[k]: the sizes of 0 .. k-1 for k up to the last index with a record or a
        // cell, + 1; beyond it every size is the default.
        std::vector<int64_t> prefix;
        bool prefixValid = false;
        // The size of each line up to the same end as the records and cells give it, or
        // kDefaultSizeMark for a line that takes the default; kept while records and cells
        // are unchanged, so that a new default or a new area sums an array, not two maps.
        std::vector<int32_t> sizes;
        bool sizesValid = false;
    };
    static constexpr int32_t kDefaultSizeMark = -1;
    using tKey = std::pair<int32_t, int32_t>;  // (the other index, the index along the axis)
    using tCellIndex = std::map<tKey, cKRWinGridCell*>;

    static int Other(int axis) { return 1 - axis; }
    static int32_t IndexOf(const cKRWinGridCell& cell, int axis) { return axis == kColumns ? cell.column : cell.row; }
    bool Unbounded(int axis) const { return mAxes[axis].count == 0 || mAxes[axis].count == -1; }
    bool PastLast(int axis) const { return (mStyle & (axis == kColumns ? kPastLastColumn : kPastLastRow)) != 0; }
    bool InRange(int axis, int32_t index) const;
    // Smallest and largest used index along the axis; false for an empty grid.
    bool UsedSpan(int axis, int32_t* low, int32_t* high) const;
    int32_t UsedHigh(int axis) const;

    // Cell store.
    cKRWinGridCell* FindCell(int32_t column, int32_t row) const;
    cKRWinGridCell* FindOrAddCell(int32_t column, int32_t row);
    void IndexCell(cKRWinGridCell* cell);
    void UnindexCell(cKRWinGridCell* cell);
    // Deletes the content, style and user data of the cell (the record stays).
    void DeleteContent(cKRWinGridCell* cell);
    cKRWinGridCell* MakeRoomForContent(int32_t column, int32_t row, int32_t mode);
    void RecycleCell(cKRWinGridCell* cell);
    cKRWinGridStyle* NewStyle();
    void RecycleStyle(cKRWinGridStyle* style);
    cKRWinGridStyle* OwnStyle(int32_t column, int32_t row);
    // The cells of one row (axis kColumns) or one column (axis kRows), in order.
    std::vector<cKRWinGridCell*> LineCells(int axis, int32_t other) const;
    // A record handed out for writing may change a size.
    cKRWinGridLineStyle& Record(int axis, int32_t index) {
        mAxes[axis].sizesValid = false;
        return mAxes[axis].records[index];
    }
    void ResetAutoSize(int axis, int32_t index);
    void ResetAllAutoSizes(int axis);

    // Style helpers.
    static void LayOver(cKRWinGridStyle& base, const cKRWinGridStyle& over);
    static void HoldFont(cIKRFont** slot, cIKRFont* font);
    void CopyStyle(cKRWinGridStyle* to, const cKRWinGridStyle& from);
    bool SetLineDeviceColor(int axis, uint32_t color, uint32_t index, int32_t first, int32_t count);
    bool SetLineSize(int axis, int32_t first, int32_t count, int32_t size);
    // The end of a run of records to create; false for a run too long to create.
    bool RecordRun(int axis, int32_t first, int32_t count, int64_t* end);
    bool GetHeading(int axis, int32_t index, char* out, uint32_t capacity);
    cIKRFont* ManagerFont(uint32_t id);
    void ApplyDefaults();

    // Repaint and layout bookkeeping.
    void Repaint();
    // Sizes may have changed: positions are summed again and the layout recomputed.
    void MarkLayoutDirty();
    // Records or cells of the axis changed: its sizes are read from them again.
    void InvalidateSizes(int axis) { mAxes[axis].prefixValid = mAxes[axis].sizesValid = false; }
    // Only a default size changed: the stored sizes hold, positions are summed again.
    void MarkDefaultSizeDirty();
    // Only the scroll position changed.
    void MarkScrollDirty() { mLayoutDirty = true; }

    // Sizes and positions (KRWinGridLayout.cpp).
    int32_t SizeOf(int axis, int32_t index);
    int32_t ContentHeight(const cKRWinGridCell& cell, int32_t columnWidth);
    void BuildPrefix(int axis);
    void ReadSizes(int axis);
    int64_t Prefix(int axis, int64_t index);
    int32_t SizesSum(int axis, int32_t first, int32_t count);
    // The first index in [first, end) whose far edge lies beyond first's near edge + limit;
    // end when none does.
    int64_t FindBeyond(int axis, int64_t first, int64_t end, int64_t limit);
    int64_t VisibleEnd(int axis);
    float CountVisible(int axis, int32_t extent);
    void ComputeLayout();
    bool UpdateScrollbars();
    bool EnsureBar(bool vertical, bool needed);
    void SetBarRanges();
    void PlaceBars();
    void PlaceChildWindows();
    void PlaceCellWindow(const cKRWinGridCell& cell, bool inRange);
    void HandBarImage(bool vertical);
    bool Scroll(int axis, int32_t delta);
    bool SetFirstVisibleOf(int axis, int32_t index);
    int32_t WholeVisible(int axis) const { return int32_t(mAxes[axis].visible); }
    int32_t CeilVisible(int axis) const;
    // The index under the coordinate among the visible ones, or 0.
    int32_t FindVisibleIndex(int axis, int32_t coordinate);

    // Painting (KRWinGridPaint.cpp).
    bool OfferToHook(uint32_t kind, cKRWinGridDrawInfo* info);
    void PaintGridLines(cITovShapeRenderer* canvas, const cKRRect& area);
    void PaintHeadings(int axis, cITovShapeRenderer* canvas, int32_t shiftX, int32_t shiftY);
    void PaintBackground(cITovShapeRenderer* canvas, const cKRRect& rect, const cKRRect& clip,
                         const cKRWinGridStyle& style, bool selected);
    void PaintCell(cKRWinGridDrawInfo& info);
    void PlaceText(const char* text, const cKRWinGridStyle& style, bool selected, cKRRect* rect, int32_t* align,
                   uint32_t* color, uint32_t* background);
    cKRRect ShiftedBackground(const cKRRect& rect, const cKRRect& clip);

    // Input (KRWinGridInput.cpp).
    void Notify(uint32_t kind, uintptr_t p2);
    bool InDropDown();
    bool PassToBar(uint32_t kind, int32_t x, int32_t y, uint32_t modifiers, bool* answer);
    void MoveCurrentCell(uint32_t key, uint32_t modifiers);
    void SelectLine(int axis, int32_t index);

    // Content (KRWinGridContent.cpp).
    void ResolveAddress(int32_t* column, int32_t* row);
    bool ShiftCells(int axis, int32_t mode, int32_t column, int32_t row, int32_t n);
    void ShiftRun(int axis, int32_t other, int64_t low, int64_t high, int64_t delta);
    bool MoveCell(int32_t c1, int32_t r1, int32_t c2, int32_t r2, bool move);
    void ClearWindowCell(int32_t column, int32_t row);
    bool DeleteLines(int axis, int32_t first, int32_t count, int32_t mode);
    bool MoveLines(int axis, int32_t from, int32_t to, int32_t count, bool move);
    void Sort(int axis, int32_t key, bool descending, bool all, tKRWinGridCompare compare);
    cKRWinGridStyle* CellStyleFor(int32_t column, int32_t row);

    uint32_t mStyle = kDefaultStyle;
    bool mLayoutDirty = true;
    int32_t mLayoutLock = 0;
    bool mRepaintPending = false;
    int32_t mGutters[4] = {5, 5, 5, 5};
    int32_t mMargins[4] = {1, 1, 1, 1};
    int32_t mColumnHeadingHeight = 20;
    int32_t mRowHeadingWidth = 80;
    int32_t mClientWidth = 1, mClientHeight = 1, mAreaWidth = 1, mAreaHeight = 1;
    sAxis mAxes[2];
    uint32_t mOutlineColor = 0;
    uint32_t mLineColors[2] = {0, 0};  // column lines, row lines
    int32_t mLineWidths[2] = {1, 1};
    int32_t mLastSetColumn = -1, mLastSetRow = -1;
    cITovBuffer* mBackgroundImage = nullptr;  // referenced
    cIKRUnknown* mDrawHook = nullptr;         // referenced
    tClock mClock;
    uint64_t mClickStart = 0;
    bool mClickTiming = false;
    int32_t mUserDataMode = 0;
    int32_t mSelectionRule = 1;
    int32_t mMaxSelection = 0x7FFFFFFF;
    std::vector<cKRWinGridPlace> mSelection;
    int32_t mTextAlign = 2;
    tCellIndex mCells[2];  // [kColumns]: keyed (row, column), the store's order; [kRows]: (column, row)
    cKRWinGridStyle mDefaultStyle;
    std::map<tKey, cKRWinGridCell*> mWindowCells;  // keyed (row, column)
    cKRWinGridHit mClick{0, -1, -1};
    cKRWinGridHit mHover{0, -1, -1};
    uint32_t mFontId = 0;
    uintptr_t mUserData = 0;
    cIKRWinScrollbar* mVBar = nullptr;  // referenced
    cIKRWinScrollbar* mHBar = nullptr;  // referenced
    cITovBuffer* mBarImages[2] = {nullptr, nullptr};  // horizontal, vertical; referenced
    cKRRect mBarImageRects[2];
    uint32_t mSounds[3] = {0, 0, 0};
    cKRWinGridStyle mHeadingStyle;
    std::vector<cKRWinGridCell*> mFreeCells;
    std::vector<cKRWinGridStyle*> mFreeStyles;
};
