/*
 * Stands in for a text edit with one reference-counted window and an inner part that carries the
 * text edit interface. A caller gets the window from Create and asks it for the text edit
 * interface, which leads to the part; the part sends interface queries and reference counting back
 * to the window. SetText and SetVScrollBar store what they receive in the window's public fields,
 * where a test can read it. The other setters store nothing.
 */
#pragma once
// A stand-in for the text edit control in the main menu's tests: a plain window answering
// the text edit's interface that keeps the text and scroll bar it is given. Made by the text
// edit's class id, so layouts that name "KRWinTextEdit" get one.
#include "controls/IKRWinScrollbar2.h"
#include "controls/IKRWinTextEdit.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRString.h"
#include "windows/KRWin.h"

#include <string>

class FakeTextEdit : public cKRWin {
public:
    // Returns null when no window manager runs. The cast to cIKRWin settles which base of the
    // window the returned pointer is taken from.
    static cIKRUnknown* Create() {
        if (!KRGetWinMgr()) return nullptr;
        return static_cast<cIKRWin*>(new FakeTextEdit);
    }
    // The text edit interface belongs to the part, so its address is handed out for that id; every
    // other id is left to the window.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRWinTextEdit::kIID) return cKRWin::QueryInterface(iid, out);
        *out = static_cast<cIKRWinTextEdit*>(&mPart);
        // The reference is counted on the window, which contains the part and so keeps it alive
        // for the holder of the interface.
        AddRef();
        return true;
    }

    std::string text;
    // Not referenced: it is the bar last given to SetVScrollBar, and whoever gave it must keep it
    // alive while it is used here.
    cIKRWinScrollbar2* scrollbar = nullptr;

