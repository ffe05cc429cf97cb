/*
 * Declares an editable text window with two faces: the window class that does the work, and a
 * nested interface part that forwards to it and shares its reference count. Window events and
 * interface calls work on one text string; the line starts, caret, selection and undo records are
 * positions in it and have to follow its changes. Settings made before Init are stored and take
 * effect there, while later ones lay out or repaint at once where needed. The timers run on
 * another thread and reach the window only through posted messages carrying its serial. Shutdown
 * stops them before it drops the objects their callbacks use.
 */
#pragma once
#include "controls/IKRWinTextEdit.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "framework/threads/BQTimer.h"
#include "framework/threads/KRTimerObject.h"
#include "framework/types/KRRect.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <vector>

class cIKRClipboardService;
class cIKRWinScrollbar2;

// The editable text control: a UTF-8 text in lines (line feeds, or wrapped at the text-area
// width), a caret and a selection as byte offsets, limits in bytes and displayed characters,
// undo and redo, copy, cut and paste through the clipboard service, password masking, a
// blinking caret and auto-scroll while dragging, scroll bars of its own or from outside.
class cKRWinTextEdit : public cKRWin {
public:
    static constexpr uint32_t kCLSID = cIKRWinTextEdit::kCLSID;
    // The flags the class table and the control manager make text edits with.
    static constexpr uint32_t kFactoryFlags = 0x11ff;
    // Lies below kMultiByteCodePages, so IsMultiByte has to test for it separately.
    static constexpr int32_t kEncodingUTF8 = 8;
    static constexpr int32_t kMultiByteCodePages = 100;  // code pages from here are multibyte
    // Counts undo records, not bytes.
    static constexpr uint32_t kDefaultMaxUndo = 16384;
    // One whole blink, shown and hidden; the timer itself runs at half of this.
    static constexpr uint32_t kDefaultCaretPeriod = 1000;
    // SetCaretPeriod pulls any value into this range.
    static constexpr uint32_t kMinCaretPeriod = 250, kMaxCaretPeriod = 10000;
    static constexpr uint32_t kDoubleClickMilliseconds = 500;
    static constexpr uint32_t kAutoScrollMilliseconds = 100;
    static constexpr uint32_t kLineHeightWithoutFont = 16;
    static constexpr int32_t kDefaultGutterX = 5;
    static constexpr uint32_t kEditCursor = 3;  // the window manager's I-beam
    static constexpr uint32_t kDefaultFontID = cIKRWinCtrlMgr::kDefaultFontID;
    // Posted to itself from the timer thread; p1 carries the window's serial.
    static constexpr uint32_t kMessageCaretTimer = 0x631b56cc;
    // Must differ from the caret's kind: StartTimer chooses the poster by it and DoMessage the
    // action.
    static constexpr uint32_t kMessageAutoScroll = 0x631b56cd;
    // Scroll-bar notifications: an own bar's command and an outside bar's message kind.
    static constexpr uint32_t kBarCommand = 0x887113a3;
    // Arrives through DoMessage with the bar's id and value, whereas kBarCommand arrives through
    // OnCommand with the id alone.
    static constexpr uint32_t kOutsideBarMessage = 0x4b42dcc7;
    // The ids match the positions in the bar arrays, where 0 is vertical and 1 horizontal.
    static constexpr uint32_t kVerticalBarId = 0, kHorizontalBarId = 1;
    // Feedback events.
    enum eFeedback : uint32_t { kRejected = 0, kLimited = 1, kCannotMove = 2, kNothingToUndo = 3 };

    // The flags pass through SetFlags, so conflicting ones are settled from the start. The default
    // is no flags at all, not the factory's set.
    explicit cKRWinTextEdit(uint32_t flags = 0);
    // The class factory: a text edit with kFactoryFlags, null when no window manager runs.
    static cIKRUnknown* Create();

    // Lends the pointer without adding a reference. It stays valid only as long as the window,
    // because the part is a member of it.
    cIKRWinTextEdit* GetTextEditInterface() { return &mPart; }

