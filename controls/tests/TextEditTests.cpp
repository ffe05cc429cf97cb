// The text edit: its text model, editing, limits, undo, clipboard, keys and mouse, on the
// headless window system with DejaVu Sans.
#include "controls/IKRWinScrollbar2.h"
#include "controls/KRWinTextEdit.h"
#include "controls/tests/NotifyingControlFixture.h"
#include "framework/clipboard/KRClipboard.h"
#include "platform/Clipboard.h"

#include <string>
#include <vector>

namespace {

// Drives the text edit the way a window would and checks what comes back. Make puts an edit on the
// root, fills it and gives it focus; keys, characters, mouse and timer events then reach it as
// messages, while some tests call its methods directly. Results are read from three places: the
// edit's own state, the feedback numbers RecordingEdit collects, and the notifications in the
// fixture's `received`. That list and the desktop clipboard outlive a single edit, so counts add
// up across the edits of one test. Offsets and columns are bytes of UTF-8, not characters.
constexpr uint32_t kAllEditing = kKRTextEditEditable | kKRTextEditAllowUndo | kKRTextEditEnableClipboard |
                                 kKRTextEditCaretVisible | kKRTextEditOpaque;
constexpr uint32_t kShift = kKRWinModShift, kControl = kKRWinModControl;

// The desktop clipboard as the tests see it.
class FakeDesktopClipboard final : public platform::ClipboardBackend {
public:
    // Fails and leaves the output untouched until something has been written.
    bool ReadText(std::string* utf8) override {
        if (!has) return false;
        *utf8 = text;
        return true;
    }
    // An empty text also sets `has`, so a later read succeeds with an empty string instead of
    // reporting nothing there.
    bool WriteText(const std::string& utf8) override {
        text = utf8;
        has = true;
        return true;
    }
    std::string text;
    bool has = false;
};

// A text edit that writes down its feedback events.
class RecordingEdit : public cKRWinTextEdit {
public:
    explicit RecordingEdit(uint32_t flags = 0) : cKRWinTextEdit(flags) {}
    // Replaces the base behaviour, so feedback is just noted in order. The tests below expect 0
    // for filtered input, 1 for a limit reached or nothing to delete, 2 for a caret that cannot
    // move and 3 for an empty undo list.
    void PlaySound(uint32_t event) override { sounds.push_back(event); }
    std::vector<uint32_t> sounds;
};

class TextEdit : public ControlFixture {
protected:
    // The base runs first because the framework used here belongs to it. The desktop backend is
    // installed before the clipboard service is initialised.
    void SetUp() override {
        ControlFixture::SetUp();
        platform::SetClipboardBackend(&desktop);
        clipboard = new cKRClipboard;
        ASSERT_TRUE(mFrameWork->AddSystemService(clipboard));
        ASSERT_TRUE(clipboard->Init());
    }
    // Undoes SetUp in reverse: the service stops while its backend is still installed, then the
    // backend is detached, because `desktop` dies with the fixture and a pointer to it must not
    // stay registered.
    void TearDown() override {
        clipboard->Shutdown();
        platform::SetClipboardBackend(nullptr);
        ControlFixture::TearDown();
    }

    // An initialized edit on the root, its notifications going to the receiver.
    RecordingEdit* Make(uint32_t flags, const char* text = "", cKRRect area = {10, 10, 310, 110}) {
        // The length 0 passed with the text means "up to the terminating null". Focus moves to the
        // newest edit, which the caret timer and caret tests depend on.
        auto* edit = AddControl(new RecordingEdit(flags), area);
        edit->SetTextData(text, 0, false);
        manager->SetFocus(edit);
        return edit;
    }
    static std::string Text(cKRWinTextEdit* edit) { return edit->Text().ToStdString(); }
    // Returns the anchor and then the moving end, unsorted: a selection made backwards from 10 to
    // 0 comes back as (10, 0).
    static std::pair<uint32_t, uint32_t> Selection(cKRWinTextEdit* edit) {
        uint32_t anchor = 0, end = 0;
        edit->GetSelection(&anchor, &end);
        return {anchor, end};
    }
    // Sends one character message per byte, so a three-byte character takes three messages. The
    // cast to uint8_t matters where char is signed: byte 0xe2 would otherwise widen to a negative
    // number.
    static void Type(cIKRWin* edit, const std::string& bytes) {
        for (char c : bytes) Key(edit, kKRWinCharacter, uint8_t(c));
    }
    // Sends key-down messages only, with no release and no character message, so Press with 13 and
    // Type with "\r" exercise different paths.
    static void Press(cIKRWin* edit, uint32_t key, uint32_t modifiers = 0, int times = 1) {
        for (int n = 0; n < times; ++n) Key(edit, kKRWinKeyDown, key, modifiers);
    }
    // Counts from the start of the test, since nothing in these tests clears `received`; a second
    // edit's notifications are added to the first one's.
    size_t CountReceived(uint32_t kind) const {
        size_t n = 0;
        for (const cKRWinMessage& m : received) n += m.type == kind;
        return n;
    }

