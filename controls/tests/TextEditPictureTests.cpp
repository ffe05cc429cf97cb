// The text edit drawn by the window system against a reference: pixman fills for the
// background, the selection, the caret and the outline, FreeType glyphs for the text.
#include "controls/KRWinTextEdit.h"
#include "controls/tests/DrawingControlFixture.h"
#include "controls/tests/TextEditReference.h"

#include <string>

using namespace controltest;
using ctrltest::FreeTypeFace;

namespace {

class TextEditPicture : public ControlFixture {
protected:
    // A focused factory-made edit (opaque, outlined, caret shown) with the text, selecting
    // [from, to) with the caret at to.
    cIKRWinTextEdit* MakeEdit(cKRRect area, cIKRFont* font, const std::string& text, uint32_t from, uint32_t to) {
        cIKRWinTextEdit* edit = MakeControl<cIKRWinTextEdit>(area);
        EXPECT_NE(edit, nullptr);
        if (!edit) return nullptr;
        EXPECT_TRUE(edit->SetFont(font));
        EXPECT_TRUE(edit->Init());
        editpicture::ApplyColours(edit);
        EXPECT_TRUE(edit->SetTextData(text.data(), uint32_t(text.size()), false));
        EXPECT_TRUE(edit->SetSelection(from, to));
        manager->SetFocus(edit->GetWin());
        // One blink turns the caret on.
        cKRWinMessage blink{cKRWinTextEdit::kMessageCaretTimer, edit->GetWin()->GetSerial(), 0, 0};
        edit->GetWin()->DoMessage(&blink);
        return edit;
    }
};

TEST_F(TextEditPicture, SelectionAndCaretMatchTheReference) {
    const struct {
        uint32_t size;
        int32_t caretWidth;
    } cases[] = {{16, 1}, {22, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        cKRAutoRef<cIKRFont> font = OpenDejaVu(c.size);
        ASSERT_TRUE(font);
        FreeTypeFace ft(kDejaVuSans, c.size);
        ASSERT_NE(ft.face, nullptr);
        editpicture::sLine line = editpicture::SelectionSample();
        cIKRWinTextEdit* edit = MakeEdit(line.area, font, line.text, uint32_t(line.from), uint32_t(line.to));
        ASSERT_NE(edit, nullptr);
        line.lineHeight = int32_t(edit->GetLineHeight());
        ASSERT_EQ(line.lineHeight, font->GetLineHeight());
        ASSERT_EQ(line.lineHeight >= 24, c.caretWidth == 2) << line.lineHeight;
        line.gutter = edit->GetGutterX();
        line.baseline = font->GetBaseline();
        line.caretWidth = c.caretWidth;

        const std::vector<uint32_t> ours = PaintScreen(editpicture::kBackground);
        const std::string what = "size " + std::to_string(c.size);
        editpicture::ExpectMatches(editpicture::Compare(line, ft, kScreenWidth, kScreenHeight,
                                                        [&](int32_t x, int32_t y) {
                                                            return ours[size_t(y) * kScreenWidth + x];
                                                        }),
                                   what.c_str());
        root->DeleteChild(edit->GetWin());
        made.clear();
    }
}

}  // namespace