    // cKRWin
    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cKRMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    // These are the window's own flags, such as visible; the text edit's flags are a separate set,
    // changed with SetFlags, AddFlags and RemoveFlags.
    uint32_t SetFlag(uint32_t mask, bool on) override;
    bool Show() override;
    // Points into the live text, so it should not be kept across a change of the text.
    const char* GetCaption() override { return mText.CStr(); }
    bool SetCaption(const char* caption) override;
    bool DrawContent() override;
    bool SetFillColorWord(uint32_t rgb) override;
    bool SetFillDeviceColor(uint32_t color) override;
    bool OnCharacter(uint32_t character) override;
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnFocusGained(cIKRWin* previous) override;
    bool OnFocusLost(cIKRWin* next) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnRightDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseWheel(intptr_t x, intptr_t y, uint32_t modifiers, int32_t delta) override;
    bool OnCommand(uintptr_t command, uintptr_t argument) override;

    // The text edit's own window operations.
    virtual bool ScrollLeft();
    virtual bool ScrollRight();
    // n displayed characters forward or back.
    virtual bool MoveCaret(int32_t count);
    // Plays the sound stored for the event through the audio service (absent: silent).
    virtual void PlaySound(uint32_t event);

    // --- the interface's operations ---
    bool GetTextArea(cKRRect* out);
    // Not referenced for the caller, and may be null before Init or when no font was found.
    cIKRFont* GetFont() { return mFont; }
    bool SetFont(cIKRFont* font);
    bool SetFontId(uint32_t id);
    bool GetFontId(uint32_t* id);
    bool SetColor(uint32_t index, uint32_t colour);
    bool GetColor(uint32_t index, uint32_t* colour);
    bool SetDeviceColor(uint32_t index, uint32_t device);
    bool GetDeviceColor(uint32_t index, uint32_t* device);
    bool ResetColor(uint32_t index);
    bool GetBackgroundImage(cITovBuffer** image, bool* frame);
    bool SetBackgroundImage(cITovBuffer* image, bool frame);
    bool ScrollLineUp();
    bool ScrollLineDown();
    bool ScrollToTop();
    bool ScrollToBottom();
    bool ScrollPageUp();
    bool ScrollPageDown();
    uint32_t GetMaxText() const { return mMaxText; }
    bool SetMaxText(uint32_t bytes);
    uint32_t GetMaxGlyphs() const { return mMaxGlyphs; }
    bool SetMaxGlyphs(uint32_t glyphs);
    uint32_t GetTopLine() const { return mTopLine; }
    // One entry per line, so this is zero until the lines are first built.
    uint32_t GetLineCount() const { return uint32_t(mLineStarts.size()); }
    uint32_t GetLineHeight() const { return mLineHeight; }
    bool SetOutline(bool on, uint32_t device);
    bool GetOutline(bool* on, uint32_t* device);
    int32_t GetGutterX() const { return mGutterX; }
    bool SetGutterX(int32_t x);
    int32_t GetGutterY() const { return mGutterY; }
    bool SetGutterY(int32_t y);
    bool AutoFit();
    bool GetTextBytes(char* buffer, uint32_t* length);
    // A reference to the live string: it shows later edits and ends with the window.
    const cKRString& Text() const { return mText; }
    bool SetTextData(const char* data, uint32_t length, bool notify);
    uint32_t InsertText(const char* data, uint32_t length, uint32_t offset);
    uint32_t DeleteChar(uint32_t offset, bool oneCharacter, cKRString* deleted);
    uint32_t DeleteBytes(uint32_t offset, uint32_t count, cKRString* deleted);
    int32_t Find(const char* pattern, uint32_t position, uint32_t patternLength, bool forward);
    bool OffsetAtPoint(uint32_t* offset, int32_t x, int32_t y);
    bool ColumnAtX(uint32_t line, uint32_t* column, int32_t x);
    bool LineColAtPoint(uint32_t* line, uint32_t* column, int32_t x, int32_t y);
    bool PointAtLineCol(uint32_t line, uint32_t column, int32_t* x, int32_t* y);
    bool LineColFromOffset(uint32_t* line, uint32_t* column, uint32_t offset) const;
    bool OffsetFromLineCol(uint32_t line, uint32_t column, uint32_t* offset) const;
    uint32_t LineLength(uint32_t line) const;
    bool SetCaretOffset(uint32_t offset);
    bool SetCaretLineCol(uint32_t line, uint32_t column);
    uint32_t CaretOffset() const { return mCaretOffset; }
    bool MoveCaretChars(int32_t count);
    bool MoveCaretWords(int32_t count);
    bool SetCaretPeriod(uint32_t milliseconds);
    uint32_t GetCaretPeriod() const { return mCaretPeriod; }
    bool GetSelection(uint32_t* anchor, uint32_t* end);
    bool SetSelection(uint32_t anchor, uint32_t end);
    bool SetFlags(uint32_t flags);
    // Skips SetFlags when every bit is already set, which saves a needless layout. SetFlags may
    // still refuse a bit by its own rules, for example wrapping in a single-line edit, and the
    // result is true all the same.
    bool AddFlags(uint32_t mask) { return (mEditFlags | mask) == mEditFlags || SetFlags(mEditFlags | mask); }
    // Taking away single line while password mode is on has no effect, because SetFlags puts it
    // back.
    bool RemoveFlags(uint32_t mask) { return (mEditFlags & ~mask) == mEditFlags || SetFlags(mEditFlags & ~mask); }
    // True when at least one bit of the mask is set, not only when all are. To test for several
    // together, call it once for each, as UpdateCaretTimer does.
    bool TestFlags(uint32_t mask) const { return (mEditFlags & mask) != 0; }
    uint32_t GetFlags() const { return mEditFlags; }
    bool SetMaxUndo(uint32_t records);
    uint32_t GetMaxUndo() const { return mMaxUndo; }
    // Counts what can be undone; records waiting for redo are not included.
    size_t UndoCount() const { return mUndo.size(); }
    bool Undo();
    bool Redo();
    bool GetScrollImage(bool vertical, cITovBuffer** image, cKRRect* rect);
    bool SetScrollImage(bool vertical, cITovBuffer* image, const cKRRect* rect);
    bool SetOutsideScrollBar(bool vertical, cIKRWinScrollbar2* bar);
    bool IsScrollBarVisible(bool vertical);
    bool SetSound(uint32_t index, uint32_t id);
    // Tells the present phase of the blink, which changes with the timer, not whether the edit may
    // show a caret.
    bool IsCaretShown() const { return mCaretShown; }
    bool IsCaretTimerRunning() { return mCaretTimer.IsRunning(); }

protected:
    // Protected, so outside code cannot delete the window or put one on the stack; it ends through
    // its reference count.
    ~cKRWinTextEdit() override;
    // The text as drawn: the text, or the mask in password mode.
    const cKRString& ShownText();

private:
    class cPart;
    // Defined only in the .cpp file. The constructor and destructor have to stay there too, since
    // the references to posters need the full type to release it.
    class cTimerPoster;
    friend class cPart;

