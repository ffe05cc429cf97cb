/*
 * Checks the filler for 1-5-5-5 destinations, where the single alpha bit needs the most care:
 * copies and modulation take it from the alpha's top bit, while blends derive it from weights.
 * Literal pixels pin the edges, a sweep over all 256 alphas fixes where the bit turns on, and the
 * bulk tests compare with a per-channel model and with Pixman. The remaining tests read the
 * routine table, to see which entries share a copy routine and that no entry is empty or repeated.
 */
#include "buffers2d/spans/TovSpanFiller555.h"
#include "buffers2d/spans/TovSpanRoutine.h"
#include "buffers2d/spans/tests/SpanPixmanCopy.h"
#include "buffers2d/spans/tests/SpanReference555.h"
#include "buffers2d/spans/tests/SpanTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using spantest::Surface;

// Only one pixel is drawn per call, by a filler of its own, so the sweep over alpha below can call
// this repeatedly without carrying a result over.
uint32_t TexturedPixel(uint32_t mode, uint32_t texel, uint32_t dest, uint32_t colourWord, uint32_t operation) {
    cTovSpanFiller555 filler;
    return spantest::TexturedPixel(filler, 2, mode, texel, dest, colourWord, operation);
}

TEST(SpanFiller555, TexturedPinsGiveTheirValues) {
    // The blend rows sit on either side of alpha 128. 0x80 gives k = 16 + 1 = 17 and 31 x 17/32 =
    // 16.47, stored as 16 in each channel; 0x7F gives k = 15 and 14.53, stored as 15. Only the
    // first sets bit 15.
    struct Case {
        const char* what;
        // The mask 0x0421 in one expected value is the lowest bit of each colour field: at weight
        // 31 white over black gives 31 x 31/32 = 30.03, so each channel ends at 30.
        uint32_t mode, texel, dest, colourWord, operation, expected;
    } const cases[] = {
        {"4-4-4-4 0x8F0F copies as 0xFC1F", 0, 0x8F0F, 0, 0, kTovSpanCopy, 0xFC1F},
        {"4-4-4-4 0x7F0F copies as 0x7C1F", 0, 0x7F0F, 0, 0, kTovSpanCopy, 0x7C1F},
        {"alpha-only 127 copies as 0x7FFF", 6, 127, 0, 0, kTovSpanCopy, 0x7FFF},
        {"alpha-only 128 copies as 0xFFFF", 6, 128, 0, 0, kTovSpanCopy, 0xFFFF},
        {"5-6-5 green loses its lowest bit", 3, 0x07E0, 0, 0, kTovSpanCopy, 0x83E0},
        {"white over 0 at alpha 0x80 (k 17) sets the alpha bit", 2, 0xFFFF, 0, 0x80000000, kTovSpanBlend, 0xC210},
        {"white over 0 at alpha 0x7F (k 15) leaves it clear", 2, 0xFFFF, 0, 0x7F000000, kTovSpanBlend, 0x3DEF},
        {"a set alpha bit stays at k 0", 4, 0xFFFFFFFF, 0x8123, 0x07000000, kTovSpanBlend, 0x8123},
        {"span weight 32 from alpha 248 stores the source", 4, 0x00FFFFFF, 0x0000, 0xF8000000, kTovSpanBlend, 0xFFFF},
        {"span weight 31 at alpha 247", 4, 0x00FFFFFF, 0x0000, 0xF7000000, kTovSpanBlend, 0xFFFF & ~0x0421},
        {"opaque white modulated by 0xFFFFFFFF", 5, 0xFFFFFF, 0x1234, 0xFFFFFFFF, kTovSpanModulate, 0xFFFF},
        {"modulate below alpha 128 clears the bit", 4, 0xFFFFFFFF, 0x8000, 0x7FFFFFFF, kTovSpanModulate, 0x7FFF},
        {"modulate and add at m alpha 255 stores m", 5, 0xFF8040, 0x7FFF, 0xFFFFFFFF, kTovSpanModulateAdd, 0xFE08},
        {"modulate and add at m alpha below 8 adds, capped", 4, 0x07F80808, 0x8421 | 30 << 10, 0xFFFFFFFF,
         kTovSpanModulateAdd, 0xFC42},
    };
    // In the last row 0x8421 already has red 1, so or-ing in 30 << 10 makes the destination's red
    // 31. The modulated texel 0x07F70808 adds 30, 1 and 1: red stops at 31, green and blue become
    // 2, and the alpha bit stays set, giving 0xFC42.
    for (const Case& c : cases)
        EXPECT_EQ(TexturedPixel(c.mode, c.texel, c.dest, c.colourWord, c.operation), c.expected) << c.what;
}

// Texel and destination are both 0, so a set bit can only come from the weight. TovSpanWeight32
// steps from 15 at alpha 127 to 17 at alpha 128 and never gives 16, so the bit first appears at
// 128.
TEST(SpanFiller555, ConstantAlphaBlendSetsTheAlphaBitExactlyFromWeight16) {
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        const uint32_t k = spanref::Weight32(alpha);
        const uint32_t out = TexturedPixel(kTovSourceA8R8G8B8, 0, 0x0000, alpha << 24, kTovSpanBlend);
        EXPECT_EQ((out & 0x8000) != 0, k >= 16) << "alpha " << alpha;
    }
}

