// The text window: its nine alignments on screen against FreeType's glyphs placed at the
// rectangles the alignments call for, its measuring and layout rules, its colours, and the
// control manager's text windows.
#include "controls/KRWinText.h"
#include "controls/tests/DrawingControlFixture.h"
#include "controls/tests/PictureReference.h"

#include <set>

using namespace controltest;
using ctrltest::FreeTypeFace;
using ctrltest::FreeTypeInk;
using ctrltest::PixelSet;

namespace {

// Gives the tests a DejaVu font of size 16 that is registered as the control manager's default, so
// text windows made through the fixture measure and draw with a font whose metrics the tests can
// ask for.
class TextWin : public ControlFixture {
protected:
    // The base fixture goes first, because registering the font needs its control manager. A font
    // that fails to open ends the set-up here, before a null font could be registered.
    void SetUp() override {
        ControlFixture::SetUp();
        font = OpenDejaVu(16);
        ASSERT_TRUE(font);
        controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font);
    }
    void TearDown() override {
        font.Reset();
        ControlFixture::TearDown();
    }
    cKRWinText* Concrete(cIKRWinText* text) { return static_cast<cKRWinText*>(text->GetWin()); }
    // Gives the expected line count for a wrapped caption by asking the font itself, so heights
    // can be checked without fixed numbers. It also leaves the shared font set to UTF-8.
    int32_t Lines(const std::string& text, int32_t width) {
        font->SetTextEncoding(kKRFontEncodingUTF8);
        return font->CountLinesSplit(text.data(), uint32_t(text.size()), width);
    }

    cKRAutoRef<cIKRFont> font;
};

// A text window that counts its invalidations.
class CountingText : public cKRWinText {
public:
    // Counts the call and then passes it on, so the window behaves as usual. The count keeps
    // growing through set-up, so a test has to compare it with a value read earlier.
    bool Invalidate() override {
        ++invalidations;
        return cKRWinText::Invalidate();
    }
    int invalidations = 0;
};

// The window is created directly and Init is not called on it, so it has no font yet. The values
// checked here are therefore those of the bare object, before the control manager's default font
// plays a part.
TEST_F(TextWin, NewTextWindowDefaults) {
    cKRAutoRef<cIKRWinText> text;
    ASSERT_TRUE(KRCreateInstance(cIKRWinText::kCLSID, text.Receive()));
    int8_t x = 0, y = 0;
    ASSERT_TRUE(text->GetGutters(&x, &y));
    // Converted to int so that a failure prints numbers rather than characters.
    EXPECT_EQ(std::make_pair(int(x), int(y)), std::make_pair(2, 2));
    EXPECT_TRUE(text->TestFlag(kKRWinTextWrapped));
    EXPECT_TRUE(text->IsOpaque());
    EXPECT_FALSE(text->TestFlag(kKRWinTextNotify | kKRWinTextDebugFrame));
    // Starts at a value that is no alignment, so the check below passes only if GetAlign really
    // wrote its result.
    uint32_t value = 99;
    ASSERT_TRUE(text->GetAlign(&value));
    EXPECT_EQ(value, kKRWinTextLeftTop);
    EXPECT_FALSE(text->GetFontId(&value));
    EXPECT_FALSE(text->GetColor(0, &value));  // never set
    EXPECT_FALSE(text->GetWin()->TestFlag(kKRWinFlagAcceptFocus));
    EXPECT_EQ(Concrete(text)->TextRect(), (cKRRect{0, 0, 8, 8}));
    // Without a font there is no default colour to go back to, and nothing is measured.
    EXPECT_FALSE(text->ResetColor(0));
    EXPECT_FALSE(text->GetColor(0, &value));
    // Without a font the measurement is one by one rather than empty.
    EXPECT_EQ(Concrete(text)->MeasureText(true, true), (cKRRect{0, 0, 1, 1}));
    // Bad indices and alignments change nothing.
    EXPECT_FALSE(text->SetColor(2, 0x123456));
    // Alignments run from 0 to 8, so 9 is the first one out of range.
    EXPECT_FALSE(text->SetAlign(9));
    ASSERT_TRUE(text->GetAlign(&value));
    EXPECT_EQ(value, kKRWinTextLeftTop);
}

