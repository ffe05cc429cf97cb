/*
 * Checks the 32-bit destination filler in three ways: against hand-worked pixel values, against
 * the per-channel model in spanref, and against pixman's own format conversion. The tests fill
 * spans of a small Surface and read the pixels back; the random plain-fill test also compares the
 * pixels outside the spans, so a stray write fails it. Random generators created here have
 * constant seeds, so a failing trial returns with the same data as long as the order of the draws
 * is unchanged.
 */
#include "buffers2d/spans/TovSpanFiller8888.h"
#include "buffers2d/spans/tests/SpanReference8888.h"
#include "buffers2d/spans/tests/SpanTestSupport.h"

#include <gtest/gtest.h>

#include <pixman.h>

#include <random>

namespace {

using spantest::Surface;

// One textured pixel: a direct copy of one texel over one destination pixel.
uint32_t TexturedPixel(uint32_t mode, uint32_t texel, uint32_t dest, uint32_t colourWord, uint32_t operation,
                       bool keyed = false, uint32_t key = 0) {
    cTovSpanFiller8888 filler;
    // The 4 is the destination's bytes per pixel; the 8-bit destination's helper passes 1 here.
    return spantest::TexturedPixel(filler, 4, mode, texel, dest, colourWord, operation, keyed, key);
}

TEST(SpanFiller8888, TexturedPinsGiveTheirValues) {
    // Blends round to nearest. At constant alpha 128, red goes from 0x40 to 64 + 191 x 65/128 =
    // 160.99, stored as 161 (0xA1), and blue from 0x80 to 128 - 32.5 = 95.5, stored as 96 (0x60).
    // Alpha heads for 255, not for the texel's alpha: 32 + 223 x 65/128 gives 145 (0x91).
    // Modulation is (s x c + 128) >> 8, so 255 x 255 gives 254 while 128 x 255 gives exactly 128.
    struct Case {
        const char* what;
        uint32_t mode, texel, dest, colourWord, operation, expected;
    } const cases[] = {
        {"constant alpha 255 stores s opaque", 4, 0x12345678, 0, 0xFF000000, kTovSpanBlend, 0xFF345678},
        {"constant alpha 0 leaves the pixel", 4, 0xFFFFFFFF, 0x80402010, 0x00FFFFFF, kTovSpanBlend, 0x80402010},
        {"constant alpha 1 leaves the pixel", 4, 0xFFFFFFFF, 0x80402010, 0x01FFFFFF, kTovSpanBlend, 0x80402010},
        {"constant alpha 128 moves 65/128", 4, 0x00FF8040, 0x20406080, 0x80000000, kTovSpanBlend, 0x91A17060},
        {"alpha-only source blends towards opaque white", 6, 0x00, 0x00000000, 0xFF000000, kTovSpanBlend,
         0xFFFFFFFF},
        {"modulate by 0x00FFFFFF stores alpha 0", 4, 0xFFFFFFFF, 0, 0x00FFFFFF, kTovSpanModulate, 0x00FEFEFE},
        {"modulate by 0xFFFFFFFF: 255 to 254, 128 stays", 4, 0xFF80FF80, 0, 0xFFFFFFFF, kTovSpanModulate,
         0xFE80FE80},
        {"modulate and blend of an opaque texel at 255 stores m opaque", 4, 0xFF102030, 0x55555555, 0xFFFFFFFF,
         kTovSpanModulateBlend, 0xFF102030},
        {"modulate and add at m alpha 1 adds, capped", 4, 0xFF808080, 0x10A01020, 0x01FFFFFF, kTovSpanModulateAdd,
         0x11FF90A0},
        {"modulate and add at m alpha 254 stores m", 4, 0xFF405060, 0x12345678, 0xFFFFFFFF, kTovSpanModulateAdd,
         0xFE405060},
        {"4-4-4-4 alpha nibble 8 copies as 0x88", 0, 0x8000, 0, 0, kTovSpanCopy, 0x88000000},
        {"1-5-5-5 with bit 15 clear copies with alpha 0", 1, 0x7FFF, 0, 0, kTovSpanCopy, 0x00FFFFFF},
        {"X1R5G5B5 copies opaque", 2, 0x7FFF, 0, 0, kTovSpanCopy, 0xFFFFFFFF},
        {"5-6-5 0xFFFF copies as 0xFFFFFFFF", 3, 0xFFFF, 0, 0, kTovSpanCopy, 0xFFFFFFFF},
        {"A8R8G8B8 copies its alpha", 4, 0x12345678, 0, 0, kTovSpanCopy, 0x12345678},
        {"X8R8G8B8 copies opaque", 5, 0x12345678, 0, 0, kTovSpanCopy, 0xFF345678},
        {"alpha-only copies white with its alpha", 6, 0x40, 0, 0, kTovSpanCopy, 0x40FFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TexturedPixel(c.mode, c.texel, c.dest, c.colourWord, c.operation), c.expected) << c.what;
}

// The key has 24 bits, so these three texels must all match it whatever their top byte. A match
// leaves the destination alone; a missed match would show, since neither mode's copy of these
// texels equals 0x0BADF00D.
TEST(SpanFiller8888, KeyedBlocksOfTheByteModesIgnoreTheTopByte) {
    for (uint32_t mode : {kTovSourceA8R8G8B8, kTovSourceX8R8G8B8})
        for (uint32_t texel : {0x00123456u, 0xFF123456u, 0x80123456u})
            EXPECT_EQ(TexturedPixel(mode, texel, 0x0BADF00D, 0, kTovSpanCopy, true, 0x123456), 0x0BADF00Du)
                << mode << " " << std::hex << texel;
}

TEST(SpanFiller8888, PlainFillPins) {
    cTovSpanFiller8888 filler;
    Surface target(3, 1, 4);
    const TovSpan span = TovMakeSpan(0, 0, 3);
    TovSurfaceDesc desc = target.Desc();

    filler.FillSolid(&span, 1, desc, 0x00ABCDEF);
    EXPECT_EQ(target.Get(2, 0), 0x00ABCDEFu);

    // White first, so that the result can only come from the blend. The colour's own top byte is
    // 0, yet the stored alpha must be 0xFF.
    for (uint32_t x = 0; x < 3; ++x) target.Set(x, 0, 0xFFFFFFFF);
    filler.FillSolidBlend(&span, 1, desc, 0x00123456, 0xFF000000);
    EXPECT_EQ(target.Get(1, 0), 0xFF123456u) << "alpha 255 stores the colour opaque";

    TovGradient gradient;
    // Levels are 16.16 fixed point with a half as fraction: 0x108000 is level 16.5 and stores
    // 0x10. Entries 0, 1 and 2 land in blue, green and red. Entry 3 has level 0, which must not
    // show, because the opaque gradient fill writes alpha 0xFF.
    const int32_t levels[4] = {0x108000, 0x208000, 0x308000, 0x008000};
    for (uint32_t c = 0; c < 4; ++c) gradient.start[c] = levels[c];
    filler.FillGradient(&span, 1, desc, gradient);
    EXPECT_EQ(target.Get(0, 0), 0xFF302010u) << "the levels, alpha 0xFF";

    for (uint32_t c = 0; c < 4; ++c) gradient.start[c] = 0xFF8000;
    for (uint32_t x = 0; x < 3; ++x) target.Set(x, 0, 0);
    filler.FillGradientBlend(&span, 1, desc, gradient);
    EXPECT_EQ(target.Get(0, 0), 0xFFFEFEFEu) << "level 255 over black gives 254";
}

TEST(SpanFiller8888, EveryEntryMatchesThePerChannelModel) {
    cTovSpanFiller8888 filler;
    spantest::CheckEveryEntry<uint32_t>(filler, 8888, &spanref::Textured8888);
}

// Random gradients whose levels may leave 0 to 255 along a run (red's carry reaches the alpha
// byte), and whose alpha stays a weight.
TovGradient RandomGradient(std::mt19937& random) {
    TovGradient g;
    for (uint32_t c = 0; c < 4; ++c) {
        // Starts cover levels 0 to just under 256, and steps reach two levels per pixel either
        // way, so a run can cross either end of the range.
        g.start[c] = int32_t(random() % 0x1000000);
        g.column[c] = int32_t(random() % 0x40000) - 0x20000;
        g.row[c] = int32_t(random() % 0x40000) - 0x20000;
    }
    // Replaces the alpha values drawn by the loop. Alpha starts from level 48 to just under 208
    // and moves by at most 1/16 level per column or row, so it needs about 768 steps to leave 0 to
    // 255. Wider steps or start values would need checking against the surface size.
    g.start[kTovAlpha] = int32_t(0x300000 + random() % 0xA00000);
    g.column[kTovAlpha] = int32_t(random() % 0x2000) - 0x1000;
    g.row[kTovAlpha] = int32_t(random() % 0x2000) - 0x1000;
    return g;
}

TEST(SpanFiller8888, PlainFillsMatchThePerChannelModel) {
    std::mt19937 random(32);
    cTovSpanFiller8888 filler;
    for (int trial = 0; trial < 60; ++trial) {
        Surface target(spantest::kDestWidth, spantest::kDestHeight, 4, 3, trial % 2 == 1);
        for (uint32_t y = 0; y < target.Height(); ++y)
            for (uint32_t x = 0; x < target.Width(); ++x) target.Set(x, y, random());
        // Taken before the fill, so pixels outside the spans keep their random values here and the
        // final comparison covers them too.
        std::vector<uint32_t> expected = target.Pixels<uint32_t>();
        const std::vector<TovSpan> spans = spantest::RandomSpans(random);
        const TovGradient gradient = RandomGradient(random);
        const uint32_t colour = random(), word = spantest::RandomColourWord(random);
        // Sixty trials give each of the four fills fifteen turns.
        const uint32_t fill = trial % 4;
        for (const TovSpan& span : spans) {
            for (uint32_t x = span.FirstColumn(); x < span.EndColumn(); ++x) {
                // A reference into the expected image: blends read the current value and write
                // back to it, span by span in the order the filler receives them.
                uint32_t& d = expected[span.Row() * target.Width() + x];
                const uint32_t alpha = word >> 24;
                // The solid blend's weight is out of 256. Adding alpha >> 7 turns 255 into 256, a
                // full replacement, and 128 into 129, while 0 stays 0. The opaque gradient also
                // takes the run's first column, because its model depends on where the run began.
                d = fill == 0   ? colour
                    : fill == 1 ? spanref::Gradient8888(gradient, span.FirstColumn(), x, span.Row())
                    : fill == 2 ? spanref::BlendOpaque256(colour, d, alpha + (alpha >> 7))
                                : spanref::GradientBlend8888(gradient, d, x, span.Row());
            }
        }
        const TovSurfaceDesc desc = target.Desc();
        const uint32_t count = uint32_t(spans.size());
        if (fill == 0) filler.FillSolid(spans.data(), count, desc, colour);
        if (fill == 1) filler.FillGradient(spans.data(), count, desc, gradient);
        if (fill == 2) filler.FillSolidBlend(spans.data(), count, desc, colour, word);
        if (fill == 3) filler.FillGradientBlend(spans.data(), count, desc, gradient);
        ASSERT_EQ(target.Pixels<uint32_t>(), expected) << "fill " << fill << " trial " << trial;
        ASSERT_TRUE(target.PaddingUntouched());
    }
}

pixman_format_code_t PixmanSourceFormat(uint32_t mode) {
    // Indexed by source mode 0 to 5. The alpha-only mode 6 has no entry, so callers must stop at
    // kTovSourceX8R8G8B8.
    const pixman_format_code_t formats[] = {PIXMAN_a4r4g4b4, PIXMAN_a1r5g5b5, PIXMAN_x1r5g5b5,
                                            PIXMAN_r5g6b5,   PIXMAN_a8r8g8b8, PIXMAN_x8r8g8b8};
    return formats[mode];
}

TEST(SpanFiller8888, CopiesEqualPixmanSourceConversion) {
    constexpr uint32_t kSide = 256;
    cTovSpanFiller8888 filler;
    std::mt19937 random(6);
    std::vector<TovSpan> spans;
    for (uint32_t y = 0; y < kSide; ++y) spans.push_back(TovMakeSpan(y, 0, kSide));
    for (uint32_t mode = 0; mode <= kTovSourceX8R8G8B8; ++mode) {
        // Every 16-bit value, or 65536 random 32-bit values.
        spanref::Texture texture{mode, kSide, kSide, {}};
        // With 256 x 256 texels, i runs from 0 to 65535 and visits each 16-bit texel once.
        for (uint32_t i = 0; i < kSide * kSide; ++i) texture.texels.push_back(spanref::TexelBytes(mode) == 2 ? i : random());
        Surface source = spantest::MakeTextureSurface(texture, false, 0), ours(kSide, kSide, 4, 0);  // pixman rows are whole words
        std::vector<uint32_t> theirs(kSide * kSide);
        // pixman works directly on the memory it is given and does not take ownership, so source
        // and theirs must outlive both images.
        pixman_image_t* from = pixman_image_create_bits(PixmanSourceFormat(mode), kSide, kSide,
                                                        reinterpret_cast<uint32_t*>(source.Row(0)), source.Pitch());
        pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, theirs.data(), kSide * 4);
        // SRC replaces the destination without blending, which leaves a pure format conversion.
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kSide, kSide);
        pixman_image_unref(from);
        pixman_image_unref(to);
        TovTextureParams params;
        params.sourceMode = mode;
        spantest::FillTextured(filler, ours, spans, source, {kTovAddressDirect}, params, kTovSpanCopy);
        const std::vector<uint32_t> result = ours.Pixels<uint32_t>();
        // Texture, spans and results are all row-major and of equal size, so index i names the
        // same texel in each. ASSERT stops at the first difference instead of reporting up to
        // 65536 of them.
        for (size_t i = 0; i < result.size(); ++i)
            ASSERT_EQ(result[i], theirs[i]) << "mode " << mode << " texel 0x" << std::hex << texture.texels[i];
    }
}

}  // namespace
