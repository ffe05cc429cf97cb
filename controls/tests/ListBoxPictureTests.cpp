// The list box's picture: an enabled and a disabled list painted into the headless screen,
// against a reference of pixman fills, bar and frame and FreeType's glyphs for each row,
// with the row colours (the colour prefix, the selected row, the disabled colour) checked
// pixel by pixel.
#include "controls/KRWinListBox.h"
#include "controls/tests/DrawingControlFixture.h"
#include "controls/tests/PictureReference.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using ctrltest::FreeTypeFace;
using ctrltest::FreeTypeInk;
using ctrltest::kDejaVuSans;
using ctrltest::PixmanBevel;
using ctrltest::PixmanFill;
using List = cIKRWinListBox;

constexpr uint32_t kBlack = 0xff000000, kWhite = 0xffffffff, kGreen = 0xff00ff00;
constexpr uint32_t kBar = 0xff3050a0, kRed = 0xffff0000, kCoral = 0xffc02020, kDisabled = 0xffa0a0a0;
constexpr uint32_t kLight = 0xff404040, kDark = 0xffc0c0c0;  // the shared frame colours
// Rows as items, and what each should show: the text after its prefix, or nothing.
// "#ffq000": green stops reading at "q" (blue is not read), so what did not read is 0.
const char* const kItems[] = {"Apples", "#00ff00Green", "##5", "#12", "Cherries from the orchard by the river",
                              "#ffq000Red"};
const char* const kShown[] = {"Apples", "Green", "#5", "", "Cherries from the orchard by the river", "Red"};

class ListBoxPictureTest : public controltest::ControlFixture {
protected:
    static constexpr uint32_t kFontSize = 12;

    void SetUp() override {
        controltest::ControlFixture::SetUp();
        font = OpenDejaVu(kFontSize);
        ASSERT_TRUE(font);
    }
    void TearDown() override {
        font.Reset();
        controltest::ControlFixture::TearDown();
    }

    struct Look {
        bool bar;                   // the highlight bar over the selected row
        bool sunken;                // bevel, else outline
        std::vector<uint32_t> ink;  // each row's text colour
    };

    cKRWinListBox* MakeList(cKRRect area) {
        auto* list = new cKRWinListBox;
        list->SetFont(font);
        list->SetColor(kKRListBoxColorText, kBlack & 0xffffff);
        list->SetColor(kKRListBoxColorSelectedText, kWhite & 0xffffff);
        list->SetColor(kKRListBoxColorHighlight, kBar & 0xffffff);
        list->SetAreaRect(&area);
        EXPECT_TRUE(root->AddChild(list));
        for (const char* item : kItems) list->InsertItem(item, List::kAtEnd, 0);
        list->SetSelection(0, false);
        return list;
    }

    // Compares the list's pixels with the reference of that look: outside the text rows
    // exactly, inside each row within a bound of FreeType's ink, every shared ink pixel in
    // the row's colour exactly.
    void ExpectLook(const std::vector<uint32_t>& screen, cKRWinListBox* list, const Look& look, const char* name) {
        SCOPED_TRACE(name);
        const int32_t w = list->GetWidth(), h = list->GetHeight(), left = list->GetLeft(), top = list->GetTop();
        int8_t gx = 0, gy = 0;
        list->GetGutters(&gx, &gy);
        const int32_t rh = list->GetRowHeight();
        std::vector<uint32_t> reference(size_t(w) * h);
        pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reference.data(), w * 4);
        PixmanFill(image, kWhite, {0, 0, w, h});
        if (look.bar) PixmanFill(image, kBar, {1, gy, w - 1, gy + rh});
        if (look.sunken) {
            PixmanBevel(image, {0, 0, w, h}, kLight, kDark);
        } else {
            PixmanFill(image, kLight, {0, 0, w, 1});
            PixmanFill(image, kLight, {0, h - 1, w, h});
            PixmanFill(image, kLight, {0, 0, 1, h});
            PixmanFill(image, kLight, {w - 1, 0, w, h});
        }
        pixman_image_unref(image);
        std::vector<uint32_t> ours(size_t(w) * h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ours[size_t(y) * w + x] = screen[size_t(top + y) * kScreenWidth + left + x] | 0xff000000u;
        // The text rows lie inside the gutters; everything else matches exactly.
        const cKRRect rows{gx - 1, gy, w - gx + 1, gy + rh * int32_t(std::size(kItems))};
        int32_t outside = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool inRows = x >= rows.left && x < rows.right && y >= rows.top && y < rows.bottom;
                if (!inRows) outside += ours[size_t(y) * w + x] != reference[size_t(y) * w + x];
            }
        EXPECT_EQ(outside, 0) << SaveDiffPNG(std::string("listbox-") + name, ours, reference, w, h);