    FakeDesktopClipboard desktop;
    cKRClipboard* clipboard = nullptr;
};

// The edit is neither added to a window nor initialised, so these values come from construction
// alone.
TEST_F(TextEdit, NewEditDefaults) {
    cKRAutoRef<cKRWinTextEdit> edit(new cKRWinTextEdit(0));
    cIKRWinTextEdit* part = edit->GetTextEditInterface();
    EXPECT_EQ(part->GetGutterX(), 5);
    EXPECT_EQ(part->GetGutterY(), 0);
    const uint32_t expected[9] = {0xFF000000, 0x40000000, 0xFF000000, 0x40000000, 0xFFFFFFFF,
                                  0x40000000, 0xFF000000, 0xFF000000, 0xFF000000};
    // Nine colours, indices 0 to 8; index 9 is refused for both reading and writing below.
    for (uint32_t i = 0; i < 9; ++i) {
        uint32_t colour = 0;
        ASSERT_TRUE(part->GetColor(i, &colour));
        EXPECT_EQ(colour, expected[i]) << "colour " << i;
    }
    uint32_t colour = 0, period = 0;
    EXPECT_FALSE(part->GetColor(9, &colour));
    EXPECT_FALSE(part->SetColor(9, 0));
    EXPECT_TRUE(part->GetCaretPeriod(&period));
    EXPECT_EQ(period, 1000u);
    EXPECT_EQ(part->GetMaxUndo(), 16384u);
    EXPECT_EQ(part->GetMaxText(), 0xFFFFFFFFu);
    EXPECT_EQ(edit->GetColorWord() & 0xFFFFFF, 0xFFFFFFu);
    // Sound slots run from 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(part->SetSound(4, 1));
    EXPECT_TRUE(part->SetSound(3, 1));
}

// The stored flags follow an order of precedence: 0x2000 brings in 0x0200, 0x0200 removes 0x0002
// and 0x0004, and 0x0002 removes 0x0004. So 0x2002 becomes 0x2200, and 0x11ff, which lacks 0x0200,
// loses only 0x0004.
TEST_F(TextEdit, FlagsAreNormalised) {
    const struct {
        uint32_t given, stored;
    } cases[] = {
        {0x2002, 0x2200}, {0x2004, 0x2200}, {0x0206, 0x0200}, {0x0006, 0x0002}, {0x0004, 0x0004}, {0x11ff, 0x11fb},
    };
    for (const auto& c : cases) {
        cKRAutoRef<cKRWinTextEdit> edit(new cKRWinTextEdit(0));
        EXPECT_TRUE(edit->SetFlags(c.given));
        EXPECT_EQ(edit->GetFlags(), c.stored) << std::hex << c.given;
    }
}

TEST_F(TextEdit, LinesOffsetsAndColumns) {
    // The line feed counts towards its own line, giving length 3, and opens an empty second line.
    RecordingEdit* edit = Make(kAllEditing, "ab\n");
    EXPECT_EQ(edit->GetLineCount(), 2u);
    EXPECT_EQ(edit->LineLength(0), 3u);
    EXPECT_EQ(edit->LineLength(1), 0u);
    // An offset past the end is not clamped: the last line starts at 3, so offset 9 gives column 9
    // - 3 = 6.
    const struct { uint32_t offset, line, column; } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 1, 0}, {9, 1, 6}};
    for (const auto& c : cases) {
        uint32_t line = 99, column = 99;
        edit->LineColFromOffset(&line, &column, c.offset);
        EXPECT_EQ(line, c.line) << c.offset;
        EXPECT_EQ(column, c.column) << c.offset;
    }
    uint32_t offset = 0;
    EXPECT_TRUE(edit->OffsetFromLineCol(1, 0, &offset));
    EXPECT_EQ(offset, 3u);
    // The call reports failure yet still writes the clamped offset, so a caller may use it either
    // way.
    EXPECT_FALSE(edit->OffsetFromLineCol(0, 7, &offset));  // clamped to the end
    EXPECT_EQ(offset, 3u);
    edit->SetTextData("one\ntwo\n\nthree", 0, false);
    EXPECT_EQ(edit->GetLineCount(), 4u);
    edit->SetTextData(nullptr, 0, false);
    // A null text leaves no lines at all, unlike a trailing line feed, whose empty last line is
    // counted.
    EXPECT_EQ(edit->GetLineCount(), 0u);
}

