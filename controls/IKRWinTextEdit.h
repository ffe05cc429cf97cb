#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRFont;
class cIKRWin;
class cIKRWinScrollbar2;
class cITovBuffer;
class cKRString;
struct cKRRect;

// Edit flags of a text edit.
enum : uint32_t {
    kKRTextEditEditable = 0x1,
    kKRTextEditWrapped = 0x2,             // lines wrap at the text-area width
    kKRTextEditHScrollBar = 0x4,          // a horizontal bar when a line is wider than the area
    kKRTextEditVScrollBar = 0x8,          // a vertical bar when the lines exceed the area
    kKRTextEditOutline = 0x10,            // a frame in the outline colour while focused
    kKRTextEditOpaque = 0x20,             // the background is filled or drawn
    kKRTextEditCaretVisible = 0x40,       // the caret is shown and blinks
    kKRTextEditAllowInsert = 0x80,        // the Insert key toggles overwrite
    kKRTextEditAllowUndo = 0x100,         // edits are recorded for undo and redo
    kKRTextEditSingleLine = 0x200,        // one line; control characters are dropped from input
    kKRTextEditNotifyOnReturn = 0x400,    // Enter notifies the notify target
    kKRTextEditNotifyOnChange = 0x800,    // text changes notify
    kKRTextEditEnableClipboard = 0x1000,  // copy, cut and paste
    kKRTextEditPasswordMode = 0x2000,     // shown masked; nothing is copied or cut
    kKRTextEditOverwrite = 0x4000,        // typing replaces the character at the caret
    kKRTextEditNotifyOnLostFocus = 0x8000,
    kKRTextEditShowUnfocusedSelection = 0x10000,  // the selection is drawn without the focus
    kKRTextEditNotifyOnGainedFocus = 0x20000,
};