        // FreeType's ink of each row (the characters whose advances fit, cut as ours is); a
        // descender may reach into the next row.
        FreeTypeFace ft(kDejaVuSans, kFontSize);
        ASSERT_NE(ft.face, nullptr);
        const size_t count = std::size(kItems);
        std::map<std::pair<int32_t, int32_t>, size_t> theirs;  // pixel -> row
        std::vector<size_t> inked(count, 0);
        for (size_t row = 0; row < count; ++row) {
            std::string fitting;
            int32_t advance = 0;
            for (unsigned char c : std::string(kShown[row])) {
                if (FT_Load_Char(ft.face, c, FT_LOAD_NO_AUTOHINT | FT_LOAD_TARGET_MONO)) break;
                advance += int32_t((ft.face->glyph->advance.x + 32) >> 6);
                if (advance > w - 2 * gx) break;
                fitting += char(c);
            }
            int32_t unused = 0;
            const int32_t baseline = gy + int32_t(row) * rh + font->GetBaseline();
            for (const auto& p : FreeTypeInk(ft.face, fitting, gx, baseline, &unused)) theirs[p] = row, ++inked[row];
        }
        // Our ink is what differs from the reference. Where FreeType has ink too it must be in
        // that row's colour exactly (monochrome glyphs); elsewhere, and where FreeType's ink
        // is missing, it counts against the row.
        std::vector<int32_t> differing(count, 0);
        for (int32_t y = rows.top; y < rows.bottom; ++y)
            for (int32_t x = rows.left; x < rows.right; ++x) {
                const uint32_t pixel = ours[size_t(y) * w + x], background = reference[size_t(y) * w + x];
                const auto expected = theirs.find({x, y});
                if (expected == theirs.end()) {
                    if (pixel != background) ++differing[size_t(std::clamp((y - gy) / rh, 0, int32_t(count) - 1))];
                } else if (const uint32_t colour = look.ink[expected->second]; colour != background) {
                    if (pixel == background)
                        ++differing[expected->second];
                    else
                        EXPECT_EQ(pixel, colour) << x << "," << y;
                }
            }
        for (size_t row = 0; row < count; ++row) {
            // Our scaler's hinting follows FreeType's: a tenth of a row's ink may differ.
            const int32_t bound = 2 + int32_t(inked[row] / 10);
            EXPECT_LE(differing[row], bound) << kItems[row] << ": " << inked[row] << " FreeType ink pixels";
            std::printf("%s %s: %d of %zu ink pixels differ from FreeType (bound %d)\n", name, kItems[row],
                        differing[row], inked[row], bound);
        }
        // The row with a prefix too short to read shows nothing.
        const int32_t emptyTop = gy + 3 * rh;
        for (int32_t y = emptyTop; y < emptyTop + rh - 2; ++y)
            for (int32_t x = rows.left; x < rows.right; ++x)
                EXPECT_EQ(ours[size_t(y) * w + x], reference[size_t(y) * w + x]) << x << "," << y;
    }

    cKRAutoRef<cIKRFont> font;
};

