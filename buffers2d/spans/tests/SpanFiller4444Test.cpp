/*
 * Checks the filler for 4-4-4-4 destinations in three ways: single pixels against literal results,
 * bulk drawing against a per-channel model and against Pixman, and a look at the routine table
 * itself. The textured pins go through a helper that draws one pixel with a fresh filler, so they
 * do not depend on each other. The plain fill pins share one surface instead, and each blend there
 * starts from what the fill before it left. The tests of the table compare routine addresses and
 * draw nothing.
 */
#include "buffers2d/spans/TovSpanFiller4444.h"
#include "buffers2d/spans/TovSpanRoutine.h"
#include "buffers2d/spans/tests/SpanPixmanCopy.h"
#include "buffers2d/spans/tests/SpanReference4444.h"
#include "buffers2d/spans/tests/SpanTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using spantest::Surface;

// The 2 passed on is the byte size of a 4-4-4-4 pixel. The filler is built per call, so no state
// passes from one pinned case to the next.
uint32_t TexturedPixel(uint32_t mode, uint32_t texel, uint32_t dest, uint32_t colourWord, uint32_t operation) {
    cTovSpanFiller4444 filler;
    return spantest::TexturedPixel(filler, 2, mode, texel, dest, colourWord, operation);
}

TEST(SpanFiller4444, TexturedPinsGiveTheirValues) {
    // The modulate rows follow (e x c + 128) >> 8. 0xF0 by 255 gives 61328 >> 8 = 239 or 0xEF,
    // whose top nibble is 14, not 15. Expanded nibbles survive the same loss: 0xA becomes 0xAA,
    // then 0xA9, and still packs to 0xA.
    struct Case {
        const char* what;
        // The texel is in the layout of its mode, while dest and expected are 4-4-4-4 pixels. For
        // a blend the top byte of colourWord sets the weight out of 16: 0x8F gives 9, so black
        // over 15 leaves 15 x 7/16 = 6.56, stored as 7.
        uint32_t mode, texel, dest, colourWord, operation, expected;
    } const cases[] = {
        {"1-5-5-5 0xFFFF copies as 0xFFFF", 1, 0xFFFF, 0, 0, kTovSpanCopy, 0xFFFF},
        {"1-5-5-5 0x7FFF copies as 0x0FFF", 1, 0x7FFF, 0, 0, kTovSpanCopy, 0x0FFF},
        {"5-6-5 0xF800 copies as 0xFF00", 3, 0xF800, 0, 0, kTovSpanCopy, 0xFF00},
        {"(128, 255, 128, 64) copies as 0x8F84", 4, 0x80FF8040, 0, 0, kTovSpanCopy, 0x8F84},
        {"alpha-only copies white with its top bits as alpha", 6, 0xA7, 0, 0, kTovSpanCopy, 0xAFFF},
        {"colour word alpha 0x8F weighs 9", 4, 0xFF000000, 0xFFFF, 0x8F000000, kTovSpanBlend, 0xF777},
        {"weight 0 leaves the pixel, alpha included", 4, 0xFFFFFFFF, 0x1234, 0x0F000000, kTovSpanBlend, 0x1234},
        {"weight 16 stores the source with alpha 15", 4, 0x00123456, 0x0000, 0xF0000000, kTovSpanBlend, 0xF135},
        {"alpha-only blend draws white whatever its byte", 6, 0x00, 0x0000, 0xF0000000, kTovSpanBlend, 0xFFFF},
        {"4-4-4-4 modulated by 0xFFFFFFFF is its copy", 0, 0x5A3C, 0, 0xFFFFFFFF, kTovSpanModulate, 0x5A3C},
        {"channel 0xF0 modulated by 255 gives 14", 4, 0xF0F0F0F0, 0, 0xFFFFFFFF, kTovSpanModulate, 0xEEEE},
        {"modulate and add at weight 16 stores the modulation", 4, 0xFF804020, 0x1234, 0xFFFFFFFF,
         kTovSpanModulateAdd, 0xF842},
        {"modulate and add at nibble 0 adds, capped", 4, 0x0FF0F0F0, 0x1234, 0xFFFFFFFF, kTovSpanModulateAdd, 0x1FFF},
    };
    // In the last row the modulated texel is 0x0FEFEFEF. Its alpha nibble 0 keeps all of 0x1234,
    // and 2 + 14, 3 + 14 and 4 + 14 each stop at 15, which gives 0x1FFF.
    for (const Case& c : cases)
        EXPECT_EQ(TexturedPixel(c.mode, c.texel, c.dest, c.colourWord, c.operation), c.expected) << c.what;
}