TEST_F(TextEdit, LimitsCutTheTextWithFeedback) {
    RecordingEdit* edit = Make(kAllEditing, "ab");
    edit->SetMaxGlyphs(3);
    // Two characters are there and three are allowed, so just one of "cde" goes in. The cut plays
    // its feedback once, not once per lost character.
    EXPECT_EQ(edit->InsertText("cde", 3, 2), 1u);
    EXPECT_EQ(Text(edit), "abc");
    EXPECT_EQ(edit->sounds, std::vector<uint32_t>{1});
    // Zero lifts the glyph limit; otherwise the four characters kept below would not fit.
    edit->SetMaxGlyphs(0);
    edit->SetMaxText(4);
    edit->sounds.clear();
    edit->SetTextData("abcdef", 0, false);
    EXPECT_EQ(Text(edit), "abcd");
    EXPECT_EQ(edit->sounds, std::vector<uint32_t>{1});
    // A character is never split: three bytes of a four-byte limit leave no room for é.
    edit->SetTextData("abc\xc3\xa9", 0, false);
    EXPECT_EQ(Text(edit), "abc");
}

TEST_F(TextEdit, InputFiltersRemoveControlsAndMisplacedMarks) {
    // Some literals are split in two because a hex escape takes in every hex digit after it:
    // "\xff" directly followed by "cd" would be read as one oversized escape.
    const struct {
        uint32_t flags;
        std::string given, kept;
        bool sound;
    } cases[] = {
        {kAllEditing | kKRTextEditSingleLine, "a\tb\nc", "abc", true},
        {kAllEditing, "a\nb", "a\nb", false},
        {kAllEditing, "\xe0\xb8\x81\xe0\xb9\x88", "\xe0\xb8\x81\xe0\xb9\x88", false},  // ko kai + tone
        {kAllEditing,
         "a\xe0\xb9\x88"
         "b",
         "ab", true},  // a tone on a Latin letter
        {kAllEditing,
         "ab\xff"
         "cd",
         "ab", true},  // undecodable bytes end it
    };
    for (const auto& c : cases) {
        RecordingEdit* edit = Make(c.flags);
        edit->SetTextData(c.given.data(), uint32_t(c.given.size()), false);
        EXPECT_EQ(Text(edit), c.kept);
        // Only the first sound is looked at; a case that expects silence would also pass if some
        // other feedback came first.
        EXPECT_EQ(!edit->sounds.empty() && edit->sounds[0] == 0, c.sound) << c.given;
    }
}

