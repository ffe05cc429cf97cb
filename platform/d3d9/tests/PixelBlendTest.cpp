#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/PixelBlend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// One colour blended over whole rows gives, pixel for pixel, what the one-pixel blend
// gives (and, under the alpha test, what the span blend gives for a row of that colour),
// for every row width from a single pixel to several vector widths, on rows with pixels
// either side that must stay as they are, in every blend the device offers the wide code
// and some it does not.
TEST(PixelBlendTest, SolidRowsMatchThePixelBlend) {
    struct Case {
        bool enabled;
        uint32_t source, dest, op;
    } cases[] = {{false, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
                 {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
                 {true, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
                 {true, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD},
                 {true, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD},
                 {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_REVSUBTRACT}};
    const uint32_t alphas[] = {0x00, 0x01, 0x80, 0xC0, 0xFE, 0xFF};
    constexpr uint32_t kPad = 4, kRows = 3, kMaxWidth = 21, kPitch = (kMaxWidth + 2 * kPad) * 4;
    std::mt19937 random(5959);
    for (const Case& c : cases) {
        for (bool opaqueTarget : {false, true}) {
            sKRBlendState blend;
            blend.enabled = c.enabled, blend.source = c.source, blend.dest = c.dest, blend.op = c.op;
            blend.opaqueTarget = opaqueTarget;
            for (uint32_t alpha : alphas) {
                for (uint32_t width = 1; width <= kMaxWidth; ++width) {
                    SCOPED_TRACE(testing::Message() << "blend " << c.source << "/" << c.dest << "/" << c.op << " on "
                                                    << c.enabled << " opaque " << opaqueTarget << " alpha " << alpha
                                                    << " width " << width);
                    const uint32_t colour = alpha << 24 | (random() & 0xFFFFFF);
                    std::vector<uint32_t> before(kRows * kPitch / 4);
                    for (uint32_t& p : before) p = uint32_t(random());
                    // Every other width blends onto a target of one colour, as a fill leaves it.
                    if (width % 2) std::fill(before.begin(), before.end(), uint32_t(random()));
                    std::vector<uint32_t> solid = before, spanSolid = before, expected = before, span = before;
                    KRBlendSolid32(blend, colour, solid.data() + kPad, width, kRows, kPitch);
                    KRBlendSpanSolid32(blend, colour, spanSolid.data() + kPad, width, kRows, kPitch);
                    const std::vector<uint32_t> row(width, colour);
                    for (uint32_t r = 0; r < kRows; ++r) {
                        uint32_t* at = expected.data() + r * kPitch / 4 + kPad;
                        for (uint32_t i = 0; i < width; ++i)
                            at[i] = KRBlendPixel(blend, colour, at[i]) | (opaqueTarget ? 0xFF000000u : 0u);
                        KRBlendSpan32(blend, row.data(), span.data() + r * kPitch / 4 + kPad, width);
                    }
                    ASSERT_EQ(solid, expected);
                    ASSERT_EQ(spanSolid, span);
                }
            }
        }
    }
}

// Rows of source pixels in runs of clear, opaque and translucent pixels, so that whole
// vectors of each and vectors mixing them occur at every offset.
std::vector<uint32_t> MixedRow(std::mt19937& random, uint32_t count) {
    std::vector<uint32_t> row;
    while (row.size() < count) {
        const uint32_t kind = random() % 3, run = 1 + random() % 12;
        for (uint32_t i = 0; i < run && row.size() < count; ++i) {
            const uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : random() & 0xFF;
            row.push_back(alpha << 24 | (random() & 0xFFFFFF));
        }
    }
    return row;
}

// The span blend of the widest vectors, of SSE2 alone, and of one pixel at a time give
// the same rows, pixel for pixel, for row lengths that are and are not whole vectors and
// starts at every pixel offset, in the blends with a vector form and one without; the
// one rule where the vector code differs from the pixel blend (a source-over group of four
// clear pixels, counted from the span's start, leaves an opaque target's alpha alone) is
// part of the model. Sources in place, and one lagging its target by four pixels (a
// texture drawn onto itself), give what the four-pixel code gives.
TEST(PixelBlendTest, WideAndNarrowSpansMatchThePixelBlend) {
    struct Case {
        bool enabled;
        uint32_t source, dest;
    } cases[] = {{false, D3DBLEND_ONE, D3DBLEND_ZERO},
                 {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                 {true, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA},
                 {true, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO}};
    constexpr uint32_t kMaxWidth = 41, kOffsets = 8, kRow = kMaxWidth + kOffsets + 8;
    std::mt19937 random(7171);
    for (const Case& c : cases) {
        for (bool opaqueTarget : {false, true}) {
            sKRBlendState blend;
            blend.enabled = c.enabled, blend.source = c.source, blend.dest = c.dest;
            blend.opaqueTarget = opaqueTarget;
            const bool sourceOver = c.enabled && c.source == D3DBLEND_SRCALPHA;
            const uint32_t opaque = opaqueTarget ? 0xFF000000u : 0;
            for (uint32_t width = 0; width <= kMaxWidth; ++width) {
                for (uint32_t offset = 0; offset < kOffsets; ++offset) {
                    SCOPED_TRACE(testing::Message() << "blend " << c.source << "/" << c.dest << " on " << c.enabled
                                                    << " opaque " << opaqueTarget << " width " << width << " offset "
                                                    << offset);
                    const std::vector<uint32_t> source = MixedRow(random, kRow), before = MixedRow(random, kRow);
                    std::vector<uint32_t> expected = before, wide = before, narrow = before;
                    for (uint32_t i = 0; i < width; ++i) {
                        const uint32_t group = i - i % 4, end = std::min(group + 4, width);
                        bool clear = true;
                        for (uint32_t k = group; k < end; ++k) clear = clear && (source[offset + k] >> 24) == 0;
                        uint32_t& out = expected[offset + i];
                        if (!(sourceOver && clear)) out = KRBlendPixel(blend, source[offset + i], out) | opaque;
                    }
                    KRBlendSpan32(blend, source.data() + offset, wide.data() + offset, width, eKRBlendLanes::kWidest);
                    KRBlendSpan32(blend, source.data() + offset, narrow.data() + offset, width, eKRBlendLanes::kSSE2);
                    ASSERT_EQ(wide, expected);
                    ASSERT_EQ(narrow, expected);

                    std::vector<uint32_t> inPlaceWide = source, inPlaceNarrow = source;
                    KRBlendSpan32(blend, inPlaceWide.data() + offset, inPlaceWide.data() + offset, width);
                    KRBlendSpan32(blend, inPlaceNarrow.data() + offset, inPlaceNarrow.data() + offset, width,
                                  eKRBlendLanes::kSSE2);
                    ASSERT_EQ(inPlaceWide, inPlaceNarrow);
                    std::vector<uint32_t> laggingWide = source, laggingNarrow = source;
                    KRBlendSpan32(blend, laggingWide.data() + offset, laggingWide.data() + offset + 4, width);
                    KRBlendSpan32(blend, laggingNarrow.data() + offset, laggingNarrow.data() + offset + 4, width,
                                  eKRBlendLanes::kSSE2);
                    ASSERT_EQ(laggingWide, laggingNarrow);
                }
            }
        }
    }
}

// One colour over rows of every length up to several wide vectors, from every pixel
// offset, gives the same rows in the widest vectors, in SSE2 alone and one pixel at a time;
// an opaque colour (filled, not blended) as well; on one row, on pairs of rows and on pairs
// and an odd row (narrow rows are blended two at a time).
TEST(PixelBlendTest, WideAndNarrowSolidRowsMatchThePixelBlend) {
    constexpr uint32_t kMaxWidth = 41, kOffsets = 8, kMaxRows = 4, kPitch = (kMaxWidth + kOffsets + 4) * 4;
    const uint32_t alphas[] = {0x01, 0x7F, 0xFE, 0xFF};
    std::mt19937 random(8282);
    for (const uint32_t source : {D3DBLEND_SRCALPHA, D3DBLEND_ONE}) {
        for (bool opaqueTarget : {false, true}) {
            sKRBlendState blend;
            blend.enabled = true, blend.source = source, blend.dest = D3DBLEND_INVSRCALPHA;
            blend.opaqueTarget = opaqueTarget;
            for (uint32_t alpha : alphas) {
                for (uint32_t width = 1; width <= kMaxWidth; ++width) {
                    for (uint32_t cell = 0; cell < kOffsets * kMaxRows; ++cell) {
                        const uint32_t offset = cell % kOffsets, rows = 1 + cell / kOffsets;
                        SCOPED_TRACE(testing::Message() << "blend " << source << " opaque " << opaqueTarget
                                                        << " alpha " << alpha << " width " << width << " offset "
                                                        << offset << " rows " << rows);
                        const uint32_t colour = alpha << 24 | (random() & 0xFFFFFF);
                        const std::vector<uint32_t> before = MixedRow(random, kMaxRows * kPitch / 4);
                        std::vector<uint32_t> expected = before, wide = before, narrow = before;
                        for (uint32_t r = 0; r < rows; ++r) {
                            uint32_t* at = expected.data() + r * kPitch / 4 + offset;
                            for (uint32_t i = 0; i < width; ++i)
                                at[i] = KRBlendPixel(blend, colour, at[i]) | (opaqueTarget ? 0xFF000000u : 0u);
                        }
                        KRBlendSolid32(blend, colour, wide.data() + offset, width, rows, kPitch,
                                       eKRBlendLanes::kWidest);
                        KRBlendSolid32(blend, colour, narrow.data() + offset, width, rows, kPitch,
                                       eKRBlendLanes::kSSE2);
                        ASSERT_EQ(wide, expected);
                        ASSERT_EQ(narrow, expected);
                    }
                }
            }
        }
    }
}

}  // namespace
