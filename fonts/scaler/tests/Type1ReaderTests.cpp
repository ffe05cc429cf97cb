// The Type 1 reader on fonts built here: encodings and codes, flex, subroutine depth,
// seac, metrics, and damaged fonts.
#include "fonts/scaler/Type1Reader.h"
#include "fonts/scaler/tests/PostScriptFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

using namespace nKRScaler;
using namespace pstest;

namespace {

// The tests assemble small Type 1 fonts in memory with Type1Builder, open them through Font and
// check its error first, as the later calls need a loaded font. Outlines are looked at on two
// levels: LoadType1Glyph gives one glyph in font units, while SetSize followed by Render leaves
// the scaled outline in the scaler. Glyphs are written as raw charstrings, where Ns adds numbers,
// Op a one-byte operator and Esc an escaped one. With kIndexFlags, Render takes a glyph index
// instead of a character code.
constexpr uint32_t kIndexFlags = kRenderBitmap | kRenderGlyphIndex | kRenderKeepOutline;

// Draws three sides and lets closepath (9) add the fourth, so the outline has four points. hsbw
// (13) sets the advance to 600 whatever the size of the square.
Bytes Square(int32_t size) {
    return Charstring().Ns({0, 600}).Op(13).Ns({0, 0}).Op(21).Ns({size}).Op(6).Ns({size}).Op(7).Ns({-size}).Op(6).Op(9).Op(14).bytes;
}

// The font's glyph of a name, through the code the name was given.
uint32_t GlyphOfName(Font& f, const char* name) {
    const uint32_t code = ScalerGlyphByName(f.scaler, name, &f.error);
    return ScalerCharToGlyph(f.scaler, code, &f.error);
}

TEST(Type1Reader, EncodingsGiveCodesAndUnencodedGlyphsFollowFrom256) {
    struct Case {
        std::string encoding;
        // -1 stands for no expected code: quoteright must then get one from 256 up, while
        // quotesingle is left unchecked.
        int32_t quoteright, quotesingle, a;
    };
    // A is given twice, at 66 and 67, so the case tells the first code from the last. foo sits at
    // 65, where the other two encodings have A.
    const std::string array = "256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /foo put\ndup 66 /A put\n"
                              "dup 67 /A put\nreadonly";
    const Case cases[] = {
        {"StandardEncoding", 39, 169, 65},
        {"ISOLatin1Encoding", -1, 39, 65},  // quoteright has no ISO code: it gets one from 256 up
        {array, -1, -1, 66},                // the first code the array gives a name
    };
    for (const Case& c : cases) {
        Type1Builder b;
        b.encoding = c.encoding;
        for (const char* name : {"quoteright", "quotesingle", "A", "foo", "foo2"}) b.glyphs.push_back({name, Square(100)});
        Font f(b.Build(), kFormatType1);
        ASSERT_EQ(f.error, 0) << c.encoding;
        const Type1Font* t = f.font->type1;
        ASSERT_EQ(t->glyphCount, 5);
        auto code = [&](const char* name) { return int32_t(ScalerGlyphByName(f.scaler, name, &f.error)); };
        if (c.quoteright >= 0) {
            EXPECT_EQ(code("quoteright"), c.quoteright) << c.encoding;
        } else {
            EXPECT_GE(code("quoteright"), 256) << c.encoding;
        }
        if (c.quotesingle >= 0) {
            EXPECT_EQ(code("quotesingle"), c.quotesingle) << c.encoding;
        }
        EXPECT_EQ(code("A"), c.a) << c.encoding;
        // A was added third, so its index is 2 in every encoding; only the code that leads there
        // differs.
        EXPECT_EQ(ScalerCharToGlyph(f.scaler, uint32_t(c.a), &f.error), 2) << c.encoding;
        // Every unencoded glyph got the next code, and the codes reach back to their glyphs.
        if (c.encoding == "StandardEncoding") {
            EXPECT_EQ(code("foo"), 256);
            EXPECT_EQ(code("foo2"), 257);
            EXPECT_EQ(t->lastCode, 257);
        }
        for (int32_t g = 0; g < 5; ++g) EXPECT_EQ(ScalerCharToGlyph(f.scaler, t->codes[g], &f.error), g) << c.encoding;
        // A character the font lacks is an ordinary no: the answer is false and the error stays 0.
        EXPECT_FALSE(HasGlyph(f.scaler, 0x41F, 0, &f.error));
        EXPECT_EQ(f.error, 0);
    }
}

TEST(Type1Reader, FlexIsALineBelowItsHeightWhenHinted) {
    Type1Builder b;
    // Subroutine 0 ends a flex: it hands three arguments to OtherSubr 0, pops the end point back
    // and makes it current. Subroutines 1 and 2 start the flex and record one point.
    b.subrs.push_back(Charstring().Ns({3, 0}).Esc(16).Esc(17).Esc(17).Esc(33).Op(11).bytes);
    b.subrs.push_back(Charstring().Ns({0, 1}).Esc(16).Op(11).bytes);
    b.subrs.push_back(Charstring().Ns({0, 2}).Esc(16).Op(11).bytes);
    Charstring cs;
    cs.Ns({0, 1000}).Op(13).Ns({0, 0}).Op(21).Ns({300, 0}).Op(5).Ns({1}).Op(10);
    // Seven moves give six curve points, as the first only reaches the reference point. From y 0
    // they pass through 10, 0, 20, 20, 20, 0 and 0, so the bump is 20 units high: 0.2 pixels at 10
    // pixels per em, 0.6 at 30.
    const int32_t moves[7][2] = {{50, 10}, {-25, -10}, {50, 20}, {50, 0}, {50, 0}, {50, -20}, {25, 0}};
    for (const auto& m : moves) cs.Ns({m[0], m[1]}).Op(21).Ns({2}).Op(10);
    cs.Ns({20, 500, 0, 0}).Op(10).Ns({0, 300}).Op(5).Op(9).Op(14);
    b.glyphs.push_back({"A", cs.bytes});
    Font f(b.Build(), kFormatType1);
    ASSERT_EQ(f.error, 0);
    struct Case {
        int32_t ppem;
        uint32_t flags;
        int32_t points;
    };
    // Start, the line's end, 6 flex points (or 1 for the line), the last line's end.
    const Case cases[] = {{10, kIndexFlags | kRenderHint, 4}, {30, kIndexFlags | kRenderHint, 9}, {10, kIndexFlags, 9}};
    for (const Case& c : cases) {
        ASSERT_TRUE(f.SetSize(c.ppem));
        ASSERT_TRUE(f.Render(0, 0, c.flags));
        EXPECT_EQ(f.scaler->outline->pointCount, c.points) << c.ppem << " " << c.flags;
    }
}

TEST(Type1Reader, SubroutinesNestTenLevelsDeep) {
    Type1Builder b;
    // Subroutine i draws 10 units up and calls i + 1, so the chain asks for more levels than are
    // allowed. Calls past the tenth add no points, yet the glyph goes on once the chain unwinds
    // and still draws its last line.
    for (int i = 0; i < 12; ++i) b.subrs.push_back(Charstring().Ns({0, 10}).Op(5).Ns({i + 1}).Op(10).Op(11).bytes);
    b.glyphs.push_back({"A", Charstring().Ns({0, 600}).Op(13).Ns({0, 0}).Op(21).Ns({0}).Op(10).Ns({10, 0}).Op(5).Op(9).Op(14).bytes});
    Font f(b.Build(), kFormatType1);
    ASSERT_EQ(f.error, 0);
    int32_t advance = 0, height = 0;
    GlyphOutline* o = LoadType1Glyph(f.font->type1, 0, nullptr, 0, &advance, &height);
    EXPECT_EQ(o->pointCount, 1 + 10 + 1);  // start, ten subroutine lines, the last line
    EXPECT_EQ(o->y[0], 0);
    ReleaseOutline(o);
}

TEST(Type1Reader, SubroutinesCalledOverAndOverEndWithTheFontDataError) {
    Type1Builder b;
    for (int i = 0; i < 10; ++i) {
        Charstring fan;
        // Every level multiplies the calls by 50: subroutine 1 would run 50 times, subroutine 2
        // 2,500 times and subroutine 9 50^9 times. A limit on depth alone would not end this in
        // usable time, so the work has to be bounded as well.
        for (int k = 0; k < 50; ++k) fan.Ns({i + 1}).Op(10);
        b.subrs.push_back(fan.Op(11).bytes);
    }
    b.subrs.push_back(Charstring().Op(11).bytes);
    b.glyphs.push_back({"A", Charstring().Ns({0, 600}).Op(13).Ns({0}).Op(10).Op(14).bytes});
    Font f(b.Build(), kFormatType1);
    ASSERT_EQ(f.error, 0);
    ASSERT_TRUE(f.SetSize(12));
    EXPECT_FALSE(f.Render(0, 0, kIndexFlags));
    EXPECT_EQ(f.error, kErrBadFontData);
}

TEST(Type1Reader, SeacBuildsTwoComponentsAndRendersTheirUnion) {
    Type1Builder b;
    b.glyphs.push_back({".notdef", Charstring().Ns({0, 500}).Op(13).Op(14).bytes});
    b.glyphs.push_back({"A", Charstring().Ns({20, 600}).Op(13).Ns({0, 0}).Op(21).Ns({400}).Op(6).Ns({500}).Op(7).Ns({-400}).Op(6).Op(9).Op(14).bytes});
    b.glyphs.push_back({"acute", Charstring().Ns({70, 300}).Op(13).Ns({0, 600}).Op(21).Ns({100}).Op(6).Ns({100}).Op(7).Ns({-100}).Op(6).Op(9).Op(14).bytes});
    // seac names its parts by StandardEncoding codes, 65 for A and 194 for acute, so both glyphs
    // must be in the font under these names.
    b.glyphs.push_back({"Aacute", Charstring().Ns({20, 600}).Op(13).Ns({20, 150, 0, 65, 194}).Esc(6).bytes});
    Font f(b.Build(), kFormatType1);
    ASSERT_EQ(f.error, 0);
    int32_t advance = 0, height = 0;
    GlyphOutline* o = LoadType1Glyph(f.font->type1, 3, nullptr, 0, &advance, &height);
    // A contour count of -1 marks a composite whose parts are not merged yet. Each part takes four
    // words: flags, glyph index, x offset and y offset.
    EXPECT_EQ(o->contourCount, -1);
    EXPECT_EQ(advance, 600);
    const std::vector<uint16_t> words(o->componentWords, o->componentWords + o->componentWordCount);
    EXPECT_EQ(words, (std::vector<uint16_t>{0x27, 1, 0, 0, 0x07, 2, uint16_t(150 + 20 - 70), 0}));
    ReleaseOutline(o);
    ASSERT_TRUE(f.SetSize(100));
    ASSERT_TRUE(f.Render(3, 0, kIndexFlags));
    EXPECT_EQ(f.scaler->outline->contourCount, 2);
    EXPECT_EQ(f.scaler->advance.x, 60 << 16);
    // The accent keeps its height and starts at x 150 + 20 - 70 + 70 = 170 units.
    const GlyphOutline* r = f.scaler->outline;
    EXPECT_EQ(r->scaledY[r->contourStarts[1]], 60 * 64);
    int32_t accentLeft = INT32_MAX;
    for (int32_t i = r->contourStarts[1]; i <= r->contourEnds[1]; ++i) accentLeft = std::min(accentLeft, r->scaledX[i]);
    EXPECT_EQ(accentLeft, 17 * 64);
}

TEST(Type1Reader, MetricsComeFromTheGlyphsOfFAndG) {
    Type1Builder b;
    b.glyphs.push_back({"f", Charstring().Ns({0, 300}).Op(13).Ns({0, 0}).Op(21).Ns({700}).Op(7).Ns({100}).Op(6).Op(9).Op(14).bytes});
    b.glyphs.push_back({"g", Charstring().Ns({0, 300}).Op(13).Ns({0, -210}).Op(21).Ns({600}).Op(7).Ns({100}).Op(6).Op(9).Op(14).bytes});
    Font f(b.Build(), kFormatType1);
    ASSERT_EQ(f.error, 0);
    const Type1Font* t = f.font->type1;
    // f reaches up to 700 and g starts at -210; the gap is what these leave of 1000 units, here
    // 90.
    EXPECT_EQ(t->ascent, 700);
    EXPECT_EQ(t->descent, -210);
    EXPECT_EQ(t->lineGap, 1000 - 210 - 700);
    Type1Builder explicitValues = b;
    // Values written in the font win over the outlines, which are the same as before. The descent
    // is written as a positive 200 and kept as -200.
    explicitValues.fontValues = "/ascent 800 def\n/descent 200 def\n";
    Font g(explicitValues.Build(), kFormatType1);
    ASSERT_EQ(g.error, 0);
    EXPECT_EQ(g.font->type1->ascent, 800);
    EXPECT_EQ(g.font->type1->descent, -200);
}

TEST(Type1Reader, AMarkerInsideACharstringStartsNoOtherCharstring) {
    Type1Builder b;
    Bytes inner = {0, 0, 0, 0};
    // Decrypted, the body of X reads like the start of a nine-byte charstring. Were it taken for
    // one, B could end up with another index or another outline.
    Append(inner, std::string(" 9 RD abcdefghijkl"));
    b.rawGlyphs.push_back({"X", Encrypt(inner, 4330)});
    b.rawGlyphs.push_back({"B", EncryptCharstring(Square(200))});
    Font f(b.Build(), kFormatType1);
    ASSERT_EQ(f.error, 0);
    ASSERT_STREQ(f.font->type1->glyphNames[1], "B");
    EXPECT_EQ(GlyphOfName(f, "B"), 1u);
    int32_t advance = 0, height = 0;
    GlyphOutline* o = LoadType1Glyph(f.font->type1, 1, nullptr, 0, &advance, &height);
    EXPECT_EQ(o->pointCount, 4);
    EXPECT_EQ(advance, 600);
    ReleaseOutline(o);
}

TEST(Type1Reader, DamagedFontsFailWithTheFontDataError) {
    Type1Builder good;
    good.glyphs.push_back({"A", Square(100)});
    const Bytes font = good.Build();
    const std::string text(font.begin(), font.end());
    Bytes noEexec(font.begin(), font.begin() + long(text.find("eexec")));
    Bytes cut(font.begin(), font.end() - 70);  // the charstring runs past the end
    for (const Bytes& bad : {noEexec, cut, Bytes{'%', '!'}}) {
        Font f(bad, kFormatType1);
        EXPECT_EQ(f.error, kErrBadFontData);
    }
}

}  // namespace
