/*
 * Checks the filler for a one-byte destination, where a pixel is just an alpha value. Hand-worked
 * values and exact byte runs pin single cases, and shared helpers compare table entries and plain
 * fills with the spanref model. The last test inspects the span table itself, where source modes
 * that must give equal results are expected to share a routine. Colour channels of texels,
 * gradients and colour words should have no effect on the stored byte, so many inputs carry colour
 * values that would show if they leaked through.
 */
#include "buffers2d/spans/TovSpanFiller8.h"
#include "buffers2d/spans/tests/SpanReference8.h"
#include "buffers2d/spans/tests/SpanTestSupport.h"

#include <gtest/gtest.h>

namespace {

using spantest::Surface;

uint32_t TexturedPixel(uint32_t mode, uint32_t texel, uint32_t dest, uint32_t colourWord, uint32_t operation) {
    cTovSpanFiller8 filler;
    return spantest::TexturedPixel(filler, 1, mode, texel, dest, colourWord, operation);
}

TEST(SpanFiller8, TexturedPinsGiveTheirValues) {
    // Blends move the byte towards 255. An unkeyed constant blend takes nothing from the texel, so
    // a texel of alpha 0 still gives 255 at constant alpha 255, and at 128 a zero byte becomes 255
    // x 65/128 = 129.49, stored as 129. Modulate and blend does use the texel: 0x80 x 255
    // modulates to 128, which again weighs 65/128. Modulate and add stores only the modulated
    // alpha, so 0xEE vanishes.
    struct Case {
        const char* what;
        uint32_t mode, texel, dest, colourWord, operation, expected;
    } const cases[] = {
        {"4-4-4-4 0x8ABC copies as 0x88", 0, 0x8ABC, 0x33, 0, kTovSpanCopy, 0x88},
        {"1-5-5-5 0x7FFF copies as 0", 1, 0x7FFF, 0x33, 0, kTovSpanCopy, 0},
        {"5-6-5 copies as 255", 3, 0x0000, 0x33, 0, kTovSpanCopy, 255},
        {"an alpha byte copies as itself", 6, 0x5C, 0x33, 0, kTovSpanCopy, 0x5C},
        {"255 x 255 modulates to 254", 4, 0xFF000000, 0x33, 0xFF000000, kTovSpanModulate, 254},
        {"255 x 128 modulates to 128", 5, 0x000000, 0x33, 0x80FFFFFF, kTovSpanModulate, 128},
        {"colour alpha 0 modulates to 0", 6, 0xFF, 0x33, 0x00FFFFFF, kTovSpanModulate, 0},
        {"modulate and add ignores the destination", 6, 0xFF, 0xEE, 0x80000000, kTovSpanModulateAdd, 128},
        {"constant alpha 0 leaves the byte", 4, 0xFF000000, 0x33, 0x00000000, kTovSpanBlend, 0x33},
        {"constant alpha 255 makes it full", 4, 0x00000000, 0x33, 0xFF000000, kTovSpanBlend, 255},
        {"constant alpha 128 moves 65/128 of the way", 1, 0x0000, 0x00, 0x80000000, kTovSpanBlend, 129},
        {"modulate and blend weighs the modulated alpha", 6, 0x80, 0x00, 0xFF000000, kTovSpanModulateBlend, 129},
        {"modulate and blend of a clear texel leaves the byte", 1, 0x7FFF, 0x40, 0xFF000000, kTovSpanModulateBlend,
         0x40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TexturedPixel(c.mode, c.texel, c.dest, c.colourWord, c.operation), c.expected) << c.what;
}

TEST(SpanFiller8, PlainFillPins) {
    cTovSpanFiller8 filler;
    Surface target(4, 1, 1);
    const TovSpan span = TovMakeSpan(0, 0, 4);
    const TovSurfaceDesc desc = target.Desc();

    filler.FillSolid(&span, 1, desc, 0xABCD1234);
    EXPECT_EQ(target.Get(3, 0), 0x34u);
    // The colour word's alpha is 1, which would leave the byte almost unchanged if it were used as
    // a weight.
    filler.FillSolidBlend(&span, 1, desc, 0x77, 0x01000000);
    EXPECT_EQ(target.Get(0, 0), 0x77u) << "the solid blend stores the low byte";

    TovGradient gradient;
    gradient.start[kTovAlpha] = 0x7F8000;
    // Colour levels of 0x12 would show up if the fill read any channel but alpha, whose level
    // 127.5 stores 127.
    gradient.start[kTovRed] = gradient.start[kTovGreen] = gradient.start[kTovBlue] = 0x123456;
    filler.FillGradient(&span, 1, desc, gradient);
    EXPECT_EQ(target.Get(2, 0), 127u);
    gradient.start[kTovAlpha] = 0x108000;
    // One whole level per column, so four pixels give 0x10 to 0x13. The 127 left by the previous
    // fill must not be mixed in.
    gradient.column[kTovAlpha] = 0x10000;
    filler.FillGradientBlend(&span, 1, desc, gradient);
    EXPECT_EQ(target.Pixels<uint8_t>(), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
}

// Canary bytes on both sides of a five-pixel run, which the fills write as one word and one
// byte, and a run of zero pixels.
TEST(SpanFiller8, RunsChangeExactlyTheirBytes) {
    cTovSpanFiller8 filler;
    for (uint32_t fill = 0; fill < 3; ++fill) {
        Surface target(9, 2, 1);
        for (uint32_t x = 0; x < 9; ++x) target.Set(x, 0, 0xC3), target.Set(x, 1, 0xC3);
        // The first run covers columns 2 to 6 of row 0, leaving two canaries on each side. The
        // second has no pixels, so all of row 1 must survive.
        const TovSpan spans[2] = {TovMakeSpan(0, 2, 5), TovMakeSpan(1, 4, 0)};
        if (fill == 0) filler.FillSolid(spans, 2, target.Desc(), 0x5A);
        if (fill == 1) {
            TovGradient gradient;
            // Level 0x5A exactly. The constant run expected below relies on the steps left unset
            // being zero. All three fills write 0x5A, so one expected image serves them all.
            gradient.start[kTovAlpha] = 0x5A0000;
            filler.FillGradient(spans, 2, target.Desc(), gradient);
        }
        if (fill == 2) {
            spanref::Texture texture{kTovSourceAlpha8, 9, 2, std::vector<uint32_t>(18, 0x5A)};
            Surface source = spantest::MakeTextureSurface(texture);
            TovTextureParams params;
            params.sourceMode = kTovSourceAlpha8;
            spantest::FillTextured(filler, target, {spans[0], spans[1]}, source, {kTovAddressDirect}, params,
                                   kTovSpanCopy);
        }
        const std::vector<uint8_t> expected = {0xC3, 0xC3, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0xC3, 0xC3,
                                               0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3};
        EXPECT_EQ(target.Pixels<uint8_t>(), expected) << "fill " << fill;
        EXPECT_TRUE(target.PaddingUntouched()) << "fill " << fill;
    }
}

TEST(SpanFiller8, EveryEntryMatchesTheModel) {
    cTovSpanFiller8 filler;
    spantest::CheckEveryEntry<uint8_t>(filler, 8, &spanref::Textured8);
}

TEST(SpanFiller8, PlainFillsMatchTheModel) {
    using spantest::PlainFill;
    cTovSpanFiller8 filler;
    spantest::CheckPlainFills<uint8_t>(filler, 88,
                                       [](PlainFill fill, uint32_t, uint32_t colour, uint32_t, const TovGradient& g,
                                          uint32_t, uint32_t x, uint32_t y) -> uint32_t {
                                           // The unnamed parameters are inputs the 8-bit rules do
                                           // not need: both solid fills store the colour's low
                                           // byte, whatever the weight.
                                           if (fill == PlainFill::kSolid || fill == PlainFill::kSolidBlend)
                                               return colour & 0xFF;
                                           // Both gradient fills store the alpha level, taken from
                                           // the pixel's own position rather than stepped from the
                                           // start of the run.
                                           return spanref::Level(g.ValueAt(kTovAlpha, x, y));
                                       });
}

// Entries whose results cannot differ name one routine; the others keep their own.
TEST(SpanFiller8, SharedEntriesNameOneRoutine) {
    const TovSpanTable& table = cTovSpanFiller8::GetSpanTable();
    for (uint32_t kind = 0; kind < 3; ++kind) {
        const uint32_t blend = TovSpanEntry(kind, kTovSpanBlend), copy = TovSpanEntry(kind, kTovSpanCopy);
        // Without a key, a constant blend never needs the texel, so the source mode cannot matter.
        for (uint32_t mode = 1; mode < kTovSourceModeCount; ++mode)
            EXPECT_EQ(table.Routine(mode, 0, blend), table.Routine(0, 0, blend)) << "unkeyed blend " << mode;
        // These modes have no alpha of their own and copy as 255 whatever the texel holds, so even
        // the 2-byte and 4-byte ones can share. A8R8G8B8 must read its alpha and stays separate.
        EXPECT_EQ(table.Routine(kTovSourceR5G6B5, 0, copy), table.Routine(kTovSourceX1R5G5B5, 0, copy));
        EXPECT_EQ(table.Routine(kTovSourceX8R8G8B8, 0, copy), table.Routine(kTovSourceX1R5G5B5, 0, copy));
        EXPECT_NE(table.Routine(kTovSourceA8R8G8B8, 0, copy), table.Routine(kTovSourceX1R5G5B5, 0, copy));
        // A keyed blend reads the texel only for the key test, so modes can share when texel size
        // and key mask agree: 0xFFFFFF for the two 4-byte modes, 0x7FFF for the two 1-5-5-5 ones.
        // 5-6-5 compares all 16 bits but 4-4-4-4 only the low 12, so those two must differ.
        EXPECT_EQ(table.Routine(kTovSourceX8R8G8B8, 1, blend), table.Routine(kTovSourceA8R8G8B8, 1, blend));
        EXPECT_EQ(table.Routine(kTovSourceX1R5G5B5, 1, blend), table.Routine(kTovSourceA1R5G5B5, 1, blend));
        EXPECT_NE(table.Routine(kTovSourceR5G6B5, 1, blend), table.Routine(kTovSourceA4R4G4B4, 1, blend));
        EXPECT_NE(table.Routine(kTovSourceA8R8G8B8, 1, blend), table.Routine(kTovSourceA8R8G8B8, 0, blend));
    }
}

}  // namespace
