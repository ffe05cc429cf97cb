#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRFont;
class cIKRString;
class cIKRWin;

// Outline modes of a line input.
enum : int32_t {
    kKRLineInputOutlineNone = 0,
    kKRLineInputOutlineFlat = 1,     // one pixel in outline colour 0
    kKRLineInputOutline3D = 2,       // a bevel in colours 0 (light) and 1 (dark)
    kKRLineInputOutline3DEx = 3,     // that bevel and a second one inside in colours 2 and 3
};

// The single-line text field: one UTF-8 text with a caret and a selection as byte offsets,
// scrolled horizontally so that the caret stays in view, a limit in bytes, and the editing
// keys. Every text change and Enter are reported to the notify target as Command messages
// {p1 the message id, p2 the window id, p3 0}, sent at once. Text colours are device
// colours (0 normal, 1 disabled, 2 selected; 0xdeadbeef unsets); outline colours are
// stored opaque. Setters answer true unless stated.
class cIKRWinLineInput : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x21335c59;
    static constexpr uint32_t kCLSID = 0x21335c5a;
    static constexpr uint32_t kMessageTextChanged = 0xa871112f;
    static constexpr uint32_t kMessageReturn = 0xa8711130;
    static constexpr uint32_t kUnsetColor = 0xdeadbeef;
    static constexpr int32_t kNoLimit = -1;

    virtual cIKRWin* GetWindow() = 0;
    virtual bool SetFont(cIKRFont* font) = 0;
    // False for an index above 2.
    virtual bool SetColor(uint32_t index, uint32_t device) = 0;
    virtual bool SetTextColor(uint32_t device) = 0;
    // False for an index above 2 or a colour never set.
    virtual bool GetColor(uint32_t index, uint32_t* device) = 0;
    virtual bool ClearColor(uint32_t index) = 0;
    virtual bool SetFilled(bool on) = 0;
    virtual bool IsFilled() = 0;
    virtual bool SetOutlineMode(int32_t mode) = 0;
    virtual bool GetOutlineMode(int32_t* mode) = 0;
    // False for an index above 3.
    virtual bool SetOutlineColor(uint32_t index, uint32_t colour) = 0;
    virtual bool SetFlatOutlineColor(uint32_t colour) = 0;
    virtual bool GetOutlineColor(uint32_t index, uint32_t* colour) = 0;
    // The flat outline on, or no outline.
    virtual bool SetOutline(bool on) = 0;
    virtual bool SetHiliteColor(uint32_t device) = 0;
    virtual bool GetHiliteColor(uint32_t* device) = 0;
    // Clamped to 0..1; the selection background is drawn only at 1.
    virtual bool SetHiliteAlpha(float alpha) = 0;
    virtual bool GetHiliteAlpha(float* alpha) = 0;
    // Answers the length in bytes.
    virtual uint32_t GetText(cIKRString* out) = 0;
    // Replaces the text (cut to the limit, never inside a character), reports the change
    // unless a change report is running, and puts caret, selection and scroll at 0. Null
    // empties the text.
    virtual bool SetText(const char* text) = 0;
    virtual bool SetTextString(const cIKRString& text) = 0;
    virtual bool SetTextForward(const cIKRString& text) = 0;
    // Clamped to the text; collapses the selection there.
    virtual bool SetCaret(int32_t position) = 0;
    virtual bool GetCaret(int32_t* position) = 0;
    virtual bool IsEditable() = 0;
    virtual bool SetEditable(bool on) = 0;
    // Bytes; kNoLimit for none.
    virtual bool SetCharLimit(int32_t limit) = 0;
    virtual bool GetCharLimit(int32_t* limit) = 0;
    // Anchor at start, caret and moving end at start + count, both kept in the text.
    virtual bool SetSelection(int32_t start, int32_t count) = 0;
    virtual bool GetSelection(int32_t* start, int32_t* count) = 0;
    virtual bool SetGutters(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) = 0;
    virtual bool GetGutters(uint8_t* left, uint8_t* top, uint8_t* right, uint8_t* bottom) = 0;
    // The smallest size that shows a line inside the gutters and the outline; no maximum.
    virtual bool GetPreferredSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) = 0;
    // Sounds: 0 a refused character, 1 the limit reached, 2 unused. False for an index above 2.
    virtual bool SetSound(uint32_t index, uint32_t id) = 0;
    // Nothing to play without an audio service: false.
    virtual bool PlaySound(uint32_t index) = 0;
};