// The editable text control: a UTF-8 text broken into lines (at line feeds, or wrapped at
// the text-area width), a caret and a selection as byte offsets, limits in bytes and in
// displayed characters, undo and redo, the framework clipboard and a password mode.
//
// Offsets and columns are byte offsets (a column counts from its line's start). Colours are
// 0xAARRGGBB words (index 0 normal text, 1 normal background, 2 disabled text, 3 disabled
// background, 4 highlighted text, 5 highlighted background, 6 caret, 7 selection, 8
// outline); device colours are pixel values of the window's target. Setters answer true
// unless stated. Notifications reach the notify target by SendMessage with p1 = this
// interface.
class cIKRWinTextEdit : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x231a1c57;
    static constexpr uint32_t kCLSID = 0x231a1c58;
    static constexpr uint32_t kColorCount = 9;
    static constexpr uint32_t kSoundCount = 4;

    // Notification kinds.
    static constexpr uint32_t kMessageKey = 0x9b1552d5;         // p2 the key: 13, 38 or 40
    static constexpr uint32_t kMessageLeftClick = 0x9b1552d6;   // read-only click at (p2, p3)
    static constexpr uint32_t kMessageRightClick = 0x9b1552d7;  // read-only right click at (p2, p3)
    static constexpr uint32_t kMessageChanged = 0x9b1552d8;
    static constexpr uint32_t kMessageFocusLost = 0x9b1552d9;
    static constexpr uint32_t kMessageFocusGained = 0x9b1552da;

    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual cIKRWin* GetWin() = 0;
    virtual bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // (gutter x, gutter y) to the gutters plus the text area's size.
    virtual bool GetTextArea(cKRRect* out) = 0;
    // No reference is added.
    virtual cIKRFont* GetFont() = 0;
    virtual bool SetFont(cIKRFont* font) = 0;
    // The control manager's font of that id (0: the default font), taken at Init.
    virtual bool SetFontId(uint32_t id) = 0;
    virtual bool GetFontId(uint32_t* id) = 0;
    virtual bool SetDeviceColor(uint32_t index, uint32_t device) = 0;
    virtual bool SetTextDeviceColor(uint32_t device) = 0;
    virtual bool GetDeviceColor(uint32_t index, uint32_t* device) = 0;
    // False for an index above 8.
    virtual bool SetColor(uint32_t index, uint32_t colour) = 0;
    virtual bool GetColor(uint32_t index, uint32_t* colour) = 0;
    virtual bool ResetColor(uint32_t index) = 0;
    virtual bool SetCaretDeviceColor(uint32_t device) = 0;
    virtual bool GetCaretDeviceColor(uint32_t* device) = 0;
    virtual bool SetFillColorWord(uint32_t word) = 0;
    virtual bool SetFillDeviceColor(uint32_t device) = 0;
    virtual bool GetHighlightDeviceColor(uint32_t* device) = 0;
    virtual bool SetHighlightDeviceColor(uint32_t device) = 0;
    // The image is held with a reference; the getter adds none. frame: drawn as a nine-part
    // frame instead of stretched.
    virtual bool GetBackgroundImage(cITovBuffer** image, bool* frame) = 0;
    virtual bool SetBackgroundImage(cITovBuffer* image, bool frame) = 0;
    // False when the view is already at that limit.
    virtual bool ScrollLineUp() = 0;
    virtual bool ScrollLineDown() = 0;
    virtual bool ScrollToTop() = 0;
    virtual bool ScrollToBottom() = 0;
    virtual bool ScrollPageUp() = 0;
    virtual bool ScrollPageDown() = 0;
    virtual uint32_t GetMaxText() = 0;
    virtual bool SetMaxText(uint32_t bytes) = 0;
    virtual uint32_t GetMaxGlyphs() = 0;
    // 0: no limit in displayed characters.
    virtual bool SetMaxGlyphs(uint32_t glyphs) = 0;
    virtual uint32_t GetTopLine() = 0;
    virtual uint32_t GetLineCount() = 0;
    virtual uint32_t GetLineHeight() = 0;
    virtual bool SetOutline(bool on, uint32_t device) = 0;
    virtual bool GetOutline(bool* on, uint32_t* device) = 0;
    virtual int32_t GetGutterX() = 0;
    virtual bool SetGutterX(int32_t x) = 0;
    virtual int32_t GetGutterY() = 0;
    virtual bool SetGutterY(int32_t y) = 0;
    // Height to a whole number of lines (at least one) plus the gutters.
    virtual bool AutoFit() = 0;
    // Copies up to *length bytes (no terminator); *length becomes the count copied.
    virtual bool GetTextBytes(char* buffer, uint32_t* length) = 0;
    virtual bool GetText(cKRString* out) = 0;
    virtual const char* GetTextData() = 0;
    virtual uint32_t GetTextLength() = 0;
    virtual bool SetText(const cKRString& text, bool notify) = 0;
    // Null data is the empty text; length 0 takes the data's zero-terminated length. The
    // text passes the input filters and the limits; undo and redo are cleared.
    virtual bool SetTextData(const char* data, uint32_t length, bool notify) = 0;
    // The insertions answer the bytes inserted after the filters and limits; they neither
    // record undo nor notify.
    virtual uint32_t InsertTextAtLineCol(const char* data, uint32_t length, uint32_t line, uint32_t column) = 0;
    virtual uint32_t InsertText(const char* data, uint32_t length, uint32_t offset) = 0;
    // One character (oneCharacter) or one displayed character at the offset; deleted, when
    // given, receives the bytes. Answers the bytes deleted.
    virtual uint32_t DeleteChar(uint32_t offset, bool oneCharacter, cKRString* deleted) = 0;
    virtual uint32_t DeleteLineColRange(uint32_t line1, uint32_t column1, uint32_t line2, uint32_t column2) = 0;
    virtual uint32_t DeleteAtLineCol(uint32_t line, uint32_t column, uint32_t count, cKRString* deleted) = 0;
    virtual uint32_t DeleteBytes(uint32_t offset, uint32_t count, cKRString* deleted) = 0;
    // Forward: the first match at or after position; backward: the last match starting at or
    // before it. -1 when none.
    virtual int32_t Find(const char* pattern, uint32_t position, uint32_t patternLength, bool forward) = 0;
    // Points are in window coordinates.
    virtual bool OffsetAtPoint(uint32_t* offset, int32_t x, int32_t y) = 0;
    virtual bool ColumnAtX(uint32_t line, uint32_t* column, int32_t x) = 0;
    virtual bool LineColAtPoint(uint32_t* line, uint32_t* column, int32_t x, int32_t y) = 0;
    virtual bool PointAtLineCol(uint32_t line, uint32_t column, int32_t* x, int32_t* y) = 0;
    virtual bool LineColFromOffset(uint32_t* line, uint32_t* column, uint32_t offset) = 0;
    // False when the position lies beyond the text and was clamped to its end.
    virtual bool OffsetFromLineCol(uint32_t line, uint32_t column, uint32_t* offset) = 0;
    // Bytes of the line, its line feed included; 0 for a line that does not exist.
    virtual uint32_t LineLength(uint32_t line) = 0;
    virtual bool SetInsertMode(bool on) = 0;
    virtual bool IsInsertMode() = 0;
    // 0xFFFFFFFF: the end of the text.
    virtual bool SetCaretOffset(uint32_t offset) = 0;
    virtual bool GetCaretOffset(uint32_t* offset) = 0;
    virtual bool SetCaretLineCol(uint32_t line, uint32_t column) = 0;
    virtual bool GetCaretLineCol(uint32_t* line, uint32_t* column) = 0;
    virtual bool MoveCaretChars(int32_t count) = 0;
    virtual bool MoveCaretWords(int32_t count) = 0;
    // Clamped to 250..10000 ms.
    virtual bool SetCaretPeriod(uint32_t milliseconds) = 0;
    virtual bool GetCaretPeriod(uint32_t* milliseconds) = 0;
    // The selection is the bytes between anchor and end in either order; the caret is at end.
    virtual bool GetSelection(uint32_t* anchor, uint32_t* end) = 0;
    virtual bool SetSelection(uint32_t anchor, uint32_t end) = 0;
    virtual bool AddFlags(uint32_t mask) = 0;
    // Normalised: password mode implies single-line; single-line or wrapped clears hscrollbar.
    virtual bool SetFlags(uint32_t flags) = 0;
    virtual bool RemoveFlags(uint32_t mask) = 0;
    virtual bool TestFlags(uint32_t mask) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual bool SetMaxUndo(uint32_t records) = 0;
    virtual uint32_t GetMaxUndo() = 0;
    // False without "allowundo" or with nothing to undo or redo.
    virtual bool Undo() = 0;
    virtual bool Redo() = 0;
    // Images are held with a reference; getters add none. An empty rectangle means the
    // image's own.
    virtual bool GetVScrollImage(cITovBuffer** image, cKRRect* rect) = 0;
    virtual bool GetHScrollImage(cITovBuffer** image, cKRRect* rect) = 0;
    virtual bool SetVScrollImage(cITovBuffer* image, const cKRRect* rect) = 0;
    virtual bool SetHScrollImage(cITovBuffer* image, const cKRRect* rect) = 0;
    // An outside bar shown instead of the edit's own; null drops it. False when it cannot
    // be added as a child.
    virtual bool SetVScrollBar(cIKRWinScrollbar2* bar) = 0;
    virtual bool SetHScrollBar(cIKRWinScrollbar2* bar) = 0;
    virtual bool IsVScrollBarVisible() = 0;
    virtual bool IsHScrollBarVisible() = 0;
    // Sound ids of the feedback events 0..3; false above 3.
    virtual bool SetSound(uint32_t index, uint32_t id) = 0;
};