TEST_F(TextEdit, TypingOverASelectionUndoesAndRedoes) {
    RecordingEdit* edit = Make(kAllEditing | kKRTextEditNotifyOnChange, "hello world");
    edit->SetSelection(6, 11);
    Type(edit, "there");
    EXPECT_EQ(Text(edit), "hello there");
    // The first letter's record also holds the deletion of "world", which is why five undos bring
    // back both the word and its selection.
    EXPECT_EQ(edit->UndoCount(), 5u);  // one record per typed character
    for (int n = 0; n < 5; ++n) ASSERT_TRUE(edit->Undo());
    EXPECT_EQ(Text(edit), "hello world");
    EXPECT_EQ(Selection(edit), std::make_pair(6u, 11u));
    EXPECT_EQ(edit->CaretOffset(), 11u);
    for (int n = 0; n < 5; ++n) ASSERT_TRUE(edit->Redo());
    EXPECT_EQ(Text(edit), "hello there");
    EXPECT_FALSE(edit->Redo());
    // Five typed letters, five undos and five redos make at least 15 changes.
    EXPECT_GE(CountReceived(cIKRWinTextEdit::kMessageChanged), 15u);
    // Ctrl+Z with nothing left plays feedback 3.
    for (int n = 0; n < 5; ++n) Press(edit, 'Z', kControl);
    EXPECT_TRUE(edit->sounds.empty());
    Press(edit, 'Z', kControl);
    EXPECT_EQ(edit->sounds, std::vector<uint32_t>{3});
    EXPECT_EQ(Text(edit), "hello world");
    // Typing over a selection what the filters reject still deletes it, and Undo brings it back.
    edit->SetTextData("abc", 0, false);
    edit->SetSelection(1, 2);
    Type(edit, "\xe0\xb9\x88");  // a Thai tone mark after a Latin letter
    EXPECT_EQ(Text(edit), "ac");
    // The rejected mark leaves only the deletion to undo, so a single step restores the "b".
    ASSERT_TRUE(edit->Undo());
    EXPECT_EQ(Text(edit), "abc");
    // Without allowundo nothing is recorded.
    RecordingEdit* plain = Make(kKRTextEditEditable, "x");
    Type(plain, "y");
    EXPECT_FALSE(plain->Undo());
    // The letter lands in front because the caret is at the start after the text is set.
    EXPECT_EQ(Text(plain), "yx");
}

TEST_F(TextEdit, TheInsertionAtTheUndoLimitDropsTheOldestQuarter) {
    RecordingEdit* edit = Make(kAllEditing);
    edit->SetMaxUndo(16384);
    // Line feeds keep every line short, so each keystroke stays cheap.
    for (int n = 0; n < 16384; ++n) Type(edit, "\n");
    EXPECT_EQ(edit->UndoCount(), 16384u);
    Type(edit, "b");
    // The insertion first drops 16384 / 4 = 4096 records and then adds its own, leaving 12289.
    EXPECT_EQ(edit->UndoCount(), 16384u - 4096u + 1u);
    // A small limit holds too.
    RecordingEdit* small = Make(kAllEditing);
    small->SetMaxUndo(2);
    Type(small, "abcd");
    // In whole numbers a quarter of 2 is 0, so dropping a quarter alone would free no room; the
    // limit must hold all the same.
    EXPECT_LE(small->UndoCount(), 2u);
}