// Each alignment, wrapped onto two lines and on one line: the text rectangle is where the
// alignment puts it, and the ink is FreeType's glyphs on those lines, justified in it.
TEST_F(TextWin, NineAlignmentsMatchFreeTypeAtTheirRectangles) {
    // A second, independent rendering of the same typeface and size. The expected ink comes from
    // it, while the line height and baseline come from the font under test.
    FreeTypeFace ft(kDejaVuSans, 16);
    ASSERT_NE(ft.face, nullptr);
    constexpr uint32_t kBackground = 0xff203020, kFill = 0xff000040, kInk = 0xffffffff;
    const std::string first = "Sphinx of black quartz,", second = "judge my vow";
    // The wrap width leaves no doubt where the line breaks.
    const int32_t wrapWidth = ft.Width(first) + 12;
    // The 12 spare pixels must be narrower than " judge". Otherwise the first line could take one
    // more word and the expected split into two lines would be wrong.
    ASSERT_LT(wrapWidth, ft.Width(first + " judge"));
    const int32_t lineHeight = font->GetLineHeight(), baseline = font->GetBaseline();

    // A wrapped block is as high as its lines times the line height, but a single unwrapped line
    // is as high as the font's cell. The two can differ, which moves the centred and bottom
    // positions.
    const struct {
        bool wrapped;
        std::vector<std::string> lines;
        int32_t height;  // of the text block
    } modes[] = {{true, {first, second}, 2 * lineHeight}, {false, {second}, font->GetCellHeight()}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.wrapped ? "wrapped" : "one line");
        // The 4 is two gutters of 2, which leaves exactly wrapWidth for the text. Three line
        // heights leave room around a block of two lines, so top, middle and bottom give different
        // places.
        const int32_t width = wrapWidth + 4, height = 3 * lineHeight;
        std::vector<cIKRWinText*> windows;
        PixmanPicture background(kScreenWidth, kScreenHeight);
        background.Fill(kBackground, {0, 0, kScreenWidth, kScreenHeight});
        PixelSet theirs;
        int32_t bound = 0;
        // The remainder by 3 picks top, middle or bottom and the quotient picks left, centre or
        // right. Alignment 5, for example, is bottom (5 % 3 = 2) and centred (5 / 3 = 1). The
        // windows are laid out in a grid by the same two numbers, so none overlap.
        for (uint32_t alignment = 0; alignment < 9; ++alignment) {
            const cKRRect area{10 + int32_t(alignment % 3) * (width + 10), 10 + int32_t(alignment / 3) * (height + 10),
                               10 + int32_t(alignment % 3) * (width + 10) + width,
                               10 + int32_t(alignment / 3) * (height + 10) + height};
            cIKRWinText* text = MakeControl<cIKRWinText>(area);
            ASSERT_NE(text, nullptr);
            text->GetWin()->SetFillColor(0, 0, 0x40);
            text->SetColor(0, kInk & 0xffffff);
            // The second colour is black, which differs from both the fill and the screen
            // background. If it were drawn anywhere, the background comparison below would fail.
            text->SetColor(1, 0);
            text->SetFlag(kKRWinTextWrapped, mode.wrapped);
            ASSERT_TRUE(text->SetAlign(alignment));
            const std::string caption = mode.wrapped ? first + " " + second : second;
            ASSERT_TRUE(text->SetText(caption.c_str()));
            windows.push_back(text);
            background.Fill(kFill, area);

            // Where the alignment puts the block: top at the gutter, middle centred (toward
            // zero), bottom at the gutter.
            const int32_t top = alignment % 3 == 0   ? 2
                                : alignment % 3 == 1 ? (height - mode.height) / 2
                                                     : height - 2 - mode.height;
            // With top alignment the rectangle reaches down to the bottom gutter, whatever the
            // height of the text. With the other two it is exactly as high as the block.
            const cKRRect expected{2, top, width - 2, alignment % 3 == 0 ? height - 2 : top + mode.height};
            EXPECT_EQ(Concrete(text)->TextRect(), expected) << "alignment " << alignment;

            for (size_t i = 0; i < mode.lines.size(); ++i) {
                const std::string& line = mode.lines[i];
                const int32_t lineWidth = ft.Width(line), rectWidth = expected.right - expected.left;
                // Centring halves the two widths separately, and this is not the same as halving
                // their difference. For a rectangle of 100 and a line of 51 it gives 50 - 25 = 25,
                // while 49 / 2 would give 24.
                const int32_t x = alignment / 3 == 0   ? expected.left
                                  : alignment / 3 == 1 ? expected.left + (rectWidth / 2 - lineWidth / 2)
                                                       : expected.right - lineWidth;
                int32_t pen = area.left + x;
                const int32_t base = area.top + expected.top + int32_t(i) * lineHeight + baseline;
                for (char c : line) {
                    ASSERT_TRUE(ft.Load(c));
                    const FT_GlyphSlot slot = ft.face->glyph;
                    const FT_Bitmap& b = slot->bitmap;
                    // The glyph bitmap has one bit per pixel, with the leftmost pixel in the
                    // highest bit. Column 10 is thus in byte 1 of its row under the mask 0x20.
                    // FreeType measures bitmap_top upwards from the baseline while screen rows
                    // grow downwards, so it is subtracted.
                    for (uint32_t gy = 0; gy < b.rows; ++gy)
                        for (uint32_t gx = 0; gx < b.width; ++gx)
                            if (b.buffer[gy * uint32_t(b.pitch) + gx / 8] & (0x80 >> (gx % 8)))
                                theirs.insert({pen + slot->bitmap_left + int32_t(gx), base - slot->bitmap_top + int32_t(gy)});
                    // Each glyph may differ by about half the outline of its box, because two
                    // rasterisers can disagree on edge pixels. The allowance adds up over all nine
                    // windows, as the differences do.
                    bound += 2 + int32_t(b.width + b.rows);
                    pen += ft.Advance();
                }
            }
        }
        // One painting covers all nine windows, so the comparison also shows that no window draws
        // outside its own area.
        const std::vector<uint32_t> ours = PaintScreen(kBackground);
        PixelSet ink;
        for (int32_t y = 0; y < kScreenHeight; ++y)
            for (int32_t x = 0; x < kScreenWidth; ++x) {
                const uint32_t pixel = ours[size_t(y) * kScreenWidth + x] | 0xff000000u;
                // Pixels are sorted by exact colour, so glyphs have to be drawn without smoothing.
                // A blended edge pixel is neither ink nor background and fails the assertion.
                if (pixel == kInk)
                    ink.insert({x, y});
                else
                    ASSERT_EQ(pixel, background.At(x, y)) << x << "," << y;
            }
        // Guards against a comparison that passes because there is hardly any reference ink to
        // compare.
        ASSERT_GT(theirs.size(), 500u);
        int32_t differing = 0;
        // Differences are counted in both directions, so missing ink and surplus ink both matter.
        // A pixel drawn in the wrong place can count twice.
        for (const auto& p : ink) differing += !theirs.count(p);
        for (const auto& p : theirs) differing += !ink.count(p);
        EXPECT_LE(differing, bound) << ink.size() << " ink pixels against " << theirs.size();
        std::printf("%s: %d of %zu ink pixels differ from FreeType (bound %d)\n", mode.wrapped ? "wrapped" : "one line",
                    differing, theirs.size(), bound);

        // Text offsets are kept, not shown.
        for (cIKRWinText* text : windows) ASSERT_TRUE(text->SetTextOffsets(5, -5));
        EXPECT_EQ(PaintScreen(kBackground), ours);
        // The next mode puts its windows at the same places, so this mode's windows must leave the
        // root first or they would be painted along with them.
        for (cIKRWinText* text : windows) root->DeleteChild(text->GetWin());
        made.clear();
    }
}

