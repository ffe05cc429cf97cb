// Text through the font object: a drawn line against FreeType's rendering, and the
// measuring, fitting, wrapping and drawing operations.
#include "FontTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cmath>
#include <set>

using namespace fonttest;

namespace {

// Checks the font object's text operations mostly against each other: expected widths and heights
// come from the font's own MeasureText and GetLineHeight, so the tests pin relations between
// calls, not fixed pixel numbers. Drawing tests clear a buffer to zero, draw, and reduce the
// result to a set of inked positions with InkOf. One test compares that set with glyphs that
// FreeType renders on its own. Text lengths and returned counts are in the units of the font's
// encoding: 16-bit units as OpenFont sets it up, bytes after SetTextEncoding(8).
class FontTextTest : public FontFixture {};

// Holds a FreeType library and one face for the length of a test. The face stays null when the
// file cannot be opened, so a test has to check it before use.
struct FreeTypeFace {
    explicit FreeTypeFace(const std::string& path) {
        FT_Init_FreeType(&library);
        // TrueType glyphs are grid-fitted by their own programs, as FreeType's classic
        // interpreter does without its auto-hinter.
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        // The interpreter version belongs to the library's TrueType driver, not to a face, so it
        // is set before the face is opened.
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0) face = nullptr;
    }
    // The face goes first, since closing the library also ends the faces that belong to it.
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

// Any nonzero pixel value counts as ink, so the buffer must have been cleared to 0 and the text
// colour must not be 0. The set holds positions only, which lets buffers of different pixel
// formats be compared.
PixelSet InkOf(cITovBuffer* buffer) {
    PixelSet ink;
    for (int32_t y = 0; y < buffer->GetHeight(); ++y)
        for (int32_t x = 0; x < buffer->GetWidth(); ++x)
            if (buffer->GetPixel(x, y) != 0) ink.insert({x, y});
    return ink;
}

TEST_F(FontTextTest, DejaVuLineMatchesFreeTypeWithinTheScanConverterBound) {
    const std::u16string text = u"Sphinx of black quartz, judge my vow!";
    FreeTypeFace ft(kDejaVuSans);
    ASSERT_NE(ft.face, nullptr);
    for (uint32_t size : {11u, 16u, 24u}) {
        SCOPED_TRACE(size);
        auto font = OpenFont(kDejaVuSans, size, 1);
        auto target = MakeBuffer(640, 48, kTovFormatA8R8G8B8);
        target->Clear(0, nullptr);
        const int32_t x0 = 3, y0 = 5;
        ASSERT_TRUE(font->DrawText(target.Get(), x0, y0, text.data(), uint32_t(text.size()), 0xFFFFFFFF, 0, nullptr,
                                   nullptr));
        const PixelSet ours = InkOf(target.Get());

        // FreeType's hinted monochrome glyphs on the same baseline, each pen step its
        // grid-fitted advance.
        FT_Set_Pixel_Sizes(ft.face, 0, size);
        PixelSet theirs;
        int32_t pen = x0, bound = 0;
        // DrawText takes the top of the line while FreeType places glyphs from the baseline, so
        // the font's baseline offset is added to y0.
        const int32_t baseline = y0 + font->GetBaseline();
        for (char16_t c : text) {
            // The hinting comes from the font's own programs, tuned for one-bit output, and the
            // bitmap is rendered with one bit per pixel, which the bit test below relies on.
            ASSERT_EQ(FT_Load_Char(ft.face, c, FT_LOAD_NO_AUTOHINT | FT_LOAD_TARGET_MONO | FT_LOAD_RENDER |
                                                   FT_LOAD_MONOCHROME),
                      0);
            const FT_GlyphSlot slot = ft.face->glyph;
            const FT_Bitmap& b = slot->bitmap;
            // Rows lie pitch bytes apart and the leftmost pixel is the highest bit: x = 10 is byte
            // 1, mask 0x80 >> 2 = 0x20. A blank has no rows and adds no ink.
            for (uint32_t y = 0; y < b.rows; ++y)
                for (uint32_t x = 0; x < b.width; ++x)
                    if (b.buffer[y * uint32_t(b.pitch) + x / 8] & (0x80 >> (x % 8)))
                        theirs.insert({pen + slot->bitmap_left + int32_t(x), baseline - slot->bitmap_top + int32_t(y)});
            // The allowance grows with the outline, where two scan converters can disagree: a
            // glyph 8 wide and 12 high adds 2 + 20 = 22 pixels.
            bound += 2 + int32_t(b.width + b.rows);
            // Advances are in 64ths of a pixel; adding 32 before the shift rounds to the nearest
            // pixel, so 608 (9.5 pixels) becomes 640 >> 6 = 10.
            pen += int32_t((slot->advance.x + 32) >> 6);
        }
        // Without this, two empty sets would differ by nothing and the comparison would pass.
        ASSERT_GT(theirs.size(), 100u);
        int32_t differing = 0;
        // Both directions are counted, so a pixel shifted by one place counts twice: once as extra
        // ink and once as missing ink.
        for (const auto& p : ours) differing += !theirs.count(p);
        for (const auto& p : theirs) differing += !ours.count(p);
        EXPECT_LE(differing, bound) << ours.size() << " ink pixels against " << theirs.size();
        std::printf("size %u: %d of %zu ink pixels differ from FreeType (bound %d)\n", size, differing, theirs.size(),
                    bound);

        // A 16-bit target gets the same pixels.
        auto target16 = MakeBuffer(640, 48, kTovFormatR5G6B5);
        target16->Clear(0, nullptr);
        ASSERT_TRUE(font->DrawText(target16.Get(), x0, y0, text.data(), uint32_t(text.size()), 0xFFFF, 0, nullptr,
                                   nullptr));
        EXPECT_EQ(InkOf(target16.Get()), ours);
    }
}

TEST_F(FontTextTest, DrawTextUsesThePenTheFontColourAndTheClip) {
    auto font = OpenFont(kDejaVuSans, 16, 1);
    font->SetColors(0xFF00FF00, 0);
    auto target = MakeBuffer(200, 30, kTovFormatA8R8G8B8);
    target->Clear(0, nullptr);
    cKRTextPen pen{10, 2};
    // With a pen given, the text starts at the pen and not at the 0, 0 arguments; afterwards the
    // pen stands behind the text on the same line. kKRFontOwnColor selects the colour given to
    // SetColors.
    ASSERT_TRUE(font->DrawText(target.Get(), 0, 0, u"Hi", 2, kKRFontOwnColor, 0, nullptr, &pen));
    EXPECT_EQ(pen.x, 10 + font->MeasureText(u"Hi", 2));
    EXPECT_EQ(pen.y, 2);
    std::set<uint32_t> colours;
    int32_t leftmost = 200;
    for (const auto& [x, y] : InkOf(target.Get())) {
        colours.insert(target->GetPixel(x, y));
        leftmost = std::min(leftmost, x);
    }
    // A single colour also shows that render mode 1 leaves no mixed edge pixels.
    EXPECT_EQ(colours, std::set<uint32_t>{0xFF00FF00});
    EXPECT_GE(leftmost, 10);

    // Clipped: nothing lands outside the clip rectangle.
    target->Clear(0, nullptr);
    // Right and bottom are exclusive: the last column that may hold ink is 13 and the last row is
    // 8. Four letters starting at 4 run well past that.
    const cKRRect clip{0, 0, 14, 9};
    ASSERT_TRUE(font->DrawText(target.Get(), 4, 0, u"HHHH", 4, 0xFFFFFFFF, 0, &clip, nullptr));
    const PixelSet ink = InkOf(target.Get());
    EXPECT_FALSE(ink.empty());
    for (const auto& [x, y] : ink) EXPECT_TRUE(x < 14 && y < 9) << x << "," << y;

    // A target that cannot be locked draws nothing and says so.
    cKRAutoRef<cITovBuffer> empty;
    // The buffer is created but not initialised, so it has no pixels to lock.
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, empty.Receive()));
    EXPECT_FALSE(font->DrawText(empty.Get(), 0, 0, u"x", 1, 0xFFFFFFFF, 0, nullptr, nullptr));
    // Empty text counts as success, unlike a target that cannot be locked.
    EXPECT_TRUE(font->DrawText(target.Get(), 0, 0, u"", 0, 0xFFFFFFFF, 0, nullptr, nullptr));
}

