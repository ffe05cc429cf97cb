// The text edit drawn by the window system against a reference: pixman fills for the
// background, the selection, the caret and the outline, FreeType glyphs for the text.
#include "controls/KRWinTextEdit.h"
#include "controls/tests/DrawingControlFixture.h"
#include "controls/tests/PictureReference.h"

#include <cstdio>
#include <string>

using namespace controltest;
using ctrltest::FreeTypeFace;
using ctrltest::FreeTypeInk;
using ctrltest::PixelSet;

namespace {

class TextEditPicture : public ControlFixture {
protected:
    static constexpr uint32_t kBackground = 0xff203020;
    static constexpr uint32_t kInk = 0xff000000, kSelectedInk = 0xffffffff;
    static constexpr uint32_t kSelection = 0xff3060c0, kCaret = 0xffc02020, kOutline = 0xff108010;

    // A focused factory-made edit (opaque, outlined, caret shown) with the text, selecting
    // [from, to) with the caret at to.
    cIKRWinTextEdit* MakeEdit(cKRRect area, cIKRFont* font, const std::string& text, uint32_t from, uint32_t to) {
        cIKRWinTextEdit* edit = MakeControl<cIKRWinTextEdit>(area);
        EXPECT_NE(edit, nullptr);
        if (!edit) return nullptr;
        EXPECT_TRUE(edit->SetFont(font));
        EXPECT_TRUE(edit->Init());
        edit->SetColor(0, kInk);
        edit->SetColor(4, kSelectedInk);
        edit->SetColor(6, kCaret);
        edit->SetColor(7, kSelection);
        edit->SetColor(8, kOutline);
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
        const std::string before = "Sphinx ", selected = "of", after = " quartz";
        const cKRRect area{20, 20, 360, 80};
        cIKRWinTextEdit* edit = MakeEdit(area, font, before + selected + after, uint32_t(before.size()),
                                         uint32_t(before.size() + selected.size()));
        ASSERT_NE(edit, nullptr);
        const int32_t lineHeight = int32_t(edit->GetLineHeight());
        ASSERT_EQ(lineHeight, font->GetLineHeight());
        ASSERT_EQ(lineHeight >= 24, c.caretWidth == 2) << lineHeight;

        // The reference: the white fill, the selection band, the outline and the caret.
        const int32_t gutter = edit->GetGutterX();
        const int32_t left = area.left + gutter, baseline = area.top + font->GetBaseline();
        const int32_t bandLeft = left + ft.Width(before), bandRight = bandLeft + ft.Width(selected);
        PixmanPicture reference(kScreenWidth, kScreenHeight);
        reference.Fill(kBackground, {0, 0, kScreenWidth, kScreenHeight});
        reference.Fill(0xffffffff, area);
        reference.Fill(kSelection, {bandLeft, area.top, bandRight, area.top + lineHeight});
        reference.Fill(kOutline, {area.left, area.top, area.right, area.top + 1});
        reference.Fill(kOutline, {area.left, area.bottom - 1, area.right, area.bottom});
        reference.Fill(kOutline, {area.left, area.top, area.left + 1, area.bottom});
        reference.Fill(kOutline, {area.right - 1, area.top, area.right, area.bottom});
        reference.Fill(kCaret, {bandRight, area.top + 1, bandRight + c.caretWidth, area.top + 1 + lineHeight});

        // FreeType's ink: black outside the band, white inside it.
        int32_t bound = 0;
        PixelSet black, white = FreeTypeInk(ft, selected, bandLeft, baseline, &bound);
        for (const auto& p : FreeTypeInk(ft, before + selected + after, left, baseline, &bound))
            if (p.first < bandLeft || p.first >= bandRight) black.insert(p);

        const std::vector<uint32_t> ours = PaintScreen(kBackground);
        PixelSet ourBlack, ourWhite;
        int32_t wrongFill = 0;
        for (int32_t y = 0; y < kScreenHeight; ++y)
            for (int32_t x = 0; x < kScreenWidth; ++x) {
                const uint32_t pixel = ours[size_t(y) * kScreenWidth + x] | 0xff000000u;
                const uint32_t expected = reference.At(x, y) | 0xff000000u;
                if (pixel == kInk && expected != kInk)
                    ourBlack.insert({x, y});
                else if (pixel == kSelectedInk && expected == kSelection)
                    ourWhite.insert({x, y});
                else if (pixel != expected)
                    ++wrongFill;
            }
        // Ink may only fall where text is; every other pixel is the reference's.
        EXPECT_EQ(wrongFill, 0);
        int32_t differing = 0;
        for (const PixelSet* set : {&black, &white})
            for (const auto& p : *set) differing += !(set == &black ? ourBlack : ourWhite).count(p);
        for (const auto& p : ourBlack) differing += !black.count(p);
        for (const auto& p : ourWhite) differing += !white.count(p);
        ASSERT_GT(black.size(), 100u);
        ASSERT_GT(white.size(), 20u);
        EXPECT_LE(differing, bound);
        std::printf("size %u: %d of %zu ink pixels differ from FreeType (bound %d)\n", c.size, differing,
                    black.size() + white.size(), bound);
        root->DeleteChild(edit->GetWin());
        made.clear();
    }
}

}  // namespace
