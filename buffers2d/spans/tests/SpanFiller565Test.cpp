/*
 * Checks the filler for 5-6-5 destinations, which have no alpha to store: a source's alpha matters
 * only where it steers a blend, and key tests ignore it. Literal pixels pin copies, weights, keys
 * and plain fills. Bulk tests then compare textured entries and plain fills with a per-channel
 * model. The plain fill comparison is written out here: it draws random spans, applies the model
 * to a copy of the same starting pixels and expects equal bits.
 */
#include "buffers2d/spans/TovSpanFiller565.h"
#include "buffers2d/spans/TovSpanRoutine.h"
#include "buffers2d/spans/tests/SpanReference565.h"
#include "buffers2d/spans/tests/SpanTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using spantest::Surface;

// Keying is off by default, so the pins can leave out the last two arguments; the key tests pass
// the flag and a key in the source's own layout.
uint32_t TexturedPixel(uint32_t mode, uint32_t texel, uint32_t dest, uint32_t colourWord, uint32_t operation,
                       bool keyed = false, uint32_t key = 0) {
    cTovSpanFiller565 filler;
    return spantest::TexturedPixel(filler, 2, mode, texel, dest, colourWord, operation, keyed, key);
}

TEST(SpanFiller565, TexturedPinsGiveTheirValues) {
    // Green has six bits here, so sources widen or narrow differently per channel: (255, 128, 64)
    // packs to 31, 32 and 8, which is 0xFC08. The texel's alpha of 0 in that row has no effect on
    // the copy.
    struct Case {
        const char* what;
        uint32_t mode, texel, dest, colourWord, operation, expected;
    } const cases[] = {
        {"4-4-4-4 0x0F0F copies as 0xF81F", 0, 0x0F0F, 0, 0, kTovSpanCopy, 0xF81F},
        {"1-5-5-5 0x03E0 copies as 0x07E0", 1, 0x03E0, 0, 0, kTovSpanCopy, 0x07E0},
        {"(255, 128, 64) copies as 0xFC08", 4, 0x00FF8040, 0, 0, kTovSpanCopy, 0xFC08},
        {"an alpha-only source copies as white", 6, 0x00, 0x1234, 0, kTovSpanCopy, 0xFFFF},
        {"white alpha modulated by 255s packs to white", 6, 0x37, 0x1234, 0x00FFFFFF, kTovSpanModulate, 0xFFFF},
        {"weight 0 leaves the pixel", 3, 0xFFFF, 0x1234, 0x07000000, kTovSpanBlend, 0x1234},
        {"weight 32 stores the texel", 3, 0xA5A5, 0x1234, 0xF8000000, kTovSpanBlend, 0xA5A5},
        {"a clear alpha bit still blends by the colour word", 1, 0x7FFF, 0x0000, 0xFF000000, kTovSpanBlend, 0xFFFF},
        {"an opaque modulated texel is stored by modulate and add", 3, 0xF800, 0x07FF, 0xFFFFFFFF,
         kTovSpanModulateAdd, 0xF800},
        {"a clear modulated alpha adds, capped per field", 4, 0x00F80404, 0x8C21, 0xFFFFFFFF, kTovSpanModulateAdd,
         0xF800 | 34 << 5 | 1},
    };
    // In the last row the modulated texel 0x00F70404 packs to 30, 1 and 0. Added to the
    // destination's 17, 33 and 1, red stops at 31, green becomes 34 and blue stays 1.
    for (const Case& c : cases)
        EXPECT_EQ(TexturedPixel(c.mode, c.texel, c.dest, c.colourWord, c.operation), c.expected) << c.what;
}

// A texel that matches the key is skipped, so the destination keeps 0x1234. The source's kKeyMask
// decides which bits take part: 0x3ABC & 0x0FFF is 0xABC and matches, while 5-6-5 has mask 0xFFFF,
// so 0x8123 differs from 0x0123 and is drawn.
TEST(SpanFiller565, KeyTestsIgnoreAlphaBits) {
    EXPECT_EQ(TexturedPixel(0, 0x3ABC, 0x1234, 0, kTovSpanCopy, true, 0xABC), 0x1234u) << "4-4-4-4 alpha nibble";
    // If the key failed to match, modulating by colour word 0 would store black, so an unchanged
    // pixel shows that the texel was skipped.
    EXPECT_EQ(TexturedPixel(1, 0x8123, 0x1234, 0, kTovSpanModulate, true, 0x0123), 0x1234u) << "1-5-5-5 top bit";
    EXPECT_NE(TexturedPixel(3, 0x8123, 0x1234, 0, kTovSpanCopy, true, 0x0123), 0x1234u) << "5-6-5 keys all 16 bits";
}

TEST(SpanFiller565, PlainFillPins) {
    cTovSpanFiller565 filler;
    Surface target(4, 1, 2);
    const TovSpan span = TovMakeSpan(0, 0, 4);
    const TovSurfaceDesc desc = target.Desc();

    filler.FillSolid(&span, 1, desc, 0xABCD1234);
    EXPECT_EQ(target.Get(3, 0), 0x1234u);

    // The destination is still 0x1234 from the solid fill, and with no alpha field weight 0 leaves
    // the pixel exactly as it was.
    filler.FillSolidBlend(&span, 1, desc, 0xFFFF, 0x07FFFFFF);
    EXPECT_EQ(target.Get(0, 0), 0x1234u) << "alpha 7 weighs 0";
    filler.FillSolidBlend(&span, 1, desc, 0xFFFF, 0xFE000000);
    EXPECT_EQ(target.Get(0, 0), 0xFFFFu) << "alpha 254 weighs 32";

    TovGradient gradient;
    for (int32_t& v : gradient.start) v = 0xFF8000;
    filler.FillGradient(&span, 1, desc, gradient);
    EXPECT_EQ(target.Get(1, 0), 0xFFFFu);
    // 127.5 gives 15 in the five-bit fields (127 >> 3) but 31 in green (127 >> 2), hence 0x7BEF.
    for (int32_t& v : gradient.start) v = 0x7F8000;
    filler.FillGradient(&span, 1, desc, gradient);
    EXPECT_EQ(target.Get(2, 0), 0x7BEFu);
}