TEST_F(TextEdit, ClipboardCopiesCutsAndPastes) {
    const struct {
        uint32_t flags, modifiers;
        uint32_t key;
        std::string clipboard, text;
    } cases[] = {
        {kAllEditing, kControl, 'C', "llo", "hello"},
        {kAllEditing, kControl | kShift, 'C', "", "hello"},
        {kAllEditing | kKRTextEditPasswordMode, kControl, 'C', "", "hello"},
        {kAllEditing, kControl, 'X', "llo", "he"},
        {kAllEditing & ~kKRTextEditEnableClipboard, kControl, 'C', "", "hello"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case copied, so an empty result proves that this case wrote
        // nothing. The object stays at the same address, so the registered backend remains valid.
        desktop = {};
        RecordingEdit* edit = Make(c.flags, "hello");
        edit->SetSelection(2, 5);
        Press(edit, c.key, c.modifiers);
        EXPECT_EQ(desktop.text, c.clipboard) << c.key << " " << c.modifiers;
        EXPECT_EQ(Text(edit), c.text);
    }
    RecordingEdit* target = Make(kAllEditing, "[]");
    ASSERT_TRUE(clipboard->SetText(cKRString("pasted\xc3\xa9"), true, kKRClipboardSystem));
    target->SetCaretOffset(1);
    target->SetSelection(1, 1);
    Press(target, 'V', kControl);
    EXPECT_EQ(Text(target), "[pasted\xc3\xa9]");
    // A paste is one undo record, however many characters it brings.
    ASSERT_TRUE(target->Undo());
    EXPECT_EQ(Text(target), "[]");
}

TEST_F(TextEdit, BackspaceRemovesOneMarkDeleteTheWholeCluster) {
    // Ko kai with a vowel and a tone mark stacked on it, then a Latin letter.
    const std::string cluster = "\xe0\xb8\x81\xe0\xb8\xb1\xe0\xb9\x89";
    RecordingEdit* edit = Make(kAllEditing, (cluster + "x").c_str());
    // The cluster is three characters of three bytes each, so offset 9 lies just behind it.
    // Backspace takes the last three bytes, Delete from offset 0 all nine.
    edit->SetSelection(9, 9);
    Press(edit, 8);
    EXPECT_EQ(Text(edit), "\xe0\xb8\x81\xe0\xb8\xb1x");
    edit->SetTextData((cluster + "x").c_str(), 0, false);
    edit->SetSelection(0, 0);
    Press(edit, 46);
    EXPECT_EQ(Text(edit), "x");
    ASSERT_TRUE(edit->Undo());
    EXPECT_EQ(Text(edit), cluster + "x");
    // Nothing to delete at either end: feedback 1.
    edit->sounds.clear();
    edit->SetSelection(0, 0);
    Press(edit, 8);
    EXPECT_EQ(edit->sounds, std::vector<uint32_t>{1});
}

TEST_F(TextEdit, CharactersTypeBytesOfOneCharacterAtATime) {
    RecordingEdit* edit = Make(kAllEditing | kKRTextEditNotifyOnReturn);
    Type(edit, "a\tb\rc");
    // The tab is dropped and the carriage return is stored as a line feed.
    EXPECT_EQ(Text(edit), "ab\nc");
    Type(edit, "\xe2\x82\xac");  // one three-byte character from three character messages
    EXPECT_EQ(Text(edit), "ab\nc\xe2\x82\xac");
    // One record each for a, b, the line feed, c and the euro sign; the dropped tab leaves none.
    EXPECT_EQ(edit->UndoCount(), 5u);
    Press(edit, 13);
    ASSERT_EQ(CountReceived(cIKRWinTextEdit::kMessageKey), 1u);
    EXPECT_EQ(received.back().param2, 13u);
    // A read-only edit takes nothing.
    RecordingEdit* readOnly = Make(kKRTextEditEnableClipboard, "r");
    Type(readOnly, "xyz");
    EXPECT_EQ(Text(readOnly), "r");
}

TEST_F(TextEdit, CaretKeysMoveAndSelect) {
    RecordingEdit* edit = Make(kAllEditing, "abcdef\nghi");
    edit->SetSelection(0, 0);
    Press(edit, 39, kShift, 3);
    EXPECT_EQ(Selection(edit), std::make_pair(0u, 3u));
    Press(edit, 37);
    // Left without Shift moves one step from the moving end, 3 to 2, and drops the selection; it
    // does not jump to the selection's start.
    EXPECT_EQ(Selection(edit), std::make_pair(2u, 2u));
    // Up on the first line: feedback 2, nothing moves.
    Press(edit, 38);
    EXPECT_EQ(edit->sounds, std::vector<uint32_t>{2});
    EXPECT_EQ(edit->CaretOffset(), 2u);
    Press(edit, 40);
    EXPECT_EQ(edit->CaretOffset(), 9u);  // "gh|i" under "ab|cdef"
    Press(edit, 36);
    EXPECT_EQ(edit->CaretOffset(), 7u);
    Press(edit, 35, kControl);
    EXPECT_EQ(edit->CaretOffset(), 10u);
    Press(edit, 36, kControl | kShift);
    // The anchor stays at the old caret, 10, while the end moves to 0.
    EXPECT_EQ(Selection(edit), std::make_pair(10u, 0u));
    Press(edit, 39, kControl);
    EXPECT_EQ(edit->CaretOffset(), 7u);  // next word start after the line feed
    // A read-only, single-line edit reports Up and Down instead.
    RecordingEdit* line = Make(kKRTextEditSingleLine | kKRTextEditNotifyOnChange, "x");
    Press(line, 40);
    ASSERT_EQ(CountReceived(cIKRWinTextEdit::kMessageKey), 1u);
    EXPECT_EQ(received.back().param2, 40u);
}

TEST_F(TextEdit, WheelScrollsWholeLines) {
    std::string text;
    for (int n = 0; n < 40; ++n) text += "line " + std::to_string(n) + "\n";
    const struct {
        uint32_t top;
        int32_t delta;
        uint32_t after;
    } cases[] = {{5, 120, 4}, {5, -240, 7}, {5, 50, 5}, {0, 120, 0}};
    for (const auto& c : cases) {
        RecordingEdit* edit = Make(kAllEditing, text.c_str());
        ASSERT_GT(edit->GetLineCount(), 30u);
        for (uint32_t n = 0; n < c.top; ++n) ASSERT_TRUE(edit->ScrollLineDown());
        // The delta travels as 16 bits with the upper half clear: -240 becomes 0xff10.
        cKRWinMessage wheel{kKRWinMouseWheel, 20, 20, uint32_t(uint16_t(int16_t(c.delta)))};
        edit->DoMessage(&wheel);
        EXPECT_EQ(edit->GetTopLine(), c.after) << c.delta;
    }
}

TEST_F(TextEdit, ClicksPlaceTheCaretSelectWordsOrNotify) {
    RecordingEdit* readOnly = Make(0, "text");
    Mouse(readOnly, kKRWinLeftDown, 7, 4);
    ASSERT_EQ(CountReceived(cIKRWinTextEdit::kMessageLeftClick), 1u);
    EXPECT_EQ(received.back().param2, 7u);
    EXPECT_EQ(received.back().param3, 4u);
    // An edit without the editable flag only reports the click and its position; it starts no
    // selection drag, so it takes no capture.
    EXPECT_EQ(manager->GetCapture(), nullptr);
    Mouse(readOnly, kKRWinRightDown, 3, 2);
    EXPECT_EQ(CountReceived(cIKRWinTextEdit::kMessageRightClick), 1u);

    RecordingEdit* edit = Make(kAllEditing, "two words");
    Mouse(edit, kKRWinLeftDown, 8, 4);
    EXPECT_EQ(manager->GetCapture(), edit);
    Mouse(edit, kKRWinLeftUp, 8, 4);
    Mouse(edit, kKRWinLeftDown, 8, 4);  // within the double-click time
    Mouse(edit, kKRWinLeftUp, 8, 4);
    EXPECT_EQ(Selection(edit), std::make_pair(0u, 3u));
    // Past the end of the line the caret goes to the line's end.
    Mouse(edit, kKRWinLeftDown, 290, 4);
    EXPECT_EQ(edit->CaretOffset(), 9u);
    Mouse(edit, kKRWinMouseMove, 0, 4);
    // Dragging keeps the anchor where the button went down, at 9, and moves only the end.
    EXPECT_EQ(Selection(edit), std::make_pair(9u, 0u));
    Mouse(edit, kKRWinLeftUp, 0, 4);
    EXPECT_EQ(manager->GetCapture(), nullptr);
}

TEST_F(TextEdit, TimerMessagesOfAnotherSerialAreDropped) {
    RecordingEdit* edit = Make(kAllEditing, "x");
    EXPECT_TRUE(edit->IsCaretTimerRunning());
    const bool before = edit->IsCaretShown();
    // The message carries the serial of the edit it was meant for; any other value must leave the
    // caret as it is.
    cKRWinMessage stale{cKRWinTextEdit::kMessageCaretTimer, edit->GetSerial() + 1, 0, 0};
    edit->DoMessage(&stale);
    EXPECT_EQ(edit->IsCaretShown(), before);
    cKRWinMessage tick{cKRWinTextEdit::kMessageCaretTimer, edit->GetSerial(), 0, 0};
    edit->DoMessage(&tick);
    EXPECT_NE(edit->IsCaretShown(), before);
    // Losing the editable flag stops the blinking although the edit has not been told to give up
    // focus.
    edit->RemoveFlags(kKRTextEditEditable);
    EXPECT_FALSE(edit->IsCaretTimerRunning());
}

TEST_F(TextEdit, ControlManagerMakesTextEdits) {
    for (uint32_t id : {0xe8963e41u, 0x68963e45u}) {
        cKRAutoRef<cIKRWinTextEdit> edit;
        ASSERT_TRUE(controls->CreateStandardControl(id, cIKRWinTextEdit::kIID, edit.ReceiveVoid())) << std::hex << id;
        EXPECT_EQ(edit->GetFlags(), cKRWinTextEdit::kFactoryFlags & ~kKRTextEditHScrollBar);
        EXPECT_EQ(edit->GetFont(), font.Get());
    }
}

}  // namespace

