// The composition window drawn by the window system against a reference: pixman fills for
// the background, the attribute underlines and the caret, FreeType glyphs for the text.
#include "controls/KRWinIMECompositionWin.h"
#include "controls/tests/DrawingControlFixture.h"
#include "controls/tests/PictureReference.h"

#include <cstdio>
#include <string>

using namespace controltest;
using ctrltest::FreeTypeFace;
using ctrltest::FreeTypeInk;
using ctrltest::PixelSet;

namespace {

// Paints one composition window over a plain background and compares the screen pixel by pixel
// with a picture built without it. The reference holds only solid fills, while the glyph pixels of
// FreeType are kept apart as a set of coordinates. Both take their geometry from the window's own
// rectangle, the font's metrics and FreeType's widths. Each screen pixel is then sorted into
// matching fill, glyph ink or wrong fill. Fills must match exactly, while glyph ink may differ up
// to the bound that FreeTypeInk() reports.
class CompositionPicture : public ControlFixture {};

TEST_F(CompositionPicture, AttributeRunsAreUnderlinedBelowTheirCharacters) {
    constexpr uint32_t kBackground = 0xff203020, kInk = 0xff000000, kRed = 0xffc00000, kWhite = 0xffffffff;
    constexpr uint32_t kSize = 18;
    cKRAutoRef<cIKRFont> font = OpenDejaVu(kSize);
    ASSERT_TRUE(font);
    FreeTypeFace ft(kDejaVuSans, kSize);
    ASSERT_NE(ft.face, nullptr);

    cKRAutoRef<cKRWinIMECompositionWin> window;
    window.Adopt(static_cast<cKRWinIMECompositionWin*>(static_cast<cIKRWin*>(cKRWinIMECompositionWin::Create())));
    window->AddRef();
    ASSERT_TRUE(window->SetFont(font));
    ASSERT_TRUE(root->AddChild(window.Get()));
    // Input under "Sp", the converting target (two pixels) under "hi", none under "n",
    // converted (red) under "x"; the cursor after "Sphi".
    const std::string text = "Sphinx";
    // Copying byte by byte into UTF-16 units works only because the text is ASCII: six bytes give
    // six units, one for each entry of attributes.
    const std::u16string units(text.begin(), text.end());
    const uint8_t attributes[] = {1, 1, 2, 2, 0, 3};
    sKRWinIMEComposition record;
    record.text = units.c_str();
    record.attributes = attributes;
    record.length = uint32_t(units.size());
    record.cursor = 4;
    ASSERT_TRUE(window->SetComposition(&record));

    const cKRRect area{window->GetLeft(), window->GetTop(), window->GetRight(), window->GetBottom()};
    ASSERT_EQ(area.Width(), ft.Width(text) + 4) << "the text's width and the slack";
    const int32_t baseline = area.top + font->GetBaseline();
    // The underline starts a fifth of the cell height below the baseline, but no lower than the
    // window's last row. With a baseline of 17, a cell height of 21 and a window 20 high, 17 + 4 =
    // 21 is cut to 19.
    const int32_t underline = area.top + std::min(font->GetBaseline() + font->GetCellHeight() / 5, int32_t(area.Height()) - 1);
    PixmanPicture reference(kScreenWidth, kScreenHeight);
    reference.Fill(kBackground, {0, 0, kScreenWidth, kScreenHeight});
    reference.Fill(kWhite, area);
    int32_t pen = area.left;
    for (size_t i = 0; i < text.size(); ++i) {
        const int32_t advance = ft.Width(text.substr(i, 1));
        // Only the converting target is two pixels thick. Adjacent characters get fills that
        // touch, so "hi" shows one unbroken line.
        const int32_t thickness = attributes[i] == 2 ? 2 : 1;
        if (attributes[i] != 0)
            reference.Fill(attributes[i] == 3 ? kRed : kInk, {pen, underline, pen + advance, underline + thickness});
        pen += advance;
    }
    const int32_t caret = area.left + ft.Width(text.substr(0, 4));
    // The caret is one pixel wide and starts where the underline of "i" ends; "n" has attribute 0,
    // so no underline continues on its right.
    reference.Fill(kInk, {caret, area.top, caret + 1, area.top + int32_t(window->GetLineHeight())});

    int32_t bound = 0;
    const PixelSet ink = FreeTypeInk(ft, text, area.left, baseline, &bound);
    const std::vector<uint32_t> ours = PaintScreen(kBackground);
    PixelSet ourInk;
    int32_t wrongFill = 0;
    for (int32_t y = 0; y < kScreenHeight; ++y)
        for (int32_t x = 0; x < kScreenWidth; ++x) {
            // Alpha is forced to opaque on both sides, so only the colour channels are compared.
            const uint32_t pixel = ours[size_t(y) * kScreenWidth + x] | 0xff000000u;
            const uint32_t expected = reference.At(x, y) | 0xff000000u;
            // Black where no fill is black counts as our glyph ink, even where FreeType has none;
            // the count below charges such strays to the bound. Any other mismatch is a wrong
            // fill, unless a glyph crosses a black fill there.
            if (pixel == kInk && expected != kInk)
                ourInk.insert({x, y});
            else if (pixel != expected && !(expected == kInk && ink.count({x, y})))
                ++wrongFill;
        }
    // Only glyphs may differ from the fills: the underlines and the caret are exact.
    if (wrongFill != 0)
        ADD_FAILURE() << wrongFill << " pixels differ; see "
                      << SaveDiffPNG("composition", ours, reference.pixels, kScreenWidth, kScreenHeight);
    int32_t differing = 0;
    // Glyph pixels lying on a black fill are left out, because the loop above never puts them into
    // ourInk and they would count as missing.
    for (const auto& p : ink) differing += !ourInk.count(p) && (reference.At(p.first, p.second) | 0xff000000u) != kInk;
    for (const auto& p : ourInk) differing += !ink.count(p);
    // Guards against an empty comparison: with no ink on either side, the difference would be zero
    // and pass.
    ASSERT_GT(ink.size(), 100u);
    EXPECT_LE(differing, bound);
    std::printf("%d of %zu ink pixels differ from FreeType (bound %d)\n", differing, ink.size(), bound);
    root->DeleteChild(window.Get());
}

}  // namespace
