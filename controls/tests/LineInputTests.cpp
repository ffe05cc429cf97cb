// The line input: typing against the byte limit without splitting a character, the editing
// keys, scrolling at the left edge, change reports (never re-entered) and the mouse.
#include "controls/KRWinLineInput.h"
#include "controls/tests/NotifyingControlFixture.h"

#include <string>

namespace {

using Input = cIKRWinLineInput;

class LineInput : public ControlFixture {
protected:
    cKRWinLineInput* Make(int32_t width = 200) {
        return AddControl(new cKRWinLineInput(true), cKRRect{10, 10, 10 + width, 40});
    }
    // Bytes as the keyboard delivers them, one character message each; true when all taken.
    static bool Type(cKRWinLineInput* input, const std::string& bytes) {
        bool all = true;
        for (unsigned char byte : bytes) {
            cKRWinMessage m{kKRWinCharacter, byte, 0, 1};
            all = input->DoMessage(&m) && all;
        }
        return all;
    }
    static std::string Text(cKRWinLineInput* input) {
        cKRString text;
        input->GetText(&text);
        return std::string(text.Data(), text.Length());
    }
    static int32_t Caret(cKRWinLineInput* input) {
        int32_t caret = -1;
        input->GetCaret(&caret);
        return caret;
    }
};

// Limits count bytes; a two-byte character either fits whole or is refused whole.
TEST_F(LineInput, TypingKeepsTheByteLimitAndWholeCharacters) {
    const std::string e = "\xC3\xA9";  // U+00E9, two bytes
    const struct {
        const char* name;
        int32_t limit;
        const char* start;
        int32_t selStart, selCount;  // selected before typing (count 0: none, caret at the end)
        std::string typed;
        bool taken;
        std::string text;
        int32_t caret;
    } cases[] = {
        {"a sixth byte is refused", 5, "abcde", 0, 0, "f", false, "abcde", 5},
        {"a selection is replaced", 5, "abcde", 0, 3, "x", true, "xde", 1},
        {"a two-byte character past the limit", 5, "abcd", 0, 0, e, false, "abcd", 4},
        {"a two-byte character within it", 6, "abcd", 0, 0, e, true, "abcd" + e, 6},
        {"no limit", -1, "", 0, 0, "a" + e + "b", true, "a" + e + "b", 4},
        {"control characters are refused", -1, "ab", 0, 0, "\t", false, "ab", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cKRWinLineInput* input = Make();
        input->SetCharLimit(c.limit);
        input->SetText(c.start);
        if (c.selCount)
            input->SetSelection(c.selStart, c.selCount);
        else
            input->SetCaret(int32_t(std::string(c.start).size()));
        EXPECT_EQ(Type(input, c.typed), c.taken);
        EXPECT_EQ(Text(input), c.text);
        EXPECT_EQ(Caret(input), c.caret);
    }
}

TEST_F(LineInput, SetTextCutsAtTheLimitBetweenCharacters) {
    cKRWinLineInput* input = Make();
    input->SetCharLimit(5);
    input->SetText("abcd\xC3\xA9");
    EXPECT_EQ(Text(input), "abcd");
    input->SetText("abcdef");
    EXPECT_EQ(Text(input), "abcde");
}

// Each key on "abc\xC3\xA9" (five bytes) from a caret and selection; the result and the
// number of change reports.
TEST_F(LineInput, KeysMoveAndDeleteByCharacters) {
    const struct {
        const char* name;
        bool editable;
        int32_t selStart, selCount;  // count 0: the caret at selStart
        uint32_t key, modifiers;
        std::string text;
        int32_t caret, anchor, end;
        size_t changes;
    } cases[] = {
        {"Backspace over a two-byte character", true, 5, 0, 8, 0, "abc", 3, 3, 3, 1},
        {"Backspace at 0", true, 0, 0, 8, 0, "abc\xC3\xA9", 0, 0, 0, 0},
        {"Delete at the end", true, 5, 0, 46, 0, "abc\xC3\xA9", 5, 5, 5, 0},
        {"Delete before a two-byte character", true, 3, 0, 46, 0, "abc", 3, 3, 3, 1},
        {"Backspace over a selection", true, 1, 2, 8, 0, "a\xC3\xA9", 1, 1, 1, 1},
        {"read-only Backspace only collapses", false, 1, 2, 8, 0, "abc\xC3\xA9", 1, 1, 1, 0},
        {"read-only Delete only collapses", false, 1, 2, 46, 0, "abc\xC3\xA9", 1, 1, 1, 0},
        {"Left steps over a two-byte character", true, 5, 0, 37, 0, "abc\xC3\xA9", 3, 3, 3, 0},
        {"read-only Right moves", false, 3, 0, 39, 0, "abc\xC3\xA9", 5, 5, 5, 0},
        {"Shift+Left extends", true, 5, 0, 37, 1, "abc\xC3\xA9", 3, 5, 3, 0},
        {"Home ignores Shift", true, 1, 2, 36, 1, "abc\xC3\xA9", 0, 0, 0, 0},
        {"End ignores Shift", true, 1, 2, 35, 1, "abc\xC3\xA9", 5, 5, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cKRWinLineInput* input = Make();
        input->SetText("abc\xC3\xA9");
        input->SetEditable(c.editable);
        if (c.selCount)
            input->SetSelection(c.selStart, c.selCount);
        else
            input->SetCaret(c.selStart);
        received.clear();
        EXPECT_TRUE(Key(input, kKRWinKeyDown, c.key, c.modifiers));
        EXPECT_EQ(Text(input), c.text);
        int32_t anchor = -1, count = 0;
        input->GetSelection(&anchor, &count);
        EXPECT_EQ(Caret(input), c.caret);
        EXPECT_EQ(anchor, c.anchor);
        EXPECT_EQ(anchor + count, c.end);
        EXPECT_EQ(CountCommands(Input::kMessageTextChanged), c.changes);
    }
}

TEST_F(LineInput, TypingOverASelectionReportsTheDeletionAndTheInsertion) {
    cKRWinLineInput* input = Make();
    input->SetText("abc");
    input->SetSelection(0, 2);
    received.clear();
    EXPECT_TRUE(Type(input, "x"));
    EXPECT_EQ(CountCommands(Input::kMessageTextChanged), 2u);
    EXPECT_TRUE(Key(input, kKRWinKeyDown, 13));
    EXPECT_EQ(CountCommands(Input::kMessageReturn), 1u);
}

// With the caret one character right of the first visible byte, Backspace brings ten more
// bytes into view.
TEST_F(LineInput, BackspaceAtTheLeftEdgeScrollsBackTenBytes) {
    cKRWinLineInput* input = Make(60);
    input->SetText(std::string(80, 'i').c_str());  // narrow: more than ten fit
    Key(input, kKRWinKeyDown, 35);
    const int32_t scroll = input->GetScroll();
    ASSERT_GT(scroll, 20);
    while (Caret(input) > scroll + 1) Key(input, kKRWinKeyDown, 37);
    ASSERT_EQ(input->GetScroll(), scroll);
    Key(input, kKRWinKeyDown, 8);
    EXPECT_EQ(Caret(input), scroll);
    EXPECT_EQ(input->GetScroll(), scroll - 10);
}

TEST_F(LineInput, SetTextInsideItsOwnChangeReportIsNotReportedAgain) {
    cKRWinLineInput* input = Make();
    int calls = 0;
    receiver->onMessage = [&](cKRWinMessage* m) {
        received.push_back(*m);
        if (m->type == kKRWinCommand && m->param1 == Input::kMessageTextChanged && ++calls < 5)
            input->SetText("inner");
        return true;
    };
    input->SetText("outer");
    EXPECT_EQ(CountCommands(Input::kMessageTextChanged), 1u);
    EXPECT_EQ(Text(input), "inner");
    EXPECT_EQ(Caret(input), 0);
}

// A drag moves the selection end with the pointer; the caret stays where the press was.
TEST_F(LineInput, ADragSelectsFromThePressPoint) {
    cKRWinLineInput* input = Make();
    input->SetText("abcdefghij");
    const int32_t x = 2 + font->MeasureText("abc", 3);
    EXPECT_TRUE(Mouse(input, kKRWinLeftDown, x, 5));
    EXPECT_TRUE(Mouse(input, kKRWinMouseMove, 2 + font->MeasureText("abcdefg", 7), 5));
    EXPECT_TRUE(Mouse(input, kKRWinLeftUp, 2 + font->MeasureText("abcdefg", 7), 5));
    int32_t anchor = -1, count = 0;
    input->GetSelection(&anchor, &count);
    EXPECT_EQ(Caret(input), 3);
    EXPECT_EQ(anchor, 3);
    EXPECT_EQ(count, 4);
}

// The control manager's line input: the flag it was asked for, a bevelled outline.
TEST_F(LineInput, TheControlManagersLineInput) {
    for (int32_t editable : {0, 1}) {
        cKRAutoRef<cIKRWinLineInput> made;
        ASSERT_TRUE(controls->CreateLineInput(7, editable, made.ReceiveVoid()));
        int32_t mode = -1;
        made->GetOutlineMode(&mode);
        EXPECT_EQ(mode, kKRLineInputOutline3D);
        EXPECT_EQ(made->IsEditable(), editable != 0);
        EXPECT_EQ(made->GetWindow()->GetId(), 7u);
    }
}

}  // namespace