TEST(SpanFiller565, EveryEntryMatchesThePerChannelModel) {
    cTovSpanFiller565 filler;
    spantest::CheckEveryEntry<uint16_t>(filler, 565, &spanref::Textured565);
}

TEST(SpanFiller565, UnkeyedFiveSixFiveCopyIsTheSharedSameFormatCopy) {
    const TovSpanTable& table = cTovSpanFiller565::GetSpanTable();
    for (uint32_t kind = 0; kind < 3; ++kind) {
        const uint32_t entry = TovSpanEntry(kind, kTovSpanCopy);
        // Indexed by kind, so the order must follow the address constants. Mode 3 without a key is
        // selector index 6.
        const tTovSpanRoutine shared[3] = {&TovSpanRoutine<TovSameFormatCopy16, kTovAddressDirect, false>,
                                           &TovSpanRoutine<TovSameFormatCopy16, kTovAddressScaled, false>,
                                           &TovSpanRoutine<TovSameFormatCopy16, kTovAddressTiled, false>};
        EXPECT_EQ(table.Routine(kTovSourceR5G6B5, 0, entry), shared[kind]) << kind;
    }
}

TEST(SpanFiller565, PlainFillsMatchThePerChannelModel) {
    // The fixed seed makes a failing trial repeatable. Adding, removing or reordering draws
    // changes the data of the trials that follow.
    std::mt19937 random(565);
    cTovSpanFiller565 filler;
    for (int trial = 0; trial < 80; ++trial) {
        Surface target(spantest::kDestWidth, spantest::kDestHeight, 2, 3, trial % 2 == 1);
        for (uint32_t y = 0; y < target.Height(); ++y)
            for (uint32_t x = 0; x < target.Width(); ++x) target.Set(x, y, random());
        // Taken before any drawing, so the model's blends start from the same random pixels as the
        // filler's.
        std::vector<uint16_t> expected = target.Pixels<uint16_t>();
        const std::vector<TovSpan> spans = spantest::RandomSpans(random);
        // Levels that may leave 0 to 255 along a run; alpha stays a weight of 0 to 32.
        TovGradient gradient;
        for (uint32_t c = 0; c < 4; ++c) {
            // Starts lie below 256.0 in 16.16 fixed point, and the steps run from -2 to just under
            // 2 levels per column or row.
            gradient.start[c] = int32_t(random() % 0x1000000);
            gradient.column[c] = int32_t(random() % 0x40000) - 0x20000;
            gradient.row[c] = int32_t(random() % 0x40000) - 0x20000;
        }
        // Alpha starts at 48.0 to just under 208.0 and moves by at most 1/16 per column or row, so
        // it stays within 0 and 256 while column plus row is at most 768. The bound matters
        // because alpha x 132 >> 26 gives 32 just below 256 but 33 at 256.
        gradient.start[kTovAlpha] = int32_t(0x300000 + random() % 0xA00000);
        gradient.column[kTovAlpha] = gradient.row[kTovAlpha] = int32_t(random() % 0x2000) - 0x1000;
        const uint32_t colour = random(), word = spantest::RandomColourWord(random);
        const uint32_t fill = trial % 4;
        for (const TovSpan& span : spans) {
            for (uint32_t x = span.FirstColumn(); x < span.EndColumn(); ++x) {
                // A reference into the expected image, so the blends read the current value and a
                // pixel covered by two spans would be blended twice, in list order.
                uint16_t& d = expected[span.Row() * target.Width() + x];
                const uint32_t y = span.Row();
                // The numbering of the fills must agree with the four calls below. As in the
                // filler's interface, the gradient's colour depends on where the run starts, while
                // its alpha is read at x and y alone.
                d = uint16_t(fill == 0   ? colour & 0xFFFF
                             : fill == 1 ? spanref::Gradient565(gradient, span.FirstColumn(), x, y)
                             : fill == 2 ? spanref::Blend565(d, colour & 0xFFFF, spanref::SolidBlendWeight565(word >> 24))
                                         : spanref::Blend565(d, spanref::Gradient565(gradient, span.FirstColumn(), x, y),
                                                             spanref::GradientBlendWeight565(
                                                                 gradient.ValueAt(kTovAlpha, x, y))));
            }
        }
        const TovSurfaceDesc desc = target.Desc();
        const uint32_t count = uint32_t(spans.size());
        if (fill == 0) filler.FillSolid(spans.data(), count, desc, colour);
        if (fill == 1) filler.FillGradient(spans.data(), count, desc, gradient);
        if (fill == 2) filler.FillSolidBlend(spans.data(), count, desc, colour, word);
        if (fill == 3) filler.FillGradientBlend(spans.data(), count, desc, gradient);
        ASSERT_EQ(target.Pixels<uint16_t>(), expected) << "fill " << fill << " trial " << trial;
        // Matching pixels alone would not show a write past the end of a row, so the padding is
        // checked separately.
        ASSERT_TRUE(target.PaddingUntouched());
    }
}

}  // namespace