    // The caret and selection as one value, so that an undo record can carry them along with its
    // change of the text.
    struct sCaretState {
        uint32_t line = 0, column = 0, offset = 0, anchor = 0, end = 0;
    };
    // Describes a change to apply to the text. A removal needs only a range, because the bytes are
    // in the text at that time, while an insertion has to carry its bytes. Both halves may be set,
    // as for putting back a selection that was typed over.
    struct sUndoRecord {
        // The two flags say which halves are in use. An offset of 0 cannot say it, being a valid
        // place at the start of the text.
        bool remove = false;
        uint32_t removeOffset = 0, removeLength = 0;
        bool insert = false;
        uint32_t insertOffset = 0;
        cKRString insertText;
        sCaretState caret;
    };

    // --- text model ---
    bool IsMultiByte() const { return mEncoding == kEncodingUTF8 || mEncoding >= kMultiByteCodePages; }
    // Offsets are in bytes, but a UTF-8 character takes one to four of them, so a step of one byte
    // could land inside a character: é takes two. The helpers below give the length of a step or
    // convert between the units.
    uint32_t CharLength(uint32_t offset) const;
    uint32_t PrevCharLength(uint32_t offset) const;
    uint32_t ClusterLength(uint32_t offset) const;
    uint32_t PrevClusterLength(uint32_t offset) const;
    uint32_t CountClusters(const char* data, uint32_t length) const;
    uint32_t ClustersToBytes(const char* data, uint32_t length, uint32_t clusters) const;
    uint32_t CharsToBytes(const char* data, uint32_t length, uint32_t chars) const;
    uint32_t CountChars(const char* data, uint32_t length) const;
    // The input filters over the bytes; true when anything was removed.
    bool FilterInput(cKRString& bytes, uint32_t offset) const;
    char32_t CharAt(const char* data, uint32_t length, uint32_t* used) const;
    char32_t CharBefore(uint32_t offset) const;
    // The bytes of the input that fit the limits, given how much of the text stays.
    uint32_t FitToLimits(const cKRString& input, uint32_t keptLength, const char* keptData, bool startsWithMark) const;
    void RebuildLines(uint32_t fromLine);
    uint32_t LineEnd(uint32_t line) const;
    uint32_t WrapLength(uint32_t start, uint32_t available);
    void UpdateCaretLineCol();
    void CollapseSelection();
    // Pairs with RestoreCaretState, which takes the same five values back.
    sCaretState CaretState() const;
    void RestoreCaretState(const sCaretState& state);
    void PushUndo(sUndoRecord record, bool trim);
    // Both stacks are parameters, so one routine can serve undo and redo with the two exchanged.
    bool ApplyUndo(std::vector<sUndoRecord>& from, std::vector<sUndoRecord>& to);
    // Typing and paste at the caret.
    void TypeText(const char* data, uint32_t length);
    void DeleteSelectionOrChar(bool backward);
    // The focus messages leave both parameters at zero; the receiver still gets the edit's
    // interface as the first one.
    void Notify(uint32_t kind, uintptr_t p2 = 0, uintptr_t p3 = 0);
    // Needed after a change of font, size, side gutter or wrapping, since these decide where lines
    // break. Apart from Init, the callers in SetFont, SetFlags, SetGutterX and SetArea first check
    // that the window is initialized.
    void Layout();
    // Enough by itself when only the vertical space changes, as in SetGutterY and AutoFit.
    void UpdateTextArea();

