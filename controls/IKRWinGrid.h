#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRFont;
class cIKRWin;
class cITovBuffer;
class cITovShapeRenderer;
class cIKRWinGrid;

// A style of grid cells or headings. Unset fields (the values below) let the style beneath
// show through when styles are laid over each other.
struct cKRWinGridStyle {
    static constexpr uint32_t kUnsetColor = 0x40000000;
    static constexpr uint8_t kUnsetFlags = 255;
    static constexpr uint32_t kColorCount = 6;

    cIKRFont* font = nullptr;  // referenced by whoever holds the style
    // 0 normal text, 1 normal background, 2 disabled text, 3 disabled background,
    // 4 selected text, 5 selected background.
    uint32_t colors[kColorCount] = {kUnsetColor, kUnsetColor, kUnsetColor,
                                    kUnsetColor, kUnsetColor, kUnsetColor};
    uint8_t flags = kUnsetFlags;
    uint8_t horizontalAlign = 0;  // 2 left, 3 centred, 4 right
    uint8_t verticalAlign = 0;    // 5 top, 6 centred, 7 bottom
    uint8_t extra = 0;
    uint32_t extraColor = kUnsetColor;
};

// A column's or row's style with its sizes: -1 when not set or not computed.
struct cKRWinGridLineStyle {
    cKRWinGridStyle style;
    int16_t size = -1;      // explicit width or height
    int16_t autoSize = -1;  // computed width or height
};

// One cell of a grid.
struct cKRWinGridCell {
    static constexpr int32_t kEmpty = 0, kWindow = 1, kText = 2, kImage = 4;
    static constexpr uint32_t kFitWidth = 0x1, kFitHeight = 0x2;

    int32_t kind = kEmpty;
    int32_t column = 0, row = 0;
    // kWindow: the child window (referenced); kText: the UTF-8 text, owned; kImage: the
    // image (referenced).
    void* content = nullptr;
    cKRWinGridStyle* style = nullptr;  // the cell's own style, or none
    uintptr_t userData = 0;            // a value or a referenced object, by user-data mode
    uint32_t flags = 0;                // kWindow only
};

// What the draw hook and the painters of one grid line, heading or cell receive.
struct cKRWinGridDrawInfo {
    cIKRWinGrid* grid = nullptr;
    int32_t column = 0;  // -1 for a row heading
    int32_t row = 0;     // -1 for a column heading, 0 for a grid line
    cKRRect cell;
    cKRRect clip;
    cKRRect area;
    cITovShapeRenderer* target = nullptr;
    cITovShapeRenderer* canvas = nullptr;
    const cKRWinGridStyle* style = nullptr;  // none for grid lines
    const cKRWinGridCell* record = nullptr;
    bool selected = false;
    bool enabled = false;
};

// A (column, row) pair as the notifications and the selection hand it out.
struct cKRWinGridPlace {
    int32_t column;
    int32_t row;
};

// A hit: the grid part (0 none, 1 gutter, 2 row heading, 3 column heading, 4 corner,
// 5 cell) with its column and row.
struct cKRWinGridHit {
    int32_t part;
    int32_t column;
    int32_t row;
};

// Orders two cells for the sorts: negative, zero or positive.
using tKRWinGridCompare = int32_t (*)(const cKRWinGridCell* a, const cKRWinGridCell* b);

