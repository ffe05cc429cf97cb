// The CFF reader on fonts written here: subroutine biases, DICT operands, widths and hint
// masks, code and CID lookups, the font matrix, nesting depth and damaged data.
#include "fonts/scaler/CffReader.h"
#include "fonts/scaler/tests/PostScriptFixtures.h"

#include <gtest/gtest.h>

using namespace nKRScaler;
using namespace pstest;

namespace {

// Operator 21 is rmoveto and 5 is rlineto, giving the points (0, 0), (100, 0) and (100, 100). No
// terminator is included: callers append 11 (return) to use it as a subroutine or 14 (endchar) to
// use it as a glyph.
Bytes Triangle() { return Charstring().Ns({0, 0}).Op(21).Ns({100, 0}).Op(5).Ns({0, 100}).Op(5).bytes; }

// The glyphs are bare endchar programs, valid but empty; tests overwrite the ones they want to
// draw. The count includes glyph 0.
CffBuilder WithGlyphs(int32_t count) {
    CffBuilder b;
    for (int32_t i = 0; i < count; ++i) b.charstrings.push_back(Charstring().Op(14).bytes);
    return b;
}

TEST(CffReader, SubroutineBiasChangesAtItsThresholds) {
    struct Case {
        int32_t count, bias;
    };
    // The counts sit on the edges: 1239 is the last with bias 107, 1240 the first with 1131, and
    // 33900 the first with 32768.
    for (const Case c : {Case{1239, 107}, Case{1240, 1131}, Case{33900, 32768}}) {
        EXPECT_EQ(CffSubrBias(c.count), c.bias);
        CffBuilder b = WithGlyphs(1);
        // All subroutines except the target just return, so a wrong bias lands on an empty one and
        // the outline has no points.
        b.globalSubrs.assign(size_t(c.count), Bytes{11});
        const int32_t target = c.count - 1;
        b.globalSubrs[size_t(target)] = Triangle();
        b.globalSubrs[size_t(target)].push_back(11);
        // Operator 29 is callgsubr, which adds the bias to its operand. With 1240 subroutines the
        // target is 1239 and the operand 1239 - 1131 = 108.
        b.charstrings[0] = Charstring().Ns({target - c.bias}).Op(29).Op(14).bytes;
        Font f(b.Build(), kFormatBareCff);
        ASSERT_EQ(f.error, 0) << c.count;
        EXPECT_EQ(f.font->cff->globalBias, c.bias);
        int32_t advance = 0, height = 0;
        GlyphOutline* o = LoadCffGlyph(f.font->cff, 0, &advance, &height);
        EXPECT_EQ(o->pointCount, 3) << c.count;
        ReleaseOutline(o);
    }
}

TEST(CffReader, DictOperandsAndTheFontMatrix) {
    CffBuilder b = WithGlyphs(2);
    // UnderlinePosition -2000 as a 16-bit operand; FontMatrix 0.0005 0 0 0.0005 0 0 as reals.
    b.topExtra = {28, uint8_t(-2000 >> 8), uint8_t(-2000 & 0xFF), 12, 3};
    // 30 starts a real number packed as nibbles: 0, then A for the decimal point, 0, 0, 0, 5, and
    // F as the end mark.
    const Bytes half = {30, 0x0A, 0x00, 0x05, 0xFF};
    // 139 encodes the integer 0, so integers and reals are mixed in one operand list.
    for (const Bytes& operand : {half, Bytes{139}, Bytes{139}, half, Bytes{139}, Bytes{139}}) Append(b.topExtra, operand);
    Append(b.topExtra, Bytes{12, 7});
    Font f(b.Build(), kFormatBareCff);
    ASSERT_EQ(f.error, 0);
    EXPECT_EQ(f.font->cff->underlinePosition, -2000);
    EXPECT_EQ(f.font->underlinePosition, -2000);
    // 0.0005 keeps 32/65536 in 16.16, so the units per em come out near 2000.
    EXPECT_EQ(f.font->cff->unitsPerEm, 2048);
    // The reciprocal of the truncated scale gives 65536 / 32 = 2048 instead of 2000, and the
    // scaler's own font record must carry the same value.
    EXPECT_EQ(f.font->unitsPerEm, 2048);

    // An all-zero matrix has no scale to invert, so the font must be refused while loading.
    CffBuilder zero = WithGlyphs(1);
    for (int i = 0; i < 6; ++i) zero.topExtra.push_back(139);
    Append(zero.topExtra, Bytes{12, 7});
    Font g(zero.Build(), kFormatBareCff);
    EXPECT_EQ(g.error, kErrBadFontData);
}

// A charstring may put its width before the operands of its first stack-clearing operator, as a
// difference from nominalWidth. Without that extra operand the glyph takes defaultWidth.
TEST(CffReader, WidthsAndHintMasks) {
    struct Case {
        const char* what;
        Bytes charstring;
        int32_t width;
    };
    // Eight hstems, then a hint mask with two implicit vstem pairs: ten stems, two mask
    // bytes. Were the count wrong, the second mask byte (endchar) would end the glyph.
    Charstring four;
    // Sixteen operands make eight complete pairs, leaving no spare one for a width, so this glyph
    // gets the default 500.
    for (int i = 0; i < 16; ++i) four.N(10 * i);
    four.Op(1).Ns({10, 20, 30, 40}).Op(19);
    four.bytes.push_back(0xFF);
    four.bytes.push_back(14);
    Append(four.bytes, Triangle());
    four.Op(14);
    Charstring five;
    // An odd count before the first hint operator means that the leading 77 is the width
    // difference; the other four form two vertical stems.
    five.Ns({77, 10, 20, 30, 40}).Op(19);
    // Two stems need one mask byte. Its value equals endchar, so reading it as an operator would
    // end the glyph before the triangle.
    five.bytes.push_back(0x0E);
    Append(five.bytes, Triangle());
    five.Op(14);
    const Case cases[] = {
        {"hintmask with four operands", four.bytes, 500},
        {"hintmask with five operands", five.bytes, 77 + 300},
        {"rmoveto with three", Charstring().Ns({-20, 0, 0}).Op(21).Ns({100, 0}).Op(5).Ns({0, 100}).Op(5).Op(14).bytes, 280},
        {"endchar with one", Charstring().Ns({33}).Op(14).bytes, 333},
    };
    for (const Case& c : cases) {
        CffBuilder b = WithGlyphs(1);
        b.defaultWidth = 500;
        b.nominalWidth = 300;
        b.charstrings[0] = c.charstring;
        Font f(b.Build(), kFormatBareCff);
        ASSERT_EQ(f.error, 0) << c.what;
        int32_t advance = 0, height = 0;
        GlyphOutline* o = LoadCffGlyph(f.font->cff, 0, &advance, &height);
        EXPECT_EQ(advance, c.width) << c.what;
        // The row with width 333 consists of endchar alone and has no points to count.
        if (c.width != 333) {
            EXPECT_EQ(o->pointCount, 3) << c.what;
        }
        ReleaseOutline(o);
    }
}

TEST(CffReader, CodesAndCidsFindTheirGlyphs) {
    // In this charset the glyph index equals the string id, so code 65 must pass through the
    // encoding to reach glyph 34.
    CffBuilder plain = WithGlyphs(40);  // ISOAdobe charset: glyph 34 is SID 34, "A"
    Font f(plain.Build(), kFormatBareCff);
    ASSERT_EQ(f.error, 0);
    EXPECT_EQ(ScalerCharToGlyph(f.scaler, 'A', &f.error), 34);
    EXPECT_TRUE(HasGlyph(f.scaler, 'A', 0, &f.error));
    EXPECT_EQ(ScalerCharToGlyph(f.scaler, 300, &f.error), 0);
    // The found flag tells a missing code from a real request for glyph 0, as both return 0.
    EXPECT_FALSE(f.font->cff->found);
    EXPECT_FALSE(HasGlyph(f.scaler, 300, 0, &f.error));
    // Lookup by name yields the character code 65, not the glyph index 34.
    EXPECT_EQ(ScalerGlyphByName(f.scaler, "A", &f.error), uint32_t('A'));
    EXPECT_EQ(f.error, 0);

    CffBuilder cid = WithGlyphs(4);
    cid.strings = {"KR", "Identity"};
    // These belong to glyphs 1 to 3, as glyph 0 implicitly has CID 0. They are deliberately
    // unsorted: lastCid must be the maximum, 100, and not the final entry, 7.
    cid.charsetSids = {5, 100, 7};
    // The 391 standard strings occupy ids 0 to 390, so the font's own two strings are 391 and 392.
    // With the supplement 0 they are the operands of ROS, which marks the font as CID-keyed.
    DictInt(cid.topExtra, 391);
    DictInt(cid.topExtra, 392);
    DictInt(cid.topExtra, 0);
    DictOp(cid.topExtra, 1230);
    Font g(cid.Build(), kFormatBareCff);
    ASSERT_EQ(g.error, 0);
    CffFont* c = g.font->cff;
    EXPECT_TRUE(c->cid);
    EXPECT_EQ(c->firstCid, 0);
    EXPECT_EQ(c->lastCid, 100);
    struct Lookup {
        uint32_t cid;
        int32_t glyph;
        bool found;
    };
    // CID 6 lies in a gap inside the range and 70000 lies beyond it; both must clear found, and
    // the hits must set it.
    for (const Lookup l : {Lookup{100, 2, true}, Lookup{7, 3, true}, Lookup{5, 1, true}, Lookup{6, 0, false},
                           Lookup{70000, 0, false}}) {
        EXPECT_EQ(CffGlyphForCode(c, l.cid), l.glyph) << l.cid;
        EXPECT_EQ(c->found, l.found) << l.cid;
    }
}

// Each subroutine draws one line and calls its successor, so the point count reveals how deep the
// calls went.
TEST(CffReader, SubroutinesNestTenLevelsDeep) {
    CffBuilder b = WithGlyphs(1);
    const int32_t bias = 107;
    for (int i = 0; i < 12; ++i) b.localSubrs.push_back(Charstring().Ns({0, 10}).Op(5).Ns({i + 1 - bias}).Op(10).Op(11).bytes);
    b.charstrings[0] = Charstring().Ns({0, 0}).Op(21).Ns({-bias}).Op(10).Op(14).bytes;
    Font f(b.Build(), kFormatBareCff);
    ASSERT_EQ(f.error, 0);
    int32_t advance = 0, height = 0;
    GlyphOutline* o = LoadCffGlyph(f.font->cff, 0, &advance, &height);
    // One point from the move and one line from each of ten levels. The call to an eleventh level
    // draws nothing, yet the glyph is still delivered.
    EXPECT_EQ(o->pointCount, 1 + 10);
    ReleaseOutline(o);
}

// Ten subroutines each call the next one 50 times, about 50 to the power of 10 calls in total.
// Limiting the depth alone would not end this in reasonable time, so the interpreter must also
// give up on the amount of work.
TEST(CffReader, SubroutinesCalledOverAndOverEndWithTheFontDataError) {
    CffBuilder b = WithGlyphs(1);
    for (int i = 0; i < 10; ++i) {
        Charstring fan;
        for (int k = 0; k < 50; ++k) fan.Ns({i + 1 - 107}).Op(10);
        b.localSubrs.push_back(fan.Op(11).bytes);
    }
    b.localSubrs.push_back(Charstring().Op(11).bytes);
    b.charstrings[0] = Charstring().Ns({-107}).Op(10).Op(14).bytes;
    Font f(b.Build(), kFormatBareCff);
    // Opening succeeds because the costly charstring is not run until the glyph is rendered.
    ASSERT_EQ(f.error, 0);
    ASSERT_TRUE(f.SetSize(12));
    EXPECT_FALSE(f.Render(0, 0, kRenderBitmap | kRenderGlyphIndex));
    EXPECT_EQ(f.error, kErrBadFontData);
}

TEST(CffReader, DamagedDataFailsCleanly) {
    const Bytes good = WithGlyphs(3).Build();
    Bytes version = good;
    version[0] = 2;
    Bytes offset = good;
    // Skips the 4 header bytes, the 2-byte count, the offset size and the 4-byte first offset, so
    // the high byte of the second offset is hit.
    offset[4 + 2 + 1 + 4] = 0xFF;  // the Name INDEX's end offset points far past the data
    const Bytes cut(good.begin(), good.begin() + 30);
    struct Case {
        const char* what;
        Bytes data;
        int32_t error;
    };
    for (const Case& c : {Case{"major version 2", version, kErrBadCffVersion},
                          Case{"INDEX offset past the end", offset, kErrBadFontData},
                          Case{"cut", cut, kErrBadFontData}}) {
        // Opening happens in the constructor, which keeps the failure in the error field for the
        // check below.
        Font f(c.data, kFormatBareCff);
        EXPECT_EQ(f.error, c.error) << c.what;
    }
}

}  // namespace