TEST_F(FontTextTest, ControlCharactersDrawNothing) {
    auto font = OpenFont(kDejaVuSans, 16, 1);
    auto target = MakeBuffer(100, 30, kTovFormatA8R8G8B8);
    target->Clear(0, nullptr);
    // The call still returns true; 0x1F is the last code before the blank.
    ASSERT_TRUE(font->DrawText(target.Get(), 0, 0, u"\t\x01\x1F", 3, 0xFFFFFFFF, 0, nullptr, nullptr));
    EXPECT_TRUE(InkOf(target.Get()).empty());
}

TEST_F(FontTextTest, FitWordsTakesWordsWithTheirBlank) {
    auto font = OpenFont(kDejaVuSans, 16);
    const std::u16string text = u"hello world";
    const int32_t hello = font->MeasureText(u"hello", 5);
    const int32_t helloBlank = font->MeasureText(u"hello ", 6);
    int32_t width = 0;
    // Room for the first word, the blank and part of the second.
    EXPECT_EQ(font->FitWords(text.data(), 11, helloBlank + 5, &width, 1), 6u);
    // The width reported includes the blank that was taken along with the word.
    EXPECT_EQ(width, helloBlank);
    // Room for less than the first word.
    EXPECT_EQ(font->FitWords(text.data(), 11, hello - 3, nullptr, 1), 6u);  // the whole word (and its blank)
    // The last argument decides what happens when even the first word is too wide: 1 takes it
    // whole, 2 splits it between characters, and 7 gives 0. Here the split leaves one to four of
    // the five letters.
    const uint32_t split = font->FitWords(text.data(), 11, hello - 3, &width, 2);
    EXPECT_GE(split, 1u);
    EXPECT_LT(split, 5u);
    EXPECT_LT(width, hello - 3);
    EXPECT_EQ(font->FitWords(text.data(), 11, 1, nullptr, 2), 1u);  // at least one character
    EXPECT_EQ(font->FitWords(text.data(), 11, 1, nullptr, 7), 0u);
    // A line feed ends the line and counts.
    EXPECT_EQ(font->FitWords(u"ab\ncd", 5, 1000, nullptr, 1), 3u);
    // No room at all gives 0 even with mode 1, which otherwise takes a word that is too wide.
    EXPECT_EQ(font->FitWords(text.data(), 11, 0, nullptr, 1), 0u);
    // UTF-8 counts bytes.
    font->SetTextEncoding(8);
    // The accented letter takes two bytes, so the first word and its blank are six characters but
    // 7 bytes.
    EXPECT_EQ(font->FitWords("h\xC3\xA9llo world", 12, font->MeasureText("h\xC3\xA9llo ", 7) + 3, nullptr, 1), 7u);
}