private:
    // As a separate object the part has its own Init and Shutdown, apart from those of the window.
    // Calling them through the text edit interface succeeds without initialising or shutting down
    // the window.
    class cPart final : public cIKRWinTextEdit {
    public:
        explicit cPart(FakeTextEdit* owner) : mOwner(owner) {}
        // Queries and counts go to the owner, so both interfaces behave as one object: either can
        // be reached from the other, and a reference taken through one may be released through the
        // other.
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool Init() override { return true; }
        bool Shutdown() override { return true; }
        // The window is returned without a new reference, so the caller must not release it unless
        // it adds one.
        cIKRWin* GetWin() override { return mOwner; }
        // From here on, a body of return {} answers false, zero or null according to its type.
        // Such a method ignores its arguments and leaves its output parameters as they were, so a
        // caller must set them beforehand or not read them.
        bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override { return {}; }
        bool GetTextArea(cKRRect* out) override { return {}; }
        cIKRFont* GetFont() override { return {}; }
        bool SetFont(cIKRFont* font) override { return {}; }
        bool SetFontId(uint32_t id) override { return {}; }
        bool GetFontId(uint32_t* id) override { return {}; }
        bool SetDeviceColor(uint32_t index, uint32_t device) override { return {}; }
        bool SetTextDeviceColor(uint32_t device) override { return {}; }
        bool GetDeviceColor(uint32_t index, uint32_t* device) override { return {}; }
        bool SetColor(uint32_t index, uint32_t colour) override { return {}; }
        bool GetColor(uint32_t index, uint32_t* colour) override { return {}; }
        bool ResetColor(uint32_t index) override { return {}; }
        bool SetCaretDeviceColor(uint32_t device) override { return {}; }
        bool GetCaretDeviceColor(uint32_t* device) override { return {}; }
        bool SetFillColorWord(uint32_t word) override { return {}; }
        bool SetFillDeviceColor(uint32_t device) override { return {}; }
        bool GetHighlightDeviceColor(uint32_t* device) override { return {}; }
        bool SetHighlightDeviceColor(uint32_t device) override { return {}; }
        bool GetBackgroundImage(cITovBuffer** image, bool* frame) override { return {}; }
        bool SetBackgroundImage(cITovBuffer* image, bool frame) override { return {}; }
        bool ScrollLineUp() override { return {}; }
        bool ScrollLineDown() override { return {}; }
        bool ScrollToTop() override { return {}; }
        bool ScrollToBottom() override { return {}; }
        bool ScrollPageUp() override { return {}; }
        bool ScrollPageDown() override { return {}; }
        uint32_t GetMaxText() override { return {}; }
        bool SetMaxText(uint32_t bytes) override { return {}; }
        uint32_t GetMaxGlyphs() override { return {}; }
        bool SetMaxGlyphs(uint32_t glyphs) override { return {}; }
        uint32_t GetTopLine() override { return {}; }
        uint32_t GetLineCount() override { return {}; }
        uint32_t GetLineHeight() override { return {}; }
        bool SetOutline(bool on, uint32_t device) override { return {}; }
        bool GetOutline(bool* on, uint32_t* device) override { return {}; }
        int32_t GetGutterX() override { return {}; }
        bool SetGutterX(int32_t x) override { return {}; }
        int32_t GetGutterY() override { return {}; }
        bool SetGutterY(int32_t y) override { return {}; }
        bool AutoFit() override { return {}; }
        // This and GetText report failure even after a successful SetText; the stored text can be
        // read through GetTextData or the window's field.
        bool GetTextBytes(char* buffer, uint32_t* length) override { return {}; }
        bool GetText(cKRString* out) override { return {}; }
        // The pointer is into the window's own string, so it holds until the next SetText or the
        // end of the window. It is never null: before the first SetText it points to an empty
        // string.
        const char* GetTextData() override { return mOwner->text.c_str(); }
        // Stays 0 whatever the text is, so the end of the text has to be found by its terminating
        // zero.
        uint32_t GetTextLength() override { return {}; }
        // Copies the text up to its first zero byte and replaces what was there. The notify flag
        // has no effect: no message is sent for the change.
        bool SetText(const cKRString& text, bool notify) override {
            mOwner->text = text.CStr();
            return true;
        }
        // Unlike SetText, this stores nothing and returns false, as do the insert and delete
        // methods after it, which report 0.
        bool SetTextData(const char* data, uint32_t length, bool notify) override { return {}; }
        uint32_t InsertTextAtLineCol(const char* data, uint32_t length, uint32_t line, uint32_t column) override { return {}; }
        uint32_t InsertText(const char* data, uint32_t length, uint32_t offset) override { return {}; }
        uint32_t DeleteChar(uint32_t offset, bool oneCharacter, cKRString* deleted) override { return {}; }
        uint32_t DeleteLineColRange(uint32_t line1, uint32_t column1, uint32_t line2, uint32_t column2) override { return {}; }
        uint32_t DeleteAtLineCol(uint32_t line, uint32_t column, uint32_t count, cKRString* deleted) override { return {}; }
        uint32_t DeleteBytes(uint32_t offset, uint32_t count, cKRString* deleted) override { return {}; }
        int32_t Find(const char* pattern, uint32_t position, uint32_t patternLength, bool forward) override { return {}; }
        bool OffsetAtPoint(uint32_t* offset, int32_t x, int32_t y) override { return {}; }
        bool ColumnAtX(uint32_t line, uint32_t* column, int32_t x) override { return {}; }
        bool LineColAtPoint(uint32_t* line, uint32_t* column, int32_t x, int32_t y) override { return {}; }
        bool PointAtLineCol(uint32_t line, uint32_t column, int32_t* x, int32_t* y) override { return {}; }
        bool LineColFromOffset(uint32_t* line, uint32_t* column, uint32_t offset) override { return {}; }
        bool OffsetFromLineCol(uint32_t line, uint32_t column, uint32_t* offset) override { return {}; }
        uint32_t LineLength(uint32_t line) override { return {}; }
        bool SetInsertMode(bool on) override { return {}; }
        bool IsInsertMode() override { return {}; }
        bool SetCaretOffset(uint32_t offset) override { return {}; }
        bool GetCaretOffset(uint32_t* offset) override { return {}; }
        bool SetCaretLineCol(uint32_t line, uint32_t column) override { return {}; }
        bool GetCaretLineCol(uint32_t* line, uint32_t* column) override { return {}; }
        bool MoveCaretChars(int32_t count) override { return {}; }
        bool MoveCaretWords(int32_t count) override { return {}; }
        bool SetCaretPeriod(uint32_t milliseconds) override { return {}; }
        bool GetCaretPeriod(uint32_t* milliseconds) override { return {}; }
        bool GetSelection(uint32_t* anchor, uint32_t* end) override { return {}; }
        bool SetSelection(uint32_t anchor, uint32_t end) override { return {}; }
        bool AddFlags(uint32_t mask) override { return {}; }
        bool SetFlags(uint32_t flags) override { return {}; }
        bool RemoveFlags(uint32_t mask) override { return {}; }
        bool TestFlags(uint32_t mask) override { return {}; }
        // Flags are not kept: this gives 0 even after SetFlags or AddFlags.
        uint32_t GetFlags() override { return {}; }
        bool SetMaxUndo(uint32_t records) override { return {}; }
        uint32_t GetMaxUndo() override { return {}; }
        bool Undo() override { return {}; }
        bool Redo() override { return {}; }
        bool GetVScrollImage(cITovBuffer** image, cKRRect* rect) override { return {}; }
        bool GetHScrollImage(cITovBuffer** image, cKRRect* rect) override { return {}; }
        bool SetVScrollImage(cITovBuffer* image, const cKRRect* rect) override { return {}; }
        bool SetHScrollImage(cITovBuffer* image, const cKRRect* rect) override { return {}; }
        // Keeps the bare pointer without adding a reference. A null bar is accepted too and clears
        // the field.
        bool SetVScrollBar(cIKRWinScrollbar2* bar) override {
            mOwner->scrollbar = bar;
            return true;
        }
        bool SetHScrollBar(cIKRWinScrollbar2* bar) override { return {}; }
        // Answers false even when a bar has been set, so the field is the one sign that the bar
        // arrived.
        bool IsVScrollBarVisible() override { return {}; }
        bool IsHScrollBarVisible() override { return {}; }
        bool SetSound(uint32_t index, uint32_t id) override { return {}; }

    private:
        // A plain pointer is enough because the part lives inside its owner. A counted reference
        // would keep the window's count from ever reaching zero.
        FakeTextEdit* mOwner;
    };
    // Passing this during construction is fine here, since the part's constructor just stores the
    // pointer and calls nothing on the window.
    cPart mPart{this};
};