    // --- view ---
    uint32_t ToShown(uint32_t offset) const;
    // Converts back from the drawn text to the real one. In password mode the two are different
    // strings, so an offset in one must not be used in the other.
    uint32_t FromShown(uint32_t offset) const;
    int32_t HorizontalOffset();
    int32_t WidthOf(uint32_t lineStart, uint32_t bytes);
    int32_t CaretX();
    void FollowCaret();
    // Called after PlaceScrollBars in SetArea and AutoFit, once the new text area is known.
    void UpdateScrollRanges();
    void UpdateScrollBars();
    void PlaceScrollBars();
    int32_t WidestLine();
    bool ShowBar(bool vertical, bool show);
    int32_t BarWidth();
    int32_t BarHeight();
    cIKRWin* BarWindow(bool vertical);
    // Both kinds of bar end here, own ones from OnCommand and outside ones from DoMessage.
    void OnBarValue(bool vertical, int32_t value);
    void SetTopLine(uint32_t line);
    void PullBackBeforeLineFeed();
    void SelectWordAtCaret();
    void AfterCaretMove(uint32_t modifiers, bool keepDesiredX);
    void DrawLine(uint32_t line, int32_t y, const cKRRect& clip, bool focused);
    void DrawCaret(int32_t width, int32_t height);
    bool HasFocus();
    bool HasCapture();

    // --- timers ---
    void UpdateCaretTimer();
    // Runs from DoMessage when the timer's message arrives, not on the timer thread, so it may
    // work on the text and the view directly.
    void AutoScroll();
    void SetCursorById(uint32_t id);
    // The kind decides which poster is used, so it has to belong to the timer passed with it. The
    // period is in milliseconds.
    void StartTimer(cKRTimerObject& timer, uint32_t kind, uint32_t period);

    // --- keys ---
    bool KeyClipboard(uint32_t key, uint32_t modifiers);
    void KeyVertical(int32_t lines, uint32_t modifiers, bool page);
    void ApplyHouseSettings(const sKRWinHouseSettings& settings);

