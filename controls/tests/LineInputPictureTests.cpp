// The line input on screen against pixman: the fill, the flat and double-bevelled outlines,
// and the caret of a focused field.
#include "controls/KRWinLineInput.h"
#include "controls/tests/DrawingControlFixture.h"

using namespace controltest;

namespace {

using LineInputPicture = ControlFixture;

TEST_F(LineInputPicture, FillOutlinesAndCaretMatchPixman) {
    constexpr uint32_t kBackground = 0xff203040, kFill = 0xff8090a0, kRed = 0xffff0000;
    constexpr uint32_t kBevel[4] = {0xffe0e0e0, 0xff404040, 0xffc0c000, 0xff006000};
    const cKRRect flatArea{10, 10, 110, 34}, bevelArea{10, 50, 110, 74};
    cKRAutoRef<cIKRFont> font = OpenDejaVu(12);

    auto* flat = MakeControl<cIKRWinLineInput>(flatArea);
    auto* bevel = MakeControl<cIKRWinLineInput>(bevelArea);
    ASSERT_TRUE(flat && bevel);
    for (cIKRWinLineInput* input : {flat, bevel}) {
        input->SetFont(font);
        input->GetWindow()->SetFillColorWord(kFill & 0xffffff);
    }
    cIKRWin* window = flat->GetWindow();
    flat->SetOutlineMode(kKRLineInputOutlineFlat);
    flat->SetFlatOutlineColor(window->MakeDeviceColorRGB(kRed & 0xffffff));
    bevel->SetOutlineMode(kKRLineInputOutline3DEx);
    for (uint32_t i = 0; i < 4; ++i) bevel->SetOutlineColor(i, window->MakeDeviceColorRGB(kBevel[i] & 0xffffff));
    manager->SetFocus(bevel->GetWindow());
    const std::vector<uint32_t> ours = PaintScreen(kBackground);

    PixmanPicture reference(kScreenWidth, kScreenHeight);
    reference.Fill(kBackground, {0, 0, kScreenWidth, kScreenHeight});
    // Light over the whole top row and left column, dark over the rest of the other two.
    const auto frame = [&](cKRRect r, uint32_t light, uint32_t dark) {
        reference.Line(light, r.left, r.top, r.right - 1, r.top);
        reference.Line(light, r.left, r.top, r.left, r.bottom - 1);
        reference.Line(dark, r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
        reference.Line(dark, r.right - 1, r.top + 1, r.right - 1, r.bottom - 1);
    };
    reference.Fill(kFill, flatArea);
    frame(flatArea, kRed, kRed);
    reference.Fill(kFill, bevelArea);
    // The empty focused field's caret: one pixel wide at the left gutter less one, inset by
    // its width from the line's top and bottom.
    const int32_t lineHeight = font->GetLineHeight();
    const int32_t lineTop = bevelArea.top + (bevelArea.bottom - bevelArea.top - lineHeight) / 2;
    reference.Fill(0xff000000, {bevelArea.left + 1, lineTop + 1, bevelArea.left + 2, lineTop + lineHeight - 1});
    frame({bevelArea.left + 1, bevelArea.top + 1, bevelArea.right - 1, bevelArea.bottom - 1}, kBevel[2], kBevel[3]);
    frame(bevelArea, kBevel[0], kBevel[1]);

    for (int32_t y = 0; y < kScreenHeight; ++y)
        for (int32_t x = 0; x < kScreenWidth; ++x)
            ASSERT_EQ(ours[size_t(y) * kScreenWidth + x] | 0xff000000u, reference.At(x, y))
                << x << "," << y << "; pictures in "
                << SaveDiffPNG("LineInput", ours, reference.pixels, kScreenWidth, kScreenHeight);
}

}  // namespace