// The spreadsheet-like control: a sparse table of text, image and child-window cells with
// headings, grid lines, scroll bars and a selection. Notifications are Command-like
// messages of their own kinds sent to the notify target (p1 the grid, p2 a pointer to a
// record that lives only during the call, p3 0).
class cIKRWinGrid : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xdaa6b9be;
    static constexpr uint32_t kCLSID = 0xdaa6b9bf;

    static constexpr uint32_t kMessageCurrentCell = 0x9a1552d2;   // p2 -> cKRWinGridPlace
    static constexpr uint32_t kMessageClick = 0x9a1552d3;         // p2 -> cKRWinGridHit
    static constexpr uint32_t kMessageDoubleClick = 0x9a1552d4;   // p2 -> cKRWinGridHit
    static constexpr uint32_t kMessageKey = 0x9a1552d5;           // p2 the key
    static constexpr uint32_t kMessageHover = 0x9a1552d6;         // p2 -> cKRWinGridHit
    static constexpr uint32_t kMessageDropDownCancel = 0x9a1552d7;
    // Draw-hook messages {kind, grid, pointer to cKRWinGridDrawInfo, 0}.
    static constexpr uint32_t kDrawColumnLine = 0xfa785cb0;
    static constexpr uint32_t kDrawRowLine = 0xfa785cb1;
    static constexpr uint32_t kDrawCell = 0xfa785cb2;

    // Style word bits.
    enum : uint32_t {
        kEdit = 0x1,
        kHScroll = 0x2,
        kVScroll = 0x4,
        kColHeading = 0x8,
        kRowHeading = 0x10,
        kColGrid = 0x20,
        kRowGrid = 0x40,
        kInsertMode = 0x80,
        kOpaqueBackground = 0x100,
        kOutline = 0x200,
        kGridOutline = 0x400,
        kCellWrap = 0x800,
        kAllowNoSelection = 0x1000,
        kFixedColumnCount = 0x2000,
        kFixedRowCount = 0x4000,
        kPastLastColumn = 0x8000,
        kPastLastRow = 0x10000,
        kCellOverlap = 0x20000,
        kDropDownMenu = 0x40000,
        kHighlightCellData = 0x80000,
        kNumberedHeadings = 0x100000,
        kDefaultStyle = 0x19bff,
    };

    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual cIKRWin* GetWindow() = 0;
    virtual bool UpdateLayout() = 0;
    virtual bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual bool GetClientRect(cKRRect* out) = 0;
    virtual bool GetCellAreaRect(cKRRect* out) = 0;
    virtual uint32_t AddStyle(uint32_t mask) = 0;
    virtual uint32_t SetStyleWord(uint32_t style) = 0;
    virtual uint32_t RemoveStyle(uint32_t mask) = 0;
    virtual bool HasStyle(uint32_t mask) = 0;
    virtual uint32_t GetStyle() = 0;
    virtual bool SetFont(cIKRFont* font) = 0;
    virtual cIKRFont* GetFont() = 0;
    virtual bool SetFontId(uint32_t id) = 0;
    virtual bool GetFontId(uint32_t* out) = 0;
    virtual bool SetColor(uint32_t index, uint32_t rgb) = 0;
    virtual bool SetDeviceColor(uint32_t color, uint32_t index) = 0;
    virtual bool GetColor(uint32_t index, uint32_t* rgb) = 0;
    virtual bool GetDeviceColor(uint32_t* out, uint32_t index) = 0;
    virtual bool SetColumnDeviceColor(uint32_t color, uint32_t index, int32_t first, int32_t count) = 0;
    virtual bool SetRowDeviceColor(uint32_t color, uint32_t index, int32_t first, int32_t count) = 0;
    virtual bool SetTextWrapping(bool on) = 0;
    virtual bool GetTextWrapping() = 0;
    virtual bool GetGutters(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = 0;
    virtual bool SetGutters(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual bool GetCellMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = 0;
    virtual bool SetCellMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void SetOutline(bool on, uint32_t color) = 0;
    virtual bool GetOutlineColorOut(uint32_t* out) = 0;
    virtual uint32_t GetOutlineColor() = 0;
    virtual bool SetOutlineColor(uint32_t color) = 0;
    virtual int32_t LockLayout(bool lock) = 0;
    virtual bool SetListMode(int32_t columns, int32_t maximum, bool allowEmpty) = 0;
    virtual bool ScrollRows(int32_t delta) = 0;
    virtual bool ScrollColumns(int32_t delta) = 0;
    virtual void ScrollRowSteps(int32_t n) = 0;
    virtual void ScrollColumnSteps(int32_t n) = 0;
    virtual bool SetFirstVisibleColumn(int32_t column) = 0;
    virtual bool SetFirstVisibleRow(int32_t row) = 0;
    virtual bool SetFirstVisibleCell(int32_t column, int32_t row) = 0;
    virtual bool GetSelectionRule(int32_t* rule, int32_t* maximum) = 0;
    virtual bool SetSelectionRule(int32_t rule, int32_t maximum) = 0;
    virtual int32_t GetSelectionCount() = 0;
    // count: the capacity in, the number copied out.
    virtual bool GetSelection(cKRWinGridPlace* out, int32_t* count) = 0;
    virtual bool GetFirstSelected(int32_t* column, int32_t* row) = 0;
    virtual bool SetSelection(int32_t column, int32_t row) = 0;
    virtual bool SelectCell(int32_t column, int32_t row, bool select) = 0;
    virtual bool IsSelected(int32_t column, int32_t row) = 0;
    virtual bool ClearSelection() = 0;
    virtual bool SetFixedCounts(bool columns, bool rows) = 0;
    virtual bool SetCounts(int32_t columns, int32_t rows) = 0;
    virtual bool GetCounts(int32_t* columns, int32_t* rows) = 0;
    virtual bool GetUsedRange(cKRRect* out) = 0;
    virtual bool GetVisibleRange(cKRRect* out) = 0;
    virtual bool IsColumnInRange(int32_t column) = 0;
    virtual bool IsRowInRange(int32_t row) = 0;
    virtual bool IsCellInRange(int32_t column, int32_t row) = 0;
    virtual bool GetLastSetCell(int32_t* column, int32_t* row) = 0;
    virtual bool SetFillDeviceColor(uint32_t color) = 0;
    virtual bool SetBackgroundImage(cITovBuffer* image) = 0;
    virtual bool SetGridLineColors(uint32_t column, uint32_t row) = 0;
    virtual bool GetGridLineColors(uint32_t* column, uint32_t* row) = 0;
    virtual bool SetTextAlign(int32_t value) = 0;
    virtual bool SetColumnAlign(int32_t first, int32_t count, uint8_t alignment) = 0;
    virtual bool SetRowAlign(int32_t first, int32_t count, uint8_t alignment) = 0;
    virtual int32_t GetTextAlign() = 0;
    virtual void SetDefaultColumnWidth(int32_t width) = 0;
    virtual bool SetColumnWidth(int32_t first, int32_t count, int32_t width) = 0;
    virtual void SetDefaultRowHeight(int32_t height) = 0;
    virtual bool SetRowHeight(int32_t first, int32_t count, int32_t height) = 0;
    virtual int32_t GetDefaultColumnWidth() = 0;
    virtual int32_t GetDefaultRowHeight() = 0;
    virtual int32_t GetColumnsWidth(int32_t first, int32_t count) = 0;
    virtual int32_t GetRowsHeight(int32_t first, int32_t count) = 0;
    virtual bool GetColumnHeadingRect(int32_t column, cKRRect* out) = 0;
    virtual bool GetRowHeadingRect(int32_t row, cKRRect* out) = 0;
    // Answers false whatever it does (callers rely on it).
    virtual bool SetHeadings(bool columns, bool rows) = 0;
    virtual bool GetHeadingSizes(int32_t* columnHeadingHeight, int32_t* rowHeadingWidth) = 0;
    virtual bool SetHeadingSizes(int32_t columnHeadingHeight, int32_t rowHeadingWidth) = 0;
    virtual bool SetHeadingStyle(const cKRWinGridStyle* style) = 0;
    // Texts are copied into out (capacity bytes with the terminating zero).
    virtual bool GetColumnHeading(int32_t column, char* out, uint32_t capacity) = 0;
    virtual bool SetColumnHeading(int32_t column, const char* text) = 0;
    virtual bool GetRowHeading(int32_t row, char* out, uint32_t capacity) = 0;
    virtual bool SetRowHeading(int32_t row, const char* text) = 0;
    virtual bool ClearRowHeadings() = 0;
    virtual bool ClearColumnHeadings() = 0;
    virtual bool GetCellStyle(int32_t column, int32_t row, cKRWinGridStyle* out) = 0;
    virtual bool SetCellStyle(int32_t column, int32_t row, const cKRWinGridStyle* style) = 0;
    virtual bool ClearCellStyle(int32_t column, int32_t row) = 0;
    virtual bool GetColumnStyle(int32_t column, cKRWinGridLineStyle* out) = 0;
    virtual bool GetRowStyle(int32_t row, cKRWinGridLineStyle* out) = 0;
    virtual bool HasColumnOrRowStyle(int32_t column, int32_t row, cKRWinGridLineStyle* out) = 0;
    virtual bool SetCellFont(int32_t column, int32_t row, cIKRFont* font) = 0;
    virtual bool SetCellDeviceColor(int32_t column, int32_t row, uint32_t index, uint32_t color) = 0;
    virtual bool SetCellStyleFlags(int32_t column, int32_t row, uint8_t flags) = 0;
    virtual bool SetCellAlign(int32_t column, int32_t row, uint8_t horizontal, uint8_t vertical) = 0;
    virtual bool SetCellExtra(int32_t column, int32_t row, uint8_t extra, uint32_t color) = 0;
    virtual bool GetCell(int32_t column, int32_t row, cKRWinGridCell* out) = 0;
    virtual bool ClearCell(int32_t column, int32_t row) = 0;
    virtual bool ClearCells(int32_t column, int32_t row, int32_t columns, int32_t rows) = 0;
    virtual bool ClearAll() = 0;
    virtual bool Reserved105(int32_t, int32_t, int32_t, int32_t) = 0;
    virtual bool DeleteColumns(int32_t first, int32_t count, int32_t mode) = 0;
    virtual bool DeleteRows(int32_t first, int32_t count, int32_t mode) = 0;
    virtual bool MoveColumns(int32_t from, int32_t to, int32_t count, bool move) = 0;
    virtual bool MoveRows(int32_t from, int32_t to, int32_t count, bool move) = 0;
    virtual bool IsCellVisible(int32_t column, int32_t row) = 0;
    virtual bool EnsureCellVisible(int32_t column, int32_t row) = 0;
    virtual bool GetCellRect(int32_t column, int32_t row, cKRRect* out) = 0;
    virtual bool GetFirstVisible(int32_t* column, int32_t* row) = 0;
    virtual bool SetFirstVisible(int32_t column, int32_t row) = 0;
    virtual bool GetVisibleCounts(float* columns, float* rows) = 0;
    virtual bool HitTest(int32_t x, int32_t y, int32_t* part, cKRWinGridPlace* place) = 0;
    virtual bool GetCellText(int32_t column, int32_t row, char* out, uint32_t capacity) = 0;
    // length -1 or 0: up to the terminating zero. mode: the insertion mode (0 means 1).
    virtual bool SetCellText(int32_t column, int32_t row, const char* text, int32_t length, int32_t mode,
                             bool editable) = 0;
    virtual bool GetCellImage(int32_t column, int32_t row, cITovBuffer** out) = 0;
    virtual bool SetCellImage(int32_t column, int32_t row, cITovBuffer* image, int32_t mode) = 0;
    virtual bool GetCellWindow(int32_t column, int32_t row, cIKRWin** out) = 0;
    virtual bool SetCellWindow(int32_t column, int32_t row, cIKRWin* window, bool fitWidth, bool fitHeight,
                               int32_t mode) = 0;
    virtual bool FindCellWindow(cIKRWin* window, uint32_t id, int32_t* column, int32_t* row) = 0;
    virtual void FitColumnsToWindows(int32_t first, int32_t count) = 0;
    virtual bool SetCellData(int32_t column, int32_t row, uintptr_t value) = 0;
    virtual uintptr_t GetCellData(int32_t column, int32_t row) = 0;
    virtual bool SetColumnData(int32_t column, uint32_t value) = 0;
    virtual uint32_t GetColumnData(int32_t column) = 0;
    virtual bool SetRowData(int32_t row, uint32_t value) = 0;
    virtual uint32_t GetRowData(int32_t row) = 0;
    virtual bool SetUserData(uintptr_t value) = 0;
    virtual uintptr_t GetUserData() = 0;
    virtual bool QueryCellData(int32_t column, int32_t row, uint32_t iid, void** out) = 0;
    virtual bool SetCellDataObject(int32_t column, int32_t row, cIKRUnknown* object) = 0;
    virtual bool QueryUserData(uint32_t iid, void** out) = 0;
    virtual bool SetUserDataObject(cIKRUnknown* object) = 0;
    virtual void SortRowsByColumn(int32_t column, bool descending, bool allColumns, tKRWinGridCompare compare) = 0;
    virtual void SortColumnsByRow(int32_t row, bool descending, bool allRows, tKRWinGridCompare compare) = 0;
    // A count of 0x7FFFFFFF leaves that range unbounded.
    virtual bool FindText(const char* text, int32_t length, int32_t firstColumn, int32_t columns, int32_t firstRow,
                          int32_t rows, int32_t* column, int32_t* row, bool whole) = 0;
    // The hook answers cIKRWinMessageHandler; a false answer to a draw message skips the item.
    virtual bool SetDrawHook(cIKRUnknown* hook) = 0;
    virtual bool GetDrawContext(cITovShapeRenderer** target, cKRRect* area) = 0;
    virtual bool SetVerticalScrollbarImage(cITovBuffer* image, uintptr_t unused) = 0;
    virtual bool SetHorizontalScrollbarImage(cITovBuffer* image, uintptr_t unused) = 0;
    virtual bool SetSound(uint32_t index, uint32_t soundId) = 0;
    virtual bool EnableDropDownMode() = 0;
};