namespace {

// Each line ends with a line feed, so an edit shows count + 1 lines, the last one empty.
std::string ManyLines(int count) {
    std::string text;
    for (int n = 0; n < count; ++n) text += "line " + std::to_string(n) + "\n";
    return text;
}

TEST_F(TextEdit, OwnAndOutsideScrollBarsFollowTheLines) {
    // An own bar appears once the lines exceed the page and narrows the text area.
    RecordingEdit* edit = Make(kAllEditing | kKRTextEditVScrollBar, "short");
    cKRRect before;
    edit->GetTextArea(&before);
    EXPECT_FALSE(edit->IsScrollBarVisible(true));
    const std::string text = ManyLines(40);
    edit->SetTextData(text.c_str(), 0, false);
    ASSERT_TRUE(edit->IsScrollBarVisible(true));
    cKRRect after;
    edit->GetTextArea(&after);
    EXPECT_LT(after.right, before.right);
    EXPECT_TRUE(edit->TestFlags(kKRTextEditVScrollBar));

    // An outside bar replaces it: its range follows the lines, its value moves the view.
    cKRAutoRef<cIKRWinScrollbar2> bar;
    ASSERT_TRUE(KRCreateInstance(0x4b42da5d, bar.Receive()));
    bar->GetWindow()->SetArea(0, 0, 16, 100);
    ASSERT_TRUE(bar->GetWindow()->Init());
    ASSERT_TRUE(edit->SetOutsideScrollBar(true, bar));
    // The edit adopts the bar as a child window; the cast gives both pointers the same interface
    // type for the comparison.
    EXPECT_EQ(bar->GetWindow()->GetParent(), static_cast<cIKRWin*>(edit));
    EXPECT_TRUE(edit->IsScrollBarVisible(true));
    int32_t maximum = 0, visible = 0;
    bar->GetMax(&maximum);
    bar->GetVisibleRange(&visible);
    EXPECT_EQ(uint32_t(maximum), edit->GetLineCount());
    cKRRect area;
    edit->GetTextArea(&area);
    // The visible range counts whole lines only; a partly shown line at the bottom is left out by
    // the division.
    EXPECT_EQ(uint32_t(visible), uint32_t(area.Height()) / edit->GetLineHeight());
    ASSERT_TRUE(bar->SetValue(3, true));
    EXPECT_EQ(edit->GetTopLine(), 3u);
    // Dropping it leaves no bar.
    ASSERT_TRUE(edit->SetOutsideScrollBar(true, nullptr));
    // The bar is detached but still alive, since the test holds its own reference.
    EXPECT_EQ(bar->GetWindow()->GetParent(), nullptr);
}

}  // namespace