TEST_F(TextWin, LayoutAndMeasuringEdgeCases) {
    const int32_t lineHeight = font->GetLineHeight();
    // An empty caption leaves the text rectangle where it was.
    cIKRWinText* empty = MakeControl<cIKRWinText>({0, 0, 100, 50});
    // Both the new alignment and the new size would move the rectangle of a window with text. Here
    // it keeps the value it had on creation.
    empty->SetAlign(kKRWinTextRightBottom);
    empty->GetWin()->SetSize(120, 70);
    EXPECT_EQ(Concrete(empty)->TextRect(), (cKRRect{0, 0, 8, 8}));

    // Narrower than twice the gutter: wrapped text is measured at width 1.
    const std::string word = "abc def";
    // The gutters take 4 of the 3 pixels, which would leave a width of -1 to wrap at.
    cIKRWinText* narrow = MakeControl<cIKRWinText>({0, 0, 3, 50});
    narrow->SetText(word.c_str());
    EXPECT_EQ(Concrete(narrow)->MeasureText(false, false), (cKRRect{0, 0, 1, Lines(word, 1) * lineHeight}));

    // Fitted to the width: at most 60 line heights wide.
    std::string longText;
    while (font->MeasureText(longText.data(), uint32_t(longText.size())) < 150 * lineHeight) longText += "words and ";
    // The starting size of 10 by 10 has no influence on the fitted width. The text is at least 150
    // line heights long, so at the limit of 60 it needs three lines or more.
    cIKRWinText* fitted = MakeControl<cIKRWinText>({5, 5, 10, 10});
    fitted->SetText(longText.c_str());
    ASSERT_TRUE(fitted->AutoFit(true, false));
    EXPECT_EQ(fitted->GetWin()->GetWidth(), 60 * lineHeight + 4);
    EXPECT_EQ(fitted->GetWin()->GetHeight(), Lines(longText, 60 * lineHeight) * lineHeight + 4);
    EXPECT_GT(fitted->GetWin()->GetHeight(), 2 * lineHeight);
    // A short text keeps its own width; per line, the widest line counts.
    fitted->SetText("short");
    ASSERT_TRUE(fitted->AutoFit(true, false));
    EXPECT_EQ(fitted->GetWin()->GetWidth(), font->MeasureText("short", 5) + 4);
    fitted->SetText("a\nwidest line\nmid");
    ASSERT_TRUE(fitted->AutoFit(true, true));
    // The measured string includes the line break before the words, 12 characters in all, because
    // the break counts towards the width of the line that it starts.
    EXPECT_EQ(fitted->GetWin()->GetWidth(), font->MeasureText("\nwidest line", 12) + 4);
    EXPECT_EQ(fitted->GetWin()->GetHeight(), 3 * lineHeight + 4);
    // Not wrapped: the extent of the whole text on one line.
    fitted->SetFlag(kKRWinTextWrapped, false);
    fitted->SetText("one line");
    // Without wrapping, the width follows the text even though the first argument is false.
    ASSERT_TRUE(fitted->AutoFit(false, false));
    EXPECT_EQ(fitted->GetWin()->GetWidth(), font->MeasureText("one line", 8) + 4);
    EXPECT_EQ(fitted->GetWin()->GetHeight(), font->GetCellHeight() + 4);

    // A huge line spacing cannot make a negative or empty size.
    font->SetSpacing(0, 100000000);
    fitted->SetFlag(kKRWinTextWrapped, true);
    fitted->SetText(longText.c_str());
    const cKRRect huge = Concrete(fitted)->MeasureText(true, false);
    EXPECT_GE(huge.right, 1);
    EXPECT_GE(huge.bottom, 1);
    ASSERT_TRUE(fitted->AutoFit(true, false));
    EXPECT_GT(fitted->GetWin()->GetWidth(), 0);
    EXPECT_GT(fitted->GetWin()->GetHeight(), 0);
}