// The fills build on each other over one span, so their order matters. FillSolid stores the low 16
// bits as they are, alpha bit included, while the blend turns 0x1234 into 0x9234 even at weight 0.
TEST(SpanFiller555, PlainFillPins) {
    cTovSpanFiller555 filler;
    Surface target(4, 1, 2);
    const TovSpan span = TovMakeSpan(0, 0, 4);
    const TovSurfaceDesc desc = target.Desc();

    filler.FillSolid(&span, 1, desc, 0xABCD1234);
    EXPECT_EQ(target.Get(3, 0), 0x1234u);
    filler.FillSolidBlend(&span, 1, desc, 0x7FFF, 0x00FFFFFF);
    EXPECT_EQ(target.Get(0, 0), 0x9234u) << "alpha 0 keeps the colour and sets the alpha bit";
    // The solid blend uses a finer scale than the textured one, which reaches 32 from alpha 248.
    // Here 253 x 8487296 is just below 2^31 and shifts down to 31, so red 4 only rises to about
    // 30; 254 passes 2^31 and gives 32.
    filler.FillSolidBlend(&span, 1, desc, 0x7FFF, 0xFD000000);
    EXPECT_NE(target.Get(0, 0), 0xFFFFu) << "alpha 253 weighs 31";
    filler.FillSolidBlend(&span, 1, desc, 0x7FFF, 0xFE000000);
    EXPECT_EQ(target.Get(0, 0), 0xFFFFu) << "alpha 254 weighs 32";

    TovGradient gradient;
    // 127.5 in 16.16 fixed point. The five top bits of 127 are 15, so the three channels make
    // 0x3DEF, and the gradient fill adds bit 15.
    for (int32_t& v : gradient.start) v = 0x7F8000;
    filler.FillGradient(&span, 1, desc, gradient);
    EXPECT_EQ(target.Get(2, 0), 0xBDEFu);
}

TEST(SpanFiller555, EveryEntryMatchesThePerChannelModel) {
    cTovSpanFiller555 filler;
    spantest::CheckEveryEntry<uint16_t>(filler, 555, &spanref::Textured555);
}

TEST(SpanFiller555, PlainFillsMatchThePerChannelModel) {
    using spantest::PlainFill;
    cTovSpanFiller555 filler;
    spantest::CheckPlainFills<uint16_t>(
        filler, 1555,
        [](PlainFill fill, uint32_t d, uint32_t colour, uint32_t word, const TovGradient& g, uint32_t x0, uint32_t x,
           uint32_t y) -> uint32_t {
            // Only the solid fill can leave the alpha bit clear, since it stores the caller's
            // colour unchanged. The weights come from the 5-6-5 helpers because both formats use
            // the same 0 to 32 scale.
            switch (fill) {
                case PlainFill::kSolid: return colour & 0xFFFF;
                case PlainFill::kGradient: return spanref::GradientColour555(g, x0, x, y) | 0x8000;
                case PlainFill::kSolidBlend:
                    return spanref::Blend555(d, colour, spanref::SolidBlendWeight565(word >> 24), 1);
                default:
                    return spanref::Blend555(d, spanref::GradientColour555(g, x0, x, y),
                                             spanref::GradientBlendWeight565(g.ValueAt(kTovAlpha, x, y)), 1);
            }
        });
}

// Pixman packs the same 32-bit texels to a1r5g5b5, which checks the alpha bit's threshold as well
// as the colours from outside the project.
TEST(SpanFiller555, CopiesOf32BitTexturesMatchPixmanSrc) {
    cTovSpanFiller555 filler;
    spantest::ExpectCopiesMatchPixmanSrc(filler, PIXMAN_a1r5g5b5, 1555);
}

TEST(SpanFiller555, UnkeyedOneFiveFiveFiveCopyIsTheSharedSameFormatCopy) {
    const TovSpanTable& table = cTovSpanFiller555::GetSpanTable();
    // Kept in the order of the address kinds, which index it. An A1R5G5B5 texel already has the
    // destination's layout, alpha bit included, so it can be copied without expansion.
    const tTovSpanRoutine shared[3] = {&TovSpanRoutine<TovSameFormatCopy16, kTovAddressDirect, false>,
                                       &TovSpanRoutine<TovSameFormatCopy16, kTovAddressScaled, false>,
                                       &TovSpanRoutine<TovSameFormatCopy16, kTovAddressTiled, false>};
    for (uint32_t kind = 0; kind < 3; ++kind)
        EXPECT_EQ(table.Routine(kTovSourceA1R5G5B5, 0, TovSpanEntry(kind, kTovSpanCopy)), shared[kind]) << kind;
}

TEST(SpanFiller555, EveryEntryHoldsARoutineOfItsOwn) {
    const TovSpanTable& table = cTovSpanFiller555::GetSpanTable();
    std::set<tTovSpanRoutine> routines;
    // The blocks are walked directly and not through the selector, so the alpha-only block, which
    // two selector indices share, is counted once.
    for (const auto& block : table.blocks)
        for (tTovSpanRoutine routine : block) {
            ASSERT_NE(routine, nullptr);
            routines.insert(routine);
        }
    EXPECT_EQ(routines.size(), size_t(kTovSpanBlockCount * kTovSpanEntryCount));
}

}  // namespace