TEST_F(FontTextTest, LinesAndWrapWidths) {
    auto font = OpenFont(kDejaVuSans, 16);
    const std::u16string text = u"one two three four five six";
    const uint32_t n = uint32_t(text.size());
    // A wrap width of 0 must count the same lines as a width of 1.
    EXPECT_EQ(font->CountLines(text.data(), n, 0, false, nullptr), font->CountLines(text.data(), n, 1, false, nullptr));
    bool overflow = false;
    EXPECT_EQ(font->CountLines(text.data(), n, 1000, false, &overflow), 1);
    EXPECT_FALSE(overflow);
    EXPECT_GT(font->CountLines(text.data(), n, 60, false, &overflow), 3);
    // The text has no blank to wrap at, so more than two lines means the word itself was split.
    EXPECT_GT(font->CountLinesSplit(u"abcdefghij", 10, 20), 2);

    const int32_t h = font->GetLineHeight();
    const int32_t twoLines = font->FindWrapWidth(text.data(), n, 2 * h);
    EXPECT_GT(twoLines, 20);
    EXPECT_LE(font->CountLines(text.data(), n, twoLines, false, nullptr), 2);
    // One pixel less needs a third line, so the width found is the smallest that fits the height.
    EXPECT_GT(font->CountLines(text.data(), n, twoLines - 1, false, nullptr), 2);
    EXPECT_EQ(font->FindWrapWidth(text.data(), n, h - 1), 0);  // no line fits at all

    // Left and top are the origin and are kept; right and bottom are filled in from the text.
    cKRRect rect{10, 20, 0, 0};
    ASSERT_TRUE(font->GetTextRect(text.data(), n, &rect, false, false));
    EXPECT_EQ(rect.right, 10 + font->MeasureText(text.data(), n));
    EXPECT_EQ(rect.bottom, 20 + h);
    cKRRect extent;
    EXPECT_EQ(font->GetTextExtent(u"ab", 2, &extent), font->MeasureText(u"ab", 2));
    // The extent uses the cell height, whereas GetTextRect above uses the line height.
    EXPECT_EQ(extent.bottom, font->GetCellHeight());
}

