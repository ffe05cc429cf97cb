#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>
#include <vector>

class cIKRFont;
class cIKRWin;
class cITovBuffer;

// A sort key's own comparison: the two rows' cell data words of the key's column, their row
// data words and the direction; negative puts a first, positive b, 0 leaves it to the next key.
using tKPListCompare = int32_t (*)(int32_t cellA, int32_t cellB, int32_t rowA, int32_t rowB, bool ascending);

// Cell alignments.
enum : int32_t {
    kKPListAlignLeft = 0,
    kKPListAlignRight = 1,
    kKPListAlignCentre = 2,
};

// The application's multi-column list: one child window per row, one cell per column (a
// text shortened with "..." to its column, or an image), single or multiple selection with
// the mouse and keys, whole-row scrolling with an optional image scroll bar, and sorting by
// keys. Selection changes and clicks go to the notify target as Command messages (p1 the
// command id, p2 the list's window id, p3 the row index). Colours are 0xAARRGGBB words, four
// to a cell: normal, selected, highlighted, disabled. Indices outside the rows or columns
// are refused with false.
class cIKPWinListBox : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0F8EFB76;
    static constexpr uint32_t kCLSID = 0x0F8EFB6E;
    static constexpr uint32_t kCMDID_ListBoxSelectionChanged = 0x1949781A;
    static constexpr uint32_t kCMDID_ListBoxSelectionClicked = 0x4948B334;
    static constexpr uint32_t kCMDID_ListBoxSelectionClickedR = 0x4948B338;
    static constexpr uint32_t kCMDID_ListBoxDoubleClicked = 0x2952D9D6;
    static constexpr uint32_t kCMDID_ListBoxScrolled = 0x4948B32D;

    virtual cIKRWin* GetWindow() = 0;
    // Once initialised the height becomes n rows plus the vertical margins.
    virtual bool SetVisibleRows(int32_t rows) = 0;
    virtual bool SetRowHeight(int32_t height) = 0;
    // The default font of cells; the row height becomes the font's height (0 without one).
    virtual bool SetFont(cIKRFont* font) = 0;
    virtual bool SetTransparentBackground(bool on) = 0;
    // Drawn over the list while the switch is off.
    virtual void SetBackgroundImage(cITovBuffer* image, bool on) = 0;
    virtual void SetHorizontalMargin(int32_t margin) = 0;
    virtual void SetVerticalMargin(int32_t margin) = 0;
    virtual int32_t GetVisibleRows() = 0;
    virtual int32_t GetRowHeight() = 0;

    // False when the columns and the margins would be wider than the list.
    virtual bool AddColumn(int32_t width) = 0;
    virtual int32_t GetColumnCount() = 0;
    virtual void ClearColumns() = 0;
    virtual bool SetColumnWidth(int32_t column, int32_t width) = 0;
    virtual int32_t GetColumnWidth(int32_t column) = 0;
    virtual bool SetColumnAlignment(int32_t column, int32_t alignment) = 0;

    virtual int32_t GetRowCount() = 0;
    virtual bool AddImageRow(cITovBuffer* image, int32_t cellData, int32_t rowData) = 0;
    // font null: the list's default font.
    virtual bool AddRowWithColours(const char* text, const uint32_t colours[4], cIKRFont* font, int32_t cellData,
                                   int32_t rowData) = 0;
    virtual bool AddRow(const char* text, cIKRFont* font, int32_t cellData, int32_t rowData) = 0;
    virtual bool AddImageCell(int32_t row, cITovBuffer* image, int32_t cellData) = 0;
    virtual bool AddCellWithColours(int32_t row, const char* text, const uint32_t colours[4], cIKRFont* font,
                                    int32_t cellData) = 0;
    virtual bool AddCell(int32_t row, const char* text, cIKRFont* font, int32_t cellData) = 0;
    // A fill: the rows and cells added until the matching EndFill leave the list as the same
    // adds one by one would, but the scroll bar's range and the repaint are brought up to date
    // once, at EndFill (the list is not to be painted in between). Fills nest; the outermost
    // EndFill finishes.
    virtual void BeginFill() = 0;
    virtual void EndFill() = 0;
    virtual bool RemoveAllRows(bool notify) = 0;
    virtual bool RemoveRow(int32_t row) = 0;
    virtual bool SetRowEnabled(int32_t row, bool enabled) = 0;
    virtual bool SetRowTextColours(int32_t row, const uint32_t colours[4]) = 0;
    virtual bool GetRowData(int32_t row, int32_t* out) = 0;
    // Rows with data word 0 are never found.
    virtual bool FindRowByData(int32_t data, int32_t* row) = 0;
    // The full text, not the shortened one.
    virtual bool GetCellText(int32_t row, int32_t column, const char** out) = 0;
    virtual bool GetCellImage(int32_t row, int32_t column, cITovBuffer** out) = 0;
    virtual bool GetCellData(int32_t row, int32_t column, int32_t* out) = 0;
    virtual bool SetCellText(int32_t row, int32_t column, const char* text) = 0;
    virtual bool SetCellImage(int32_t row, int32_t column, cITovBuffer* image) = 0;
    virtual bool SetCellData(int32_t row, int32_t column, int32_t data) = 0;

    virtual void SetMultiSelect(bool multiple, bool plainClickReplaces) = 0;
    // -1 (read unsigned): no limit.
    virtual void SetSelectionLimit(int32_t limit) = 0;
    virtual int32_t GetSelectionLimit() = 0;
    // Shift-click selects a range from then on.
    virtual void SetExtendedSelect() = 0;
    virtual bool SetSelection(int32_t row, bool on, bool notify, bool sound) = 0;
    // The row selected last, or -1.
    virtual int32_t GetFirstSelected() = 0;
    virtual void ClearSelection() = 0;
    // Most recent first.
    virtual void GetSelection(std::vector<int32_t>* out) = 0;
    // For rows added afterwards.
    virtual void SetSelectedRowColour(uint32_t colour, bool on) = 0;
    virtual void SetHighlightColour(uint32_t colour, bool on) = 0;
    virtual void SetNormalColour(uint32_t colour, bool on) = 0;
    virtual void SetDisabledColour(uint32_t colour, bool on) = 0;
    virtual void SetScrollbar(bool enabled, bool alwaysShown, cITovBuffer* arrows, cITovBuffer* track,
                              cITovBuffer* thumb, int32_t gap) = 0;
    virtual bool ScrollUp() = 0;
    virtual bool ScrollDown() = 0;
    virtual bool CanScrollUp() = 0;
    virtual bool CanScrollDown() = 0;
    virtual bool ScrollTo(int32_t row) = 0;
    virtual void SetFirstVisible(int32_t row) = 0;
    virtual int32_t GetFirstVisible() = 0;
    virtual void ClearSortKeys() = 0;
    virtual void Sort() = 0;
    // compare null: the cells' full texts, ignoring letter case.
    virtual bool AddSortKey(int32_t column, bool ascending, tKPListCompare compare) = 0;
};