// The steps must keep their order, because one span covers the whole surface and each blend reads
// the pixels stored just before. A plain blend makes the alpha nibble 15 even at weight 0, whereas
// the textured blend pinned above leaves 0x1234 whole.
TEST(SpanFiller4444, PlainFillPins) {
    cTovSpanFiller4444 filler;
    Surface target(4, 1, 2);
    const TovSpan span = TovMakeSpan(0, 0, 4);
    const TovSurfaceDesc desc = target.Desc();

    filler.FillSolid(&span, 1, desc, 0xABCD1234);
    EXPECT_EQ(target.Get(3, 0), 0x1234u);
    filler.FillSolidBlend(&span, 1, desc, 0x0FFF, 0x07FFFFFF);
    EXPECT_EQ(target.Get(0, 0), 0xF234u) << "alpha 7 weighs 0 and still makes alpha 15";
    filler.FillSolid(&span, 1, desc, 0xFFFF);
    filler.FillSolidBlend(&span, 1, desc, 0x0000, 0x8F000000);
    EXPECT_EQ(target.Get(0, 0), 0xF777u) << "alpha 0x8F weighs 9";
    filler.FillSolidBlend(&span, 1, desc, 0x0ABC, 0xF8000000);
    EXPECT_EQ(target.Get(0, 0), 0xFABCu) << "alpha 248 weighs 16";

    TovGradient gradient;
    // Levels are 16.16 fixed point: 0x7F8000 is 127.5, and the top nibble of 127 is 7. Only start
    // is assigned, so the expected pixel relies on the steps a default TovGradient carries.
    for (int32_t& v : gradient.start) v = 0x7F8000;
    filler.FillGradient(&span, 1, desc, gradient);
    EXPECT_EQ(target.Get(2, 0), 0xF777u);
    for (int32_t& v : gradient.start) v = 0xFF8000;
    filler.FillGradient(&span, 1, desc, gradient);
    EXPECT_EQ(target.Get(2, 0), 0xFFFFu);

    // Clearing the gradient makes its colour black, which is then blended over the white that the
    // last FillGradient stored.
    gradient = {};
    gradient.start[kTovAlpha] = 0x8F0000;  // 143.0
    filler.FillGradientBlend(&span, 1, desc, gradient);
    EXPECT_EQ(target.Get(1, 0), 0xF777u) << "gradient alpha 143.0 weighs 9";
    filler.FillSolid(&span, 1, desc, 0x0123);
    gradient.start[kTovAlpha] = 0;
    filler.FillGradientBlend(&span, 1, desc, gradient);
    EXPECT_EQ(target.Get(1, 0), 0xF123u) << "weight 0 still makes alpha 15";
}

TEST(SpanFiller4444, EveryEntryMatchesThePerChannelModel) {
    cTovSpanFiller4444 filler;
    spantest::CheckEveryEntry<uint16_t>(filler, 4444, &spanref::Textured4444);
}

TEST(SpanFiller4444, PlainFillsMatchThePerChannelModel) {
    using spantest::PlainFill;
    cTovSpanFiller4444 filler;
    spantest::CheckPlainFills<uint16_t>(
        filler, 4444,
        [](PlainFill fill, uint32_t d, uint32_t colour, uint32_t word, const TovGradient& g, uint32_t x0, uint32_t x,
           uint32_t y) -> uint32_t {
            switch (fill) {
                case PlainFill::kSolid: return colour & 0xFFFF;
                case PlainFill::kGradient: return spanref::Gradient4444(g, x0, x, y);
                case PlainFill::kSolidBlend:
                    return spanref::PlainBlend4444(d, colour, spanref::SolidBlendWeight4444(word));
                default:
                    // The colour is worked out from the run's first column x0 as well as x and y,
                    // but the alpha is read at x and y alone.
                    return spanref::PlainBlend4444(d, spanref::Gradient4444(g, x0, x, y),
                                                   spanref::GradientBlendWeight4444(g.ValueAt(kTovAlpha, x, y)));
            }
        });
}

// Pixman's SRC operator replaces the destination, so its result is a check of the packing that
// does not rest on the project's own model.
TEST(SpanFiller4444, CopiesOf32BitTexturesMatchPixmanSrc) {
    cTovSpanFiller4444 filler;
    spantest::ExpectCopiesMatchPixmanSrc(filler, PIXMAN_a4r4g4b4, 4444);
}

TEST(SpanFiller4444, UnkeyedFourFourFourFourCopyIsTheSharedSameFormatCopy) {
    const TovSpanTable& table = cTovSpanFiller4444::GetSpanTable();
    // The array is indexed by address kind, so its order must stay direct, scaled, tiled. The
    // matching entries in the block are 0, 5 and 10.
    const tTovSpanRoutine shared[3] = {&TovSpanRoutine<TovSameFormatCopy16, kTovAddressDirect, false>,
                                       &TovSpanRoutine<TovSameFormatCopy16, kTovAddressScaled, false>,
                                       &TovSpanRoutine<TovSameFormatCopy16, kTovAddressTiled, false>};
    for (uint32_t kind = 0; kind < 3; ++kind) {
        const uint32_t entry = TovSpanEntry(kind, kTovSpanCopy);
        EXPECT_EQ(table.Routine(kTovSourceA4R4G4B4, 0, entry), shared[kind]) << kind;
        // A keyed copy has to test each texel against the key, so it cannot be the plain shared
        // copy.
        EXPECT_NE(table.Routine(kTovSourceA4R4G4B4, 1, entry), shared[kind]) << "the keyed copy is its own " << kind;
    }
}

TEST(SpanFiller4444, EveryEntryHoldsARoutineOfItsOwn) {
    const TovSpanTable& table = cTovSpanFiller4444::GetSpanTable();
    // A set drops repeats, so one routine filed under two entries makes the final count fall short
    // of 13 x 15 = 195. Addresses are what is compared; a linker that folds identical functions
    // would lower the count too.
    std::set<tTovSpanRoutine> routines;
    for (const auto& block : table.blocks)
        for (tTovSpanRoutine routine : block) {
            ASSERT_NE(routine, nullptr);
            routines.insert(routine);
        }
    EXPECT_EQ(routines.size(), size_t(kTovSpanBlockCount * kTovSpanEntryCount));
}

}  // namespace