TEST_F(FontTextTest, LayoutDerivesWidthsFromTheLetterA) {
    auto font = OpenFont(kDejaVuSans, 16);
    const int32_t a = font->GetCharWidth(u"a", 1);
    const int32_t h = font->GetLineHeight();
    cKRRect rect{0, 0, 0, 0};
    ASSERT_TRUE(font->LayoutText(u"short", 5, &rect, -1, -1, 100));
    EXPECT_EQ(rect.right, font->MeasureText(u"short", 5));  // below 12a: one line
    EXPECT_EQ(rect.bottom, h);

    // Grown to at least 40 widths of "a", beyond the limit of 32, so the layout has to wrap it.
    std::u16string longText;
    while (font->MeasureText(longText.data(), uint32_t(longText.size())) < 40 * a) longText += u"word ";
    rect = {0, 0, 0, 0};
    ASSERT_TRUE(font->LayoutText(longText.data(), uint32_t(longText.size()), &rect, -1, -1, 20 * h));
    EXPECT_LT(rect.right, 32 * a);  // wrapped below the maximum
    EXPECT_GT(rect.bottom, h);
    rect = {0, 0, 0, 0};
    // A height of one line cannot hold the wrapped text, so the layout fails and the rectangle
    // stays empty.
    EXPECT_FALSE(font->LayoutText(longText.data(), uint32_t(longText.size()), &rect, -1, -1, h));
    EXPECT_EQ(rect.right, 0);
}

TEST_F(FontTextTest, EllipsizeAndWrapShortenInPlace) {
    auto font = OpenFont(kDejaVuSans, 16);
    font->SetTextEncoding(8);
    const cKRString suffix("...");
    const int32_t suffixWidth = font->MeasureText("...", 3);

    cKRString fits("short");
    EXPECT_TRUE(font->EllipsizeText(fits, suffix, cKRRect{0, 0, 500, 20}, false));
    EXPECT_STREQ(fits.CStr(), "short");

    cKRString cut("a long line of text that cannot fit");
    // Exactly wide enough for the first eleven characters and the suffix.
    const int32_t w = font->MeasureText("a long line", 11) + suffixWidth;
    EXPECT_TRUE(font->EllipsizeText(cut, suffix, cKRRect{0, 0, w, 20}, false));
    EXPECT_STREQ(cut.CStr(), "a long line...");  // the space before the cut goes

    // A box as wide as the suffix leaves no room for text, and the result is an empty string, not
    // a bare suffix.
    cKRString gone("anything");
    EXPECT_TRUE(font->EllipsizeText(gone, suffix, cKRRect{0, 0, suffixWidth, 20}, false));
    EXPECT_EQ(gone.Length(), 0u);

    const int32_t h = font->GetLineHeight();
    cKRString wrapped("first words here, then more words that will not fit into two lines at all");
    EXPECT_TRUE(font->WrapText(wrapped, suffix, cKRRect{0, 0, 120, 2 * h}));
    const std::string result(wrapped.CStr());
    // The suffix must be the last thing in the text. If it were absent, rfind would return npos,
    // and npos + 3 wraps to 2, which does not match the length.
    EXPECT_EQ(result.rfind("...") + 3, result.size()) << result;
    EXPECT_EQ(result.find("..."), result.rfind("...")) << result;  // one suffix only
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(result.rfind("first words", 0), 0u) << result;
    cKRString whole("tiny");
    EXPECT_TRUE(font->WrapText(whole, suffix, cKRRect{0, 0, 200, 2 * h}));
    EXPECT_STREQ(whole.CStr(), "tiny");
}