// Enabled: the selected row in colour 2 on the bar, the prefix's green, "##" as one "#", a
// prefix too short to read showing nothing, the long row cut at the width, a prefix with a
// digit that does not read in red; disabled: every
// row in colour 1, the bar still shown. One list sunken, one outlined.
TEST_F(ListBoxPictureTest, EnabledAndDisabledListsMatchPixmanAndFreeType) {
    const int32_t height = 7 * font->GetLineHeight() + 2;
    cKRWinListBox* enabled = MakeList({20, 20, 200, 20 + height});
    cKRWinListBox* disabled = MakeList({220, 20, 400, 20 + height});
    disabled->SetOutline(true);
    disabled->SetFlag(kKRWinFlagEnabled, false);
    const std::vector<uint32_t> screen = PaintScreen(0xff305070);
    ExpectLook(screen, enabled, {true, true, {kWhite, kGreen, kBlack, kBlack, kBlack, kRed}}, "enabled");
    ExpectLook(screen, disabled, {true, false, {kDisabled, kDisabled, kDisabled, kDisabled, kDisabled, kDisabled}}, "disabled");
}

// A translucent highlight draws no bar at all; the selected row keeps its colour.
TEST_F(ListBoxPictureTest, AHalfTransparentHighlightDrawsNoBar) {
    cKRWinListBox* list = MakeList({20, 20, 200, 20 + 7 * font->GetLineHeight() + 2});
    list->SetColor(kKRListBoxColorSelectedText, kCoral & 0xffffff);
    list->SetHighlightAlpha(0.5f);
    const std::vector<uint32_t> screen = PaintScreen(0xff305070);
    ExpectLook(screen, list, {false, true, {kCoral, kGreen, kBlack, kBlack, kBlack, kRed}}, "half");
}

// A character the font lacks (Japanese in a file name, on a machine without a CJK font)
// shows where it stands as the box, a hollow square half a line high in the row's text
// colour, never as blank space; the text after it goes on. The font is DejaVu Sans cut
// down to the lower-case letters, the space and the full stop (fontTools' subsetter:
// --unicodes=U+0020,U+002E,U+0061-007A --layout-features='' --notdef-outline).
TEST_F(ListBoxPictureTest, CharactersTheFontLacksShowAsBoxes) {
    cKRAutoRef<cIKRFont> lacking;
    ASSERT_TRUE(KRCreateInstance(cKRFont::kCLSID, lacking.Receive()));
    lacking->SetRenderer(drawer);
    lacking->SetPath(cKRString(platform::ProgramPathFromHostPath(std::string(KR_SOURCE_DIR) +
                                                                "/fonts/tests/data/sans-lowercase.ttf")));
    lacking->SetSize(kFontSize);
    lacking->SetRenderMode(kKRFontRenderMonochrome);
    lacking->SetTextEncoding(kKRFontEncodingUTF8);
    ASSERT_TRUE(lacking->Open());

    auto* list = new cKRWinListBox;
    list->SetFont(lacking);
    list->SetColor(kKRListBoxColorText, kBlack & 0xffffff);
    const cKRRect area{20, 20, 220, 20 + 3 * lacking->GetLineHeight()};
    list->SetAreaRect(&area);
    ASSERT_TRUE(root->AddChild(list));
    const std::string before = "name ", after = ".package";
    list->InsertItem((before + "\xE3\x81\x82\xE3\x82\xA2" + after).c_str(), List::kAtEnd, 0);  // "name あア.package"
    const std::vector<uint32_t> screen = PaintScreen(0xff305070);
    auto at = [&](int32_t x, int32_t y) { return screen[size_t(y) * kScreenWidth + x] | 0xff000000u; };

    int8_t gx = 0, gy = 0;
    list->GetGutters(&gx, &gy);
    const int32_t w = lacking->GetCellHeight() / 2;
    ASSERT_GE(w, 3);
    const int32_t left = area.left + gx + lacking->MeasureText(before.data(), uint32_t(before.size()));
    const int32_t top = area.top + gy;
    std::vector<uint32_t> expected = screen;
    int32_t wrong = 0;
    for (int32_t box = 0; box < 2; ++box)
        for (int32_t y = 0; y < w; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool edge = x == 0 || y == 0 || x == w - 1 || y == w - 1;
                const int32_t px = left + box * w + x, py = top + y;
                expected[size_t(py) * kScreenWidth + px] = edge ? kBlack : kWhite;
                wrong += at(px, py) != (edge ? kBlack : kWhite);
            }
    EXPECT_EQ(wrong, 0) << SaveDiffPNG("listbox-boxes", screen, expected, kScreenWidth, kScreenHeight);
    int32_t inkAfter = 0;
    const int32_t afterWidth = lacking->MeasureText(after.data(), uint32_t(after.size()));
    for (int32_t y = top; y < top + lacking->GetLineHeight(); ++y)
        for (int32_t x = left + 2 * w; x < left + 2 * w + afterWidth; ++x) inkAfter += at(x, y) == kBlack;
    EXPECT_GT(inkAfter, 0);
}

