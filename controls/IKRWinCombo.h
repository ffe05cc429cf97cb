#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRFont;
class cIKRString;
class cIKRWin;
class cIKRWinTextEdit;
class cITovBuffer;

// Colour roles of a combo box (0xAARRGGBB words; 0xdeadbeef is "not set").
enum : uint32_t {
    kKRComboColorText = 0,
    kKRComboColorDisabledText = 1,
    kKRComboColorHighlightedText = 2,
    kKRComboColorHighlight = 3,  // the selection background; its top byte is the highlight alpha
    kKRComboColorOutline = 4,
    kKRComboColorDropButton = 5,
    kKRComboColorCount = 6,
};

// The combo box: a one-line text field (a child text edit) showing the selected entry of an
// ordered list of items (a text and a data word each), and a drop arrow at its right edge.
// The arrow, a press on a field that is not editable, or Alt+Down open a list box below the
// combo and run it modally; the chosen entry becomes the selection. A taken selection is sent
// to the notify target as a Command {p1 kMessageSelectionChanged, p2 the combo's id, p3 0}.
// Indices count from 0; index operations answer false outside 0..count-1. Setters answer
// true unless stated.
class cIKRWinCombo : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x412ce496;
    static constexpr uint32_t kCLSID = 0x59b;
    static constexpr uint32_t kMessageSelectionChanged = 0xe8711255;
    // Child ids of the text field and of the open list.
    static constexpr uint32_t kEditID = 0x53430d98;
    static constexpr uint32_t kListID = 0x53430d99;
    // InsertItem's index that appends.
    static constexpr int32_t kAtEnd = -2;
    // Style: the open list may grow wider than the combo to fit the widest item.
    static constexpr uint32_t kStyleFitList = 0x1;

    virtual cIKRWin* GetWindow() = 0;
    // The text field (a reference added), made first when it does not exist yet.
    virtual bool GetEditWindow(cIKRWinTextEdit** out) = 0;
    virtual bool AddStyle(uint32_t bits) = 0;
    virtual bool SetStyle(uint32_t style) = 0;
    virtual bool RemoveStyle(uint32_t bits) = 0;
    virtual bool HasStyle(uint32_t mask) = 0;
    virtual uint32_t GetStyle() = 0;
    virtual bool SetFont(cIKRFont* font) = 0;
    // False while the id is 0.
    virtual bool GetFontId(uint32_t* id) = 0;
    // The control manager's font of the id (0: its default font), now when the combo has
    // started or holds a font already.
    virtual bool SetFontId(uint32_t id) = 0;
    // False for an index outside the six roles.
    virtual bool SetColor(uint32_t index, uint32_t argb) = 0;
    // False when not set.
    virtual bool GetColor(uint32_t index, uint32_t* argb) = 0;
    virtual bool ResetColor(uint32_t index) = 0;
    virtual bool IsEditable() = 0;
    virtual bool SetEditable(bool on) = 0;
    virtual bool RemoveItem(int32_t index) = 0;
    virtual bool RemoveItemByText(const char* text) = 0;
    // count is clamped to the items from first on (-1: all of them).
    virtual bool RemoveItems(int32_t first, int32_t count) = 0;
    // Also clears the selection.
    virtual bool RemoveAllItems() = 0;
    // 0 prepends; kAtEnd or an index at or past the count appends; 1..count-1 inserts
    // before that item; any other index is refused.
    virtual bool InsertItem(const char* text, int32_t index, uint32_t data) = 0;
    // Shows the item's text without its leading and trailing blanks and tabs; with notify the
    // selection is reported.
    virtual bool SetSelection(int32_t index, bool notify) = 0;
    // The index and its text (the text is left alone when there is no such item).
    virtual bool GetSelection(int32_t* index, cIKRString* text) = 0;
    virtual int32_t GetSelectionIndex() = 0;
    // Either output may be null.
    virtual bool GetItem(int32_t index, cIKRString* text, uint32_t* data) = 0;
    virtual bool GetItemText(int32_t index, cIKRString* text) = 0;
    // The first item whose text equals the text exactly.
    virtual bool FindItemByText(int32_t* index, const char* text) = 0;
    virtual bool FindItemByData(int32_t* index, uint32_t data) = 0;
    virtual bool GetItemCount(int32_t* count) = 0;
    // A strip of four frames (disabled, normal, pressed, unused) in the rectangle of the
    // image, or the whole image when rect is null; no image draws a bevelled button.
    virtual bool SetDropArrowImage(cITovBuffer* image, const cKRRect* rect) = 0;
    // False without an image; the image gets a reference.
    virtual bool GetDropArrowImage(cITovBuffer** image, cKRRect* rect) = 0;
    virtual bool SetDropColor(uint32_t device) = 0;
    virtual bool GetDropColor(uint32_t* device) = 0;
    virtual bool SetButtonGutter(int8_t gutter) = 0;
    virtual bool GetButtonGutter(int8_t* gutter) = 0;
    // Handed to the text field and to the open list.
    virtual bool SetGutters(int8_t x, int8_t y) = 0;
    virtual bool GetGutters(int8_t* x, int8_t* y) = 0;
    // The smallest size as (0, 0, width, height): the arrow, and beside it the text field
    // with the button gutter; the maximum is unlimited. Either output may be null.
    virtual bool GetMinMaxSize(cKRRect* minimum, cKRRect* maximum) = 0;
    virtual bool SetDeviceColor(uint32_t index, uint32_t device) = 0;
    virtual bool GetDeviceColor(uint32_t index, uint32_t* device) = 0;
    // No check for "not set".
    virtual uint32_t GetDeviceColorValue(uint32_t index) = 0;
    virtual bool SetHighlightColor(uint32_t device) = 0;
    virtual bool GetHighlightColor(uint32_t* device) = 0;
    virtual bool SetHighlightAlpha(float alpha) = 0;
    virtual bool GetHighlightAlpha(float* alpha) = 0;
    virtual bool SetOutlineColor(uint32_t device) = 0;
    virtual bool GetOutlineColor(uint32_t* device) = 0;
};