    // The interface as a small object inside the window. It keeps no state but the owner's
    // address, so interface calls and window calls work on the same data and cannot drift apart.
    class cPart final : public cIKRWinTextEdit {
    public:
        explicit cPart(cKRWinTextEdit* owner) : o(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return o->QueryInterface(iid, out); }
        // References taken through the interface count on the window. When the last one is
        // released here, the window goes and this part with it, so nothing may touch the part
        // afterwards.
        uint32_t AddRef() override { return o->AddRef(); }
        uint32_t Release() override { return o->Release(); }
        bool Init() override { return o->Init(); }
        bool Shutdown() override { return o->Shutdown(); }
        // Returns the window without adding a reference.
        cIKRWin* GetWin() override { return o; }
        bool SetArea(int32_t l, int32_t t, int32_t r, int32_t b) override { return o->SetArea(l, t, r, b); }
        bool GetTextArea(cKRRect* out) override { return o->GetTextArea(out); }
        cIKRFont* GetFont() override { return o->GetFont(); }
        bool SetFont(cIKRFont* font) override { return o->SetFont(font); }
        bool SetFontId(uint32_t id) override { return o->SetFontId(id); }
        bool GetFontId(uint32_t* id) override { return o->GetFontId(id); }
        bool SetDeviceColor(uint32_t index, uint32_t device) override { return o->SetDeviceColor(index, device); }
        // The named colour calls are shorthands for fixed entries of mColors: 0 is the text, 6 the
        // caret and 7 the highlight.
        bool SetTextDeviceColor(uint32_t device) override { return o->SetDeviceColor(0, device); }
        bool GetDeviceColor(uint32_t index, uint32_t* device) override { return o->GetDeviceColor(index, device); }
        bool SetColor(uint32_t index, uint32_t colour) override { return o->SetColor(index, colour); }
        bool GetColor(uint32_t index, uint32_t* colour) override { return o->GetColor(index, colour); }
        bool ResetColor(uint32_t index) override { return o->ResetColor(index); }
        bool SetCaretDeviceColor(uint32_t device) override { return o->SetDeviceColor(6, device); }
        bool GetCaretDeviceColor(uint32_t* device) override { return o->GetDeviceColor(6, device); }
        bool SetFillColorWord(uint32_t word) override { return o->SetFillColorWord(word); }
        bool SetFillDeviceColor(uint32_t device) override { return o->SetFillDeviceColor(device); }
        bool GetHighlightDeviceColor(uint32_t* device) override { return o->GetDeviceColor(7, device); }
        bool SetHighlightDeviceColor(uint32_t device) override { return o->SetDeviceColor(7, device); }
        bool GetBackgroundImage(cITovBuffer** image, bool* frame) override {
            return o->GetBackgroundImage(image, frame);
        }
        bool SetBackgroundImage(cITovBuffer* image, bool frame) override { return o->SetBackgroundImage(image, frame); }
        bool ScrollLineUp() override { return o->ScrollLineUp(); }
        bool ScrollLineDown() override { return o->ScrollLineDown(); }
        bool ScrollToTop() override { return o->ScrollToTop(); }
        bool ScrollToBottom() override { return o->ScrollToBottom(); }
        bool ScrollPageUp() override { return o->ScrollPageUp(); }
        bool ScrollPageDown() override { return o->ScrollPageDown(); }
        uint32_t GetMaxText() override { return o->GetMaxText(); }
        bool SetMaxText(uint32_t n) override { return o->SetMaxText(n); }
        uint32_t GetMaxGlyphs() override { return o->GetMaxGlyphs(); }
        bool SetMaxGlyphs(uint32_t n) override { return o->SetMaxGlyphs(n); }
        uint32_t GetTopLine() override { return o->GetTopLine(); }
        uint32_t GetLineCount() override { return o->GetLineCount(); }
        uint32_t GetLineHeight() override { return o->GetLineHeight(); }
        bool SetOutline(bool on, uint32_t device) override { return o->SetOutline(on, device); }
        bool GetOutline(bool* on, uint32_t* device) override { return o->GetOutline(on, device); }
        int32_t GetGutterX() override { return o->GetGutterX(); }
        bool SetGutterX(int32_t x) override { return o->SetGutterX(x); }
        int32_t GetGutterY() override { return o->GetGutterY(); }
        bool SetGutterY(int32_t y) override { return o->SetGutterY(y); }
        bool AutoFit() override { return o->AutoFit(); }
        bool GetTextBytes(char* buffer, uint32_t* length) override { return o->GetTextBytes(buffer, length); }
        bool GetText(cKRString* out) override;
        // Gives the real text even in password mode, not the mask.
        const char* GetTextData() override { return o->mText.CStr(); }
        uint32_t GetTextLength() override { return o->mText.Length(); }
        bool SetText(const cKRString& text, bool notify) override;
        bool SetTextData(const char* data, uint32_t length, bool notify) override;
        uint32_t InsertTextAtLineCol(const char* data, uint32_t length, uint32_t line, uint32_t column) override;
        uint32_t InsertText(const char* data, uint32_t length, uint32_t offset) override;
        uint32_t DeleteChar(uint32_t offset, bool oneCharacter, cKRString* deleted) override;
        uint32_t DeleteLineColRange(uint32_t line1, uint32_t column1, uint32_t line2, uint32_t column2) override;
        uint32_t DeleteAtLineCol(uint32_t line, uint32_t column, uint32_t count, cKRString* deleted) override;
        uint32_t DeleteBytes(uint32_t offset, uint32_t count, cKRString* deleted) override;
        int32_t Find(const char* pattern, uint32_t position, uint32_t length, bool forward) override;
        bool OffsetAtPoint(uint32_t* offset, int32_t x, int32_t y) override { return o->OffsetAtPoint(offset, x, y); }
        bool ColumnAtX(uint32_t line, uint32_t* column, int32_t x) override { return o->ColumnAtX(line, column, x); }
        bool LineColAtPoint(uint32_t* line, uint32_t* column, int32_t x, int32_t y) override;
        bool PointAtLineCol(uint32_t line, uint32_t column, int32_t* x, int32_t* y) override;
        bool LineColFromOffset(uint32_t* line, uint32_t* column, uint32_t offset) override;
        bool OffsetFromLineCol(uint32_t line, uint32_t column, uint32_t* offset) override;
        uint32_t LineLength(uint32_t line) override { return o->LineLength(line); }
        bool SetInsertMode(bool on) override;
        bool IsInsertMode() override { return !o->TestFlags(kKRTextEditOverwrite); }
        bool SetCaretOffset(uint32_t offset) override { return o->SetCaretOffset(offset); }
        bool GetCaretOffset(uint32_t* offset) override;
        bool SetCaretLineCol(uint32_t line, uint32_t column) override { return o->SetCaretLineCol(line, column); }
        bool GetCaretLineCol(uint32_t* line, uint32_t* column) override;
        bool MoveCaretChars(int32_t n) override { return o->MoveCaretChars(n); }
        bool MoveCaretWords(int32_t n) override { return o->MoveCaretWords(n); }
        bool SetCaretPeriod(uint32_t ms) override { return o->SetCaretPeriod(ms); }
        bool GetCaretPeriod(uint32_t* ms) override;
        bool GetSelection(uint32_t* anchor, uint32_t* end) override { return o->GetSelection(anchor, end); }
        bool SetSelection(uint32_t anchor, uint32_t end) override { return o->SetSelection(anchor, end); }
        bool AddFlags(uint32_t mask) override { return o->AddFlags(mask); }
        bool SetFlags(uint32_t flags) override { return o->SetFlags(flags); }
        bool RemoveFlags(uint32_t mask) override { return o->RemoveFlags(mask); }
        bool TestFlags(uint32_t mask) override { return o->TestFlags(mask); }
        uint32_t GetFlags() override { return o->GetFlags(); }
        bool SetMaxUndo(uint32_t n) override { return o->SetMaxUndo(n); }
        uint32_t GetMaxUndo() override { return o->GetMaxUndo(); }
        bool Undo() override { return o->Undo(); }
        bool Redo() override { return o->Redo(); }
        // The vertical and horizontal calls share one method in the owner, told apart by the first
        // argument.
        bool GetVScrollImage(cITovBuffer** image, cKRRect* rect) override {
            return o->GetScrollImage(true, image, rect);
        }
        bool GetHScrollImage(cITovBuffer** image, cKRRect* rect) override {
            return o->GetScrollImage(false, image, rect);
        }
        bool SetVScrollImage(cITovBuffer* image, const cKRRect* rect) override {
            return o->SetScrollImage(true, image, rect);
        }
        bool SetHScrollImage(cITovBuffer* image, const cKRRect* rect) override {
            return o->SetScrollImage(false, image, rect);
        }
        bool SetVScrollBar(cIKRWinScrollbar2* bar) override { return o->SetOutsideScrollBar(true, bar); }
        bool SetHScrollBar(cIKRWinScrollbar2* bar) override { return o->SetOutsideScrollBar(false, bar); }
        bool IsVScrollBarVisible() override { return o->IsScrollBarVisible(true); }
        bool IsHScrollBarVisible() override { return o->IsScrollBarVisible(false); }
        bool SetSound(uint32_t index, uint32_t id) override { return o->SetSound(index, id); }