// A pop-up's background is a nine-part frame of cells a third of the image: corners copied,
// edges repeated, the centre left to the fill. A background image is drawn at the corner
// instead of the fill and sets the row height. Without a font nothing else is drawn, not
// even the frame.
TEST_F(ListBoxPictureTest, BackgroundImagesWithoutAFont) {
    const uint32_t cells[9] = {0xff800000, 0xff008000, 0xff000080, 0xff808000, 0xff800080,
                               0xff008080, 0xffc04000, 0xff40c000, 0xff4000c0};
    cKRAutoRef<cITovBuffer> nine = Make(9, 9, kTovFormatA8R8G8B8);
    cKRAutoRef<cITovBuffer> strip = Make(10, 40, kTovFormatA8R8G8B8);
    ASSERT_TRUE(nine->Lock(kTovLockWrite | 1));
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x) nine->SetPixel(x, y, cells[(y / 3) * 3 + x / 3]);
    nine->Unlock(kTovLockWrite | 1);
    ASSERT_TRUE(strip->Lock(kTovLockWrite | 1));
    strip->Clear(kCoral, nullptr);
    strip->Unlock(kTovLockWrite | 1);

    auto* popup = new cKRWinListBox(true);
    popup->SetDropBackground(nine);
    const cKRRect popupArea{20, 20, 50, 41};
    popup->SetAreaRect(&popupArea);
    ASSERT_TRUE(root->AddChild(popup));
    popup->SetFont(nullptr);
    auto* imaged = new cKRWinListBox;
    const cKRRect imagedArea{100, 20, 160, 100};
    imaged->SetAreaRect(&imagedArea);
    ASSERT_TRUE(root->AddChild(imaged));
    imaged->SetFont(nullptr);
    imaged->SetBackgroundImage(strip);
    imaged->SetMinRowHeight(5);
    EXPECT_EQ(imaged->GetRowHeight(), 40);

    const uint32_t background = 0xff305070;
    const std::vector<uint32_t> screen = PaintScreen(background);
    std::vector<uint32_t> reference(size_t(kScreenWidth) * kScreenHeight, background);
    pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kScreenWidth, kScreenHeight, reference.data(), kScreenWidth * 4);
    PixmanFill(image, kWhite, popupArea);
    const int32_t xs[4] = {20, 23, 47, 50}, ys[4] = {20, 23, 38, 41};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != 1 || column != 1)
                PixmanFill(image, cells[row * 3 + column], {xs[column], ys[row], xs[column + 1], ys[row + 1]});
    PixmanFill(image, kCoral, {100, 20, 110, 60});
    pixman_image_unref(image);
    int32_t differing = 0;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const size_t i = size_t(y) * kScreenWidth + x;
            differing += (screen[i] | 0xff000000u) != reference[i];
        }
    EXPECT_EQ(differing, 0) << SaveDiffPNG("listbox-backgrounds", screen, reference, kScreenWidth, kScreenHeight);
}

}  // namespace
