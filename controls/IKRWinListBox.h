#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRFont;
class cIKRString;
class cIKRWin;
class cITovBuffer;

// Colour roles of a list box (colour words 0x00RRGGBB; 0xdeadbeef is "not set").
enum : uint32_t {
    kKRListBoxColorText = 0,          // rows of an enabled list
    kKRListBoxColorDisabledText = 1,  // rows of a disabled list
    kKRListBoxColorSelectedText = 2,  // the selected row while the selection is highlighted
    kKRListBoxColorHighlight = 3,     // the highlight bar
    kKRListBoxColorFrameLight = 4,    // the outline; top and left of the sunken bevel
    kKRListBoxColorFrameDark = 5,     // bottom and right of the sunken bevel
    kKRListBoxColorCount = 6,
};

// The single-column list: rows of UTF-8 texts, each with a data word the list never reads,
// one selection, a highlight bar, a vertical scroll bar made when the rows do not fit, and
// a locale-ordered sort. Selection changes and activations go to the notify target as
// Command messages {p1 the message id, p2 the list's window id, p3 the selection}, sent or,
// with post commands on, posted. In drop mode (the combo box's pop-up) the list holds the
// mouse capture and ends the caller's modal loop with the chosen index, or -1.
//
// A text may begin with a colour: "#rrggbb" (six hexadecimal digits) colours the rest of
// the row while the list is enabled; "##" shows one "#".
//
// Indices count from 0. Where an index is "clamped", -2 or an index at or past the count
// means the last item and a negative one the first. Operations answer true unless stated.
class cIKRWinListBox : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4132242b;
    static constexpr uint32_t kCLSID = 0x598;
    // Command ids sent to the notify target.
    static constexpr uint32_t kMessageSelectionChanged = 0x08710E0F;
    static constexpr uint32_t kMessageItemActivated = 0x08710E10;
    // Index of InsertItem that appends.
    static constexpr int32_t kAtEnd = -2;

    virtual cIKRWin* GetWin() = 0;
    // Removes count items from the index (fewer at the end); false for a negative index.
    virtual bool RemoveItems(int32_t index, int32_t count) = 0;
    // Removes the first item whose text is byte-equal; false when none.
    virtual bool RemoveItemByText(const char* text) = 0;
    // Empties the list and its selection without reporting anything.
    virtual bool RemoveAllItems() = 0;
    // Inserts before the item at the index (kAtEnd or past the count appends); the selected
    // item stays selected and the change of its index is reported.
    virtual bool InsertItem(const char* text, int32_t index, uint32_t data) = 0;
    // The clamped item's text and data; false on an empty list.
    virtual bool SetItem(const char* text, int32_t index, uint32_t data) = 0;
    virtual bool SetItemText(const char* text, int32_t index) = 0;
    // Makes the window exactly as high as its whole rows; false while the row height is 0.
    virtual bool FitHeightToRows() = 0;
    // -1 clears; other indices are clamped (so an empty list has no selection). With notify
    // the selection is reported outside drop mode, changed or not.
    virtual bool SetSelection(int32_t index, bool notify) = 0;
    // The first item with the data; false when none.
    virtual bool SelectByData(uint32_t data, bool notify) = 0;
    virtual int32_t GetSelection() = 0;
    // 0 without a selection.
    virtual uint32_t GetSelectedData() = 0;
    // Sorts once; items inserted later are not kept in order.
    virtual bool SetSorted() = 0;
    virtual bool IsSorted() = 0;
    // Orders the items by the user locale's case-sensitive comparison (equal texts in any
    // order) and selects the first item with the text that was selected.
    virtual bool Sort() = 0;
    virtual bool SetDropMode(bool on) = 0;
    virtual bool GetDropMode() = 0;
    // The window's rectangle inside the gutters, less the scroll bar and its gutter.
    virtual bool GetItemArea(cKRRect* out) = 0;
    // Move the selection by one without reporting; false at the ends or on an empty list.
    virtual bool SelectPrevious() = 0;
    virtual bool SelectNext() = 0;
    virtual bool ScrollToTop() = 0;
    virtual bool ScrollToBottom() = 0;
    // Scroll by a page less one row and select the row the page brings in.
    virtual bool PageUp() = 0;
    virtual bool PageDown() = 0;
    virtual bool IsItemVisible(int32_t index) = 0;
    virtual bool EnsureVisible(int32_t index) = 0;
    // Selects (and reports) the first item whose text begins with the byte; false when none.
    virtual bool SelectByFirstChar(uint32_t character) = 0;
    // The top row, kept so that the last page is full and never negative.
    virtual bool SetTopIndex(int32_t index) = 0;
    virtual int32_t GetItemCount() = 0;
    virtual int32_t GetRowHeight() = 0;
    virtual int32_t GetVisibleRowCount() = 0;
    virtual int32_t GetTopIndex() = 0;
    // The item at the local point (x is not used); -1 on an empty list or without a row
    // height. With clamp the point is kept inside the window and a point below the last
    // item gives the last item, without it -1.
    virtual int32_t ItemFromPoint(int32_t x, int32_t y, bool clamp) = 0;
    // Whether scroll bars may be made; existing ones stay.
    virtual bool SetScrollbars(bool vertical, bool horizontal) = 0;
    virtual bool GetScrollbars(bool* vertical, bool* horizontal) = 0;
    // Drawn instead of the fill; its height is a lower bound of the row height.
    virtual bool SetBackgroundImage(cITovBuffer* image) = 0;
    // The control manager's font of the id (0: its default font).
    virtual bool SetFontId(uint32_t id) = 0;
    // False while the id is 0.
    virtual bool GetFontId(uint32_t* id) = 0;
    virtual bool SetFont(cIKRFont* font) = 0;
    // Colours by role as device colours of the window; false outside the six roles, and the
    // getter also for a colour never set.
    virtual bool SetDeviceColor(uint32_t index, uint32_t device) = 0;
    virtual bool GetDeviceColor(uint32_t index, uint32_t* device) = 0;
    virtual bool ResetColor(uint32_t index) = 0;
    virtual bool SetHighlightSelection(bool on) = 0;
    virtual bool GetHighlightSelection() = 0;
    // Clamped to 0..1; the bar is drawn only at 1.
    virtual bool SetHighlightAlpha(float alpha) = 0;
    // Drop mode only (false otherwise): fit the window to the items, now and after every
    // change. The height only grows, up to the parent's bottom, with a scroll bar beyond.
    virtual bool FitHeightToItems() = 0;
    virtual bool FitWidthToItems() = 0;
    // False for an index out of range; either output may be null.
    virtual bool GetItem(int32_t index, cIKRString* text, uint32_t* data) = 0;
    // The first item whose text equals the text exactly; false when none.
    virtual bool FindItemByText(int32_t* index, const char* text) = 0;
    // The outline and the sunken bevel exclude each other: setting one clears the other.
    virtual bool SetOutline(bool on) = 0;
    virtual bool GetOutline() = 0;
    virtual bool SetSunken(bool on) = 0;
    virtual bool GetSunken() = 0;
    // Space between the items and the scroll bar (x; y is kept only).
    virtual bool SetScrollbarGutters(int8_t x, int8_t y) = 0;
    virtual bool GetScrollbarGutters(int8_t* x, int8_t* y) = 0;
    // Inner margins of the item area.
    virtual bool SetGutters(int8_t x, int8_t y) = 0;
    virtual bool GetGutters(int8_t* x, int8_t* y) = 0;
    virtual bool SetMinRowHeight(uint8_t height) = 0;
    // The image (and its rectangle; null or empty: the whole image) of the scroll bar.
    virtual bool SetScrollbarImage(cITovBuffer* image, const cKRRect* rect) = 0;
    // An unassigned operation: false.
    virtual bool Reserved() = 0;
    virtual bool SetPostCommands(bool on) = 0;
    virtual bool GetPostCommands() = 0;
    // Colours by role as colour words; 0xdeadbeef unsets. False outside the six roles, and
    // the getter also for a colour never set.
    virtual bool SetColor(uint32_t index, uint32_t rgb) = 0;
    virtual bool GetColor(uint32_t index, uint32_t* rgb) = 0;
    // ResetColor under a second name.
    virtual bool ResetColorWord(uint32_t index) = 0;
    virtual bool SetHighlightColor(uint32_t device) = 0;
    virtual bool GetHighlightColor(uint32_t* device) = 0;
    // The frame's light and dark colours (device colours); the getter is false when either
    // is not set.
    virtual bool SetFrameColors(uint32_t light, uint32_t dark) = 0;
    virtual bool GetFrameColors(uint32_t* light, uint32_t* dark) = 0;
};