namespace {

TEST_F(TextEdit, PasswordModeMeasuresTheMask) {
    const std::string secret = "w\xc3\xb6rd";  // four characters, five bytes
    RecordingEdit* edit = Make(kAllEditing | kKRTextEditPasswordMode, secret.c_str());
    EXPECT_TRUE(edit->TestFlags(kKRTextEditSingleLine));
    // Only the display is masked; the caption still returns the plain text.
    EXPECT_EQ(std::string(edit->GetCaption()), secret);
    font->SetTextEncoding(kKRFontEncodingUTF8);
    const int32_t masked = font->MeasureText("****", 4);
    int32_t x = 0, y = 0;
    // The column is in bytes and the mask in characters: byte 5 is the end of the fourth
    // character, so x lies four asterisks past the gutter.
    ASSERT_TRUE(edit->PointAtLineCol(0, uint32_t(secret.size()), &x, &y));
    EXPECT_EQ(x, edit->GetGutterX() + masked);
    uint32_t line = 9, column = 9;
    // The way back must turn four mask characters into byte column 5, not 4, even for a point
    // slightly past the end.
    ASSERT_TRUE(edit->LineColAtPoint(&line, &column, edit->GetGutterX() + masked + 3, 2));
    EXPECT_EQ(column, uint32_t(secret.size()));
}

}  // namespace