TEST_F(FontTextTest, RightAlignedLinesEndAtTheRightEdgeWithoutTrailingBlanks) {
    auto font = OpenFont(kDejaVuSans, 16, 1);
    auto aligned = MakeBuffer(200, 40, kTovFormatA8R8G8B8);
    auto reference = MakeBuffer(200, 40, kTovFormatA8R8G8B8);
    aligned->Clear(0, nullptr);
    reference->Clear(0, nullptr);
    const cKRRect rect{10, 5, 150, 40};
    ASSERT_TRUE(font->DrawTextInRect(aligned.Get(), rect, u"ab   ", 5, 2, 0xFFFFFFFF, 0, nullptr, nullptr));
    // The reference starts at 150 minus the width of "ab" alone, so the two pictures match only if
    // the three trailing blanks are left out of the alignment.
    ASSERT_TRUE(font->DrawText(reference.Get(), 150 - font->MeasureText(u"ab", 2), 5, u"ab", 2, 0xFFFFFFFF, 0,
                               nullptr, nullptr));
    EXPECT_EQ(InkOf(aligned.Get()), InkOf(reference.Get()));

    // Wrapped lines go one line height apart; centred lines straddle the middle.
    aligned->Clear(0, nullptr);
    cKRTextPen pen{10, 5};
    // The rectangle is 50 pixels wide, too narrow for both words, so they take two lines. The pen
    // is left on the second line, not below it.
    ASSERT_TRUE(font->DrawTextInRect(aligned.Get(), cKRRect{10, 5, 60, 40}, u"wide wide", 9, 1, 0xFFFFFFFF, 0,
                                     nullptr, &pen));
    EXPECT_EQ(pen.y, 5 + font->GetLineHeight());
    // The start values are the opposite extremes, so the first inked pixel replaces them.
    int32_t top = 40, bottom = 0;
    for (const auto& [x, y] : InkOf(aligned.Get())) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // One line of these letters is lower than the line height, so a larger span means both lines
    // have ink.
    EXPECT_GT(bottom - top, font->GetLineHeight());
}

TEST_F(FontTextTest, MeasuringCountsInTheCallersUnits) {
    auto font = OpenFont(kDejaVuSans, 16);
    uint32_t kept = 0;
    EXPECT_EQ(font->MeasureTrimmed(u"ab  ", 4, &kept), font->MeasureText(u"ab", 2));
    EXPECT_EQ(kept, 2u);
    EXPECT_EQ(font->MeasureTrimmed(u"   ", 3, &kept), 0);
    EXPECT_EQ(kept, 0u);
    font->SetTextEncoding(8);
    // Two accented letters and a blank are 5 bytes; trimming the blank keeps 4.
    EXPECT_EQ(font->MeasureTrimmed("\xC3\xA9\xC3\xA9 ", 5, &kept), font->MeasureText("\xC3\xA9\xC3\xA9", 4));
    EXPECT_EQ(kept, 4u);
    int32_t width = 0;
    // The room equals the width of two letters: an exact fit counts, and the result is 4 bytes,
    // not 2 characters.
    const uint32_t fit = font->FitChars("\xC3\xA9\xC3\xA9\xC3\xA9", 6, font->MeasureText("\xC3\xA9\xC3\xA9", 4), &width);
    EXPECT_EQ(fit, 4u);
    EXPECT_EQ(width, font->MeasureText("\xC3\xA9\xC3\xA9", 4));
    EXPECT_EQ(font->GetCharAdvance("\xC3\xA9", 2), font->MeasureText("\xC3\xA9", 2));
}

}  // namespace
