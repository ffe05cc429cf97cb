#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/PixelBlend.h"

#include <gtest/gtest.h>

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

}  // namespace