// Without text only the opaque background and the debug frame are drawn; a clear window
// leaves what is behind it.
TEST_F(TextWin, EmptyCaptionDrawsTheBackgroundAndTheDebugFrame) {
    constexpr uint32_t kBackground = 0xff102030;
    cIKRWinText* framed = MakeControl<cIKRWinText>({10, 10, 60, 40});
    framed->GetWin()->SetFillColor(0x50, 0x60, 0x70);
    ASSERT_TRUE(framed->SetDebugFrame(true, 0xffe0c000));
    cIKRWinText* clear = MakeControl<cIKRWinText>({70, 10, 120, 40});
    // This window gets no fill in the reference, just its frame, so the screen background has to
    // show through inside it.
    clear->SetOpaque(false);
    clear->SetDebugFrame(true, 0xff00e0c0);
    cIKRWinText* hidden = MakeControl<cIKRWinText>({130, 10, 180, 40});
    hidden->GetWin()->SetFillColor(0x90, 0x10, 0x10);
    hidden->SetDebugFrame(true, 0xffffffff);
    // Switching the frame off again leaves the fill alone, so the reference has a plain rectangle
    // here.
    hidden->SetDebugFrame(false, 0xffffffff);
    bool on = false;
    uint32_t colour = 0;
    ASSERT_TRUE(framed->GetDebugFrame(&on, &colour));
    EXPECT_TRUE(on);
    EXPECT_EQ(colour, 0xffe0c000u);
    const std::vector<uint32_t> ours = PaintScreen(kBackground);

    PixmanPicture reference(kScreenWidth, kScreenHeight);
    reference.Fill(kBackground, {0, 0, kScreenWidth, kScreenHeight});
    // Right and bottom lie just outside the rectangle, so the last lines are one pixel further in.
    // For {10, 10, 60, 40} the upright lines are at x 10 and 59 and the level ones at y 10 and 39.
    const auto frame = [&](uint32_t argb, cKRRect r) {
        reference.Line(argb, r.left, r.top, r.right - 1, r.top);
        reference.Line(argb, r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
        reference.Line(argb, r.left, r.top, r.left, r.bottom - 1);
        reference.Line(argb, r.right - 1, r.top, r.right - 1, r.bottom - 1);
    };
    reference.Fill(0xff506070, {10, 10, 60, 40});
    frame(0xffe0c000, {10, 10, 60, 40});
    frame(0xff00e0c0, {70, 10, 120, 40});
    reference.Fill(0xff901010, {130, 10, 180, 40});
    for (int32_t y = 0; y < kScreenHeight; ++y)
        for (int32_t x = 0; x < kScreenWidth; ++x)
            ASSERT_EQ(ours[size_t(y) * kScreenWidth + x] | 0xff000000u, reference.At(x, y)) << x << "," << y;
}

TEST_F(TextWin, OnlyChangesInvalidate) {
    // Built by hand rather than through MakeControl, so that the object in the window tree is the
    // counting subclass.
    auto* window = new CountingText;
    const cKRRect area{0, 0, 100, 40};
    window->SetAreaRect(&area);
    ASSERT_TRUE(root->AddChild(window));
    cIKRWinText* text = window->GetTextInterface();
    text->SetText("x");
    // Setting up has already invalidated the window an unspecified number of times, so what
    // follows is measured from here.
    const int before = window->invalidations;
    ASSERT_TRUE(text->SetAlign(kKRWinTextCenter));
    EXPECT_EQ(window->invalidations, before + 1);
    ASSERT_TRUE(text->SetAlign(kKRWinTextCenter));  // the same again
    EXPECT_EQ(window->invalidations, before + 1);
    // The gutters really change, from the default 2 to 4, so the unchanged count is not simply the
    // case of setting the same value again.
    ASSERT_TRUE(text->SetGutters(4, 4));  // layout only
    EXPECT_EQ(window->invalidations, before + 1);
}

TEST_F(TextWin, FontDefaultColoursDrawInTheFontsOwnColour) {
    font->SetColors(graphics->PackScreenColor(255, 0, 0), graphics->PackScreenColor(0, 0, 0));
    cIKRWinText* text = MakeControl<cIKRWinText>({20, 20, 200, 60});
    text->SetText("Hello");
    uint32_t rgb = 0;
    ASSERT_TRUE(text->GetColor(0, &rgb));
    EXPECT_EQ(rgb, 0xff0000u);
    EXPECT_TRUE(text->TestFlag(kKRWinTextFontColors));
    // Collects the distinct colours on screen other than black. Comparing the result with a set of
    // one colour shows both that the text was drawn and that no other shade appeared.
    const auto inkColours = [&] {
        std::set<uint32_t> colours;
        for (uint32_t pixel : PaintScreen(0xff000000))
            if ((pixel & 0xffffff) != 0) colours.insert(pixel | 0xff000000u);
        return colours;
    };
    // The window is opaque, so its fill must be black too, or it would be collected as if it were
    // ink.
    text->GetWin()->SetFillColor(0, 0, 0);
    EXPECT_EQ(inkColours(), std::set<uint32_t>{0xffff0000});
    // The font's colour changes show while the window keeps to the font's colours.
    font->SetColors(graphics->PackScreenColor(0, 255, 0), graphics->PackScreenColor(0, 0, 0));
    EXPECT_EQ(inkColours(), std::set<uint32_t>{0xff00ff00});
    // A colour of its own ends that.
    ASSERT_TRUE(text->SetColor(0, 0x0000ff));
    EXPECT_FALSE(text->TestFlag(kKRWinTextFontColors));
    EXPECT_EQ(inkColours(), std::set<uint32_t>{0xff0000ff});
    // With a font present the reset succeeds and the window follows the font's colours again,
    // unlike in the test of the defaults, where there is no font.
    ASSERT_TRUE(text->ResetColor(0));
    EXPECT_TRUE(text->TestFlag(kKRWinTextFontColors));
}

TEST_F(TextWin, FontIdsComeFromTheControlManager) {
    cKRAutoRef<cIKRFont> other = OpenDejaVu(24);
    controls->SetFont(0x1234, other);
    cIKRWinText* text = MakeControl<cIKRWinText>({0, 0, 50, 50});
    EXPECT_EQ(Concrete(text)->GetFont(), font.Get());  // the default font at Init
    ASSERT_TRUE(text->SetFontId(0x1234));
    EXPECT_EQ(Concrete(text)->GetFont(), other.Get());
    uint32_t id = 0;
    ASSERT_TRUE(text->GetFontId(&id));
    EXPECT_EQ(id, 0x1234u);
    // The call reports success even for an unknown id. The check after it shows that the window
    // still uses the font it had.
    ASSERT_TRUE(text->SetFontId(0x9999));  // unknown: the font stays
    EXPECT_EQ(Concrete(text)->GetFont(), other.Get());
    // Before Init an unknown id falls back to the default font.
    cKRAutoRef<cIKRWinText> fresh;
    ASSERT_TRUE(KRCreateInstance(cIKRWinText::kCLSID, fresh.Receive()));
    // Before Init there is no earlier font to keep, so the unknown id is resolved during Init and
    // ends at the default font.
    fresh->SetFontId(0x9999);
    ASSERT_TRUE(fresh->GetWin()->Init());
    EXPECT_EQ(Concrete(fresh)->GetFont(), font.Get());
}

TEST_F(TextWin, ControlManagerMakesOneLineTextWindows) {
    font->SetColors(graphics->PackScreenColor(10, 20, 30), kKRFontOwnColor);
    cKRAutoRef<cIKRWinText> text;
    // The window comes back already fitted to its caption: the text's width and the cell height,
    // each with two gutters of 2 added. It also differs from a bare text window in being clear,
    // unwrapped and centred vertically.
    ASSERT_TRUE(controls->CreateText(7, "Hello", text.ReceiveVoid()));
    EXPECT_EQ(text->GetWin()->GetId(), 7u);
    EXPECT_STREQ(text->GetWin()->GetCaption(), "Hello");
    uint32_t value = 0;
    ASSERT_TRUE(text->GetAlign(&value));
    EXPECT_EQ(value, kKRWinTextLeftCenter);
    EXPECT_FALSE(text->IsOpaque());
    EXPECT_FALSE(text->TestFlag(kKRWinTextWrapped));
    EXPECT_TRUE(text->GetWin()->TestFlag(kKRWinFlagBufferTransparent));
    ASSERT_TRUE(text->GetColor(0, &value));
    // The font's own colour 10, 20, 30 in hexadecimal, with red in the highest byte.
    EXPECT_EQ(value, 0x0a141eu);
    EXPECT_EQ(text->GetWin()->GetWidth(), font->MeasureText("Hello", 5) + 4);
    EXPECT_EQ(text->GetWin()->GetHeight(), font->GetCellHeight() + 4);

    // The standard text control is one of these, with an empty caption.
    cKRAutoRef<cIKRWin> standard;
    ASSERT_TRUE(controls->CreateStandardControl(cIKRWinCtrlMgr::kStandardTextID, cIKRWin::kIID,
                                                reinterpret_cast<void**>(standard.Receive())));
    EXPECT_STREQ(standard->GetCaption(), "");
    EXPECT_EQ(standard->GetId(), 0u);
    cKRAutoRef<cIKRWinText> face;
    EXPECT_TRUE(KRQueryInterface(standard.Get(), face.Receive()));
    // Starts at a known address, so the last check can tell that a refused interface leaves the
    // caller's pointer as it was instead of clearing it.
    void* untouched = &value;
    EXPECT_FALSE(controls->CreateStandardControl(cIKRWinCtrlMgr::kStandardTextID, 0x5555, &untouched));
    EXPECT_EQ(untouched, &value);
}

}  // namespace