    private:
        // A plain pointer on purpose: a counted one would have the window hold a reference to
        // itself, and its count would never reach zero.
        cKRWinTextEdit* o;
    };

    struct sScrollImage {
        cKRAutoRef<cITovBuffer> image;
        cKRRect rect;
    };

    // Only stores the address, so it can be set up while the window is still being constructed.
    cPart mPart{this};
    cKRString mText;
    // ShownText returns a reference, so the mask needs a member to live in; a local string would
    // be gone on return.
    cKRString mMaskedText;
    char mPasswordChar = '*';
    // The byte offset at which each line begins: "ab", a line feed and "cd" give 0 and 3. Offsets
    // and line and column positions are converted through it, so it must be rebuilt when the text
    // or the wrapping changes.
    std::vector<uint32_t> mLineStarts;
    // The same place in two forms, line with column and byte offset. Code that changes one has to
    // bring the other along.
    uint32_t mCaretLine = 0, mCaretColumn = 0, mCaretOffset = 0;
    // Both are byte offsets into the text, and equal values mean that nothing is selected.
    uint32_t mSelAnchor = 0, mSelEnd = 0;
    // Changed only through SetFlags, which keeps out combinations such as single line with
    // wrapping.
    uint32_t mEditFlags = 0;
    int32_t mEncoding = kEncodingUTF8;
    cKRString mPendingInput;
    int32_t mGutterX = kDefaultGutterX, mGutterY = 0;
    // The size without the gutters; GetTextArea adds them back as the left and top edges. With
    // gutters 5 and 0, an area of 200 by 100 is reported as 5, 0, 205, 100.
    int32_t mTextAreaWidth = 0, mTextAreaHeight = 0;
    uint32_t mVisibleLines = 0;
    uint32_t mTopLine = 0;
    int32_t mDesiredX = -1;
    uint32_t mFirstVisibleByte = 0;
    int32_t mHScroll = 0;
    cKRAutoRef<cITovBuffer> mBackgroundImage;
    bool mFrameDrawing = true;
    uint32_t mMaxUndo = kDefaultMaxUndo;
    std::vector<sUndoRecord> mUndo, mRedo;
    // Counted by hand: SetFont adds a reference and Shutdown releases it.
    cIKRFont* mFont = nullptr;  // referenced
    // Zero stands for the default font.
    uint32_t mFontId = 0;
    // The entries named in the code are 0 for text, 4 for highlighted text, 6 for the caret, 7 for
    // the highlight and 8 for the outline. The fill is not here; the base window keeps it.
    uint32_t mColors[cIKRWinTextEdit::kColorCount] = {};
    // Starts at 1 and not 0 because AutoFit divides by it, possibly before any layout.
    uint32_t mLineHeight = 1;
    // The largest 32-bit value, so by default no length can exceed it.
    uint32_t mMaxText = 0xFFFFFFFF;
    uint32_t mMaxGlyphs = 0;
    // Made and deleted by the edit. They are held as windows, and OnCommand asks for the scrollbar
    // interface when it needs a value.
    cKRAutoRef<cIKRWin> mOwnBars[2];                // vertical, horizontal
    cKRAutoRef<cIKRWinScrollbar2> mOutsideBars[2];  // vertical, horizontal
    sScrollImage mScrollImages[2];
    cBQTimer mClickWatch{cBQTimer::kMilliseconds};
    bool mClickWatchStarted = false;
    uint32_t mCaretPeriod = kDefaultCaretPeriod;
    // Flipped by each caret tick while the edit has the focus.
    bool mCaretShown = false;
    cKRTimerObject mCaretTimer, mAutoScrollTimer;
    // Each timer uses its poster through a bare address, so these references must be kept until
    // that timer has stopped.
    cKRAutoRef<cTimerPoster> mCaretPoster, mAutoScrollPoster;
    uint32_t mSounds[cIKRWinTextEdit::kSoundCount] = {};
    // Taken over from the service lookup in Init, null if there was none, and released by
    // Shutdown.
    cIKRClipboardService* mClipboard = nullptr;  // referenced
    bool mInLayout = false;
};
