/*
 * Drives a text drawer through a real canvas manager and checks how glyph coverage is packed into
 * its atlas and drawn as textured rectangles. The fixture registers a factory that hands out a
 * recording canvas, so a draw travels from the glyph run through the drawer to the fills and
 * events stored on that canvas. Tests then compare those records with the run that produced them,
 * or call the drawer directly to inspect atlas positions and texels. The factory must be
 * registered before the base fixture is set up, and the buffers and renderer released before it is
 * torn down.
 */
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/TovTextDrawer.h"
#include "buffers2d/canvas/tests/CanvasTestSupport.h"
#include "buffers2d/canvas/tests/GlyphCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// A run of glyphs with coverage bitmaps of their own, each character different.
struct GlyphRun {
    std::vector<std::vector<uint8_t>> bitmaps;
    std::vector<cKRGlyphPlacement> glyphs;

    // The sum wraps to a byte. Glyph 2 at (1, 3) gives 74 + 11 + 15 + 1 = 101, so mixed-up glyphs,
    // columns or rows show up as wrong texels.
    static uint8_t Coverage(int32_t i, int32_t x, int32_t y) { return uint8_t(i * 37 + x * 11 + y * 5 + 1); }

    GlyphRun(int32_t count, int32_t width, int32_t height) {
        for (int32_t i = 0; i < count; ++i) {
            std::vector<uint8_t> bitmap;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) bitmap.push_back(Coverage(i, x, y));
            bitmaps.push_back(std::move(bitmap));
        }
        // The placements point into the bitmaps built by the first loop, so the bitmaps must
        // outlive them. A copied run would still point into the original's storage.
        for (int32_t i = 0; i < count; ++i) {
            // Forty glyphs go on a line with two pixels between neighbours. For 4 x 4 glyphs,
            // number 41 lands at (6, 6). No two share a corner, which lets a fill be traced back
            // to its glyph by left and top.
            const int32_t left = (i % 40) * (width + 2), top = (i / 40) * (height + 2);
            glyphs.push_back({left, top, left + width, top + height, bitmaps[size_t(i)].data(), width, width, height,
                              0x100 + i});
        }
    }
};

// The low twelve bits are full and the top four carry the coverage's high nibble: 0x80 becomes
// 0x8fff, and 0x0f becomes 0x0fff because its low bits are dropped.
uint32_t AtlasTexel(uint8_t coverage) { return 0x0fffu | uint32_t(coverage >> 4) << 12; }

// A made-up address that serves purely as the font's identity. There is no object behind it, so
// nothing may be called through it.
cIKRFont* const kFont = reinterpret_cast<cIKRFont*>(uintptr_t(0x1000));

class TextDrawerTest : public ManagerFixture {
protected:
    void SetUp() override {
        // Registered ahead of the base SetUp. The callback keeps a raw pointer to the canvas so
        // that tests can read its records, and takes a reference for the caller it returns to.
        earlyFactories.push_back(new TestCanvasFactory([this](cIKRUnknown*) -> cITovCanvas* {
            canvas = new GlyphCanvas;
            canvas->AddRef();
            return canvas;
        }));
        ManagerFixture::SetUp();
        ASSERT_TRUE(KRCreateInstance(cTovTextDrawer::kCLSID, fontRenderer.Receive()));
        // The downcast is valid because the object was created under this class's own identifier.
        drawer = static_cast<cTovTextDrawer*>(fontRenderer.Get());
        ASSERT_TRUE(manager->CreateCanvasBuffer(target.Receive(), 640, 480, kTovFormatX8R8G8B8));
    }
    void TearDown() override {
        target.Reset();
        fontRenderer.Reset();
        ManagerFixture::TearDown();
    }

    // The colour is passed without alpha, yet the fills are expected as 0xff102030, fully opaque.
    // The target must be unlocked again once EndDraw has run.
    void Draw(const GlyphRun& run, uint32_t colour = 0x102030) {
        ASSERT_TRUE(drawer->BeginDraw(kFont, target, kKRFontRenderBlended));
        EXPECT_TRUE(drawer->DrawGlyphs(kFont, target, run.glyphs.data(), uint32_t(run.glyphs.size()),
                                       kKRFontRenderBlended, &colour, nullptr));
        drawer->EndDraw(kFont, target, kKRFontRenderBlended);
        EXPECT_FALSE(target->IsLocked());
    }
    // Every glyph of the run filled exactly once, on its rectangle, with its own coverage.
    void ExpectEachGlyphOnce(const GlyphRun& run) {
        ASSERT_NE(canvas, nullptr);
        std::map<int32_t, int> seen;
        for (const GlyphCanvas::Fill& fill : canvas->fills) {
            const auto it = std::find_if(run.glyphs.begin(), run.glyphs.end(), [&](const cKRGlyphPlacement& g) {
                return g.left == fill.rect.left && g.top == fill.rect.top;
            });
            ASSERT_NE(it, run.glyphs.end());
            const int32_t index = int32_t(it - run.glyphs.begin());
            ++seen[index];
            EXPECT_EQ(fill.rect, (cKRRect{it->left, it->top, it->right, it->bottom}));
            EXPECT_EQ(fill.colour, 0xff102030u);
            EXPECT_EQ(fill.blendMode, 3);
            EXPECT_TRUE(fill.modulate);
            // The size is asserted first because the loop below indexes the texels by the glyph's
            // width and height.
            ASSERT_EQ(fill.texels.size(), size_t(it->width) * it->height);
            for (int32_t y = 0; y < it->height; ++y)
                for (int32_t x = 0; x < it->width; ++x)
                    ASSERT_EQ(fill.texels[size_t(y) * it->width + x], AtlasTexel(GlyphRun::Coverage(index, x, y)))
                        << "glyph " << index << " texel " << x << "," << y;
        }
        // Together with the counts below, this catches both a glyph that was skipped and one that
        // was drawn twice.
        EXPECT_EQ(seen.size(), run.glyphs.size());
        for (const auto& [index, times] : seen) EXPECT_EQ(times, 1) << index;
    }
    // Lengths of the runs of filled rectangles between other canvas calls.
    std::vector<int> RectangleRuns() const {
        std::vector<int> runs;
        int length = 0;
        for (const char e : canvas->events) {
            if (e == 'r') {
                ++length;
            } else if (length) {
                runs.push_back(length);
                length = 0;
            }
        }
        // A run that reaches the end of the events has no other call to close it, so it is stored
        // here.
        if (length) runs.push_back(length);
        return runs;
    }

    GlyphCanvas* canvas = nullptr;  // the renderer holds it
    cKRAutoRef<cIKRFontRenderer> fontRenderer;
    cTovTextDrawer* drawer = nullptr;
    cKRAutoRef<cITovBuffer> target;
};

TEST_F(TextDrawerTest, RowsTakeTheTallestGlyphPlusAGap) {
    ASSERT_TRUE(drawer->SetAtlasSize(256, 256));
    GlyphRun run(4, 5, 10);
    run.glyphs[1].height = 12, run.glyphs[2].height = 8;
    // A step of 6 is the glyph width of 5 plus a gap of one texel.
    const int32_t x[3] = {0, 6, 12};
    for (int i = 0; i < 3; ++i) {
        const auto position = drawer->AddGlyph(kFont, run.glyphs[size_t(i)], false);
        ASSERT_TRUE(position);
        EXPECT_EQ(position->x, x[i]);
        EXPECT_EQ(position->y, 0);
    }
    EXPECT_EQ(drawer->GetRowHeight(), 13);
    GlyphRun wide(1, 250, 12);
    // A one-glyph run would otherwise reuse character 0x100, which this font already has in the
    // atlas from the first run.
    wide.glyphs[0].character = 7;
    // The row is used up to x = 18, and 18 + 250 exceeds 256, so the glyph opens a new row just
    // below the first, at y = 13.
    const auto next = drawer->AddGlyph(kFont, wide.glyphs[0], false);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->x, 0);
    EXPECT_EQ(next->y, 13);
    EXPECT_EQ(drawer->GetRowHeight(), 12);
}

TEST_F(TextDrawerTest, CoverageKeepsItsTopFourBitsAsAlpha) {
    ASSERT_TRUE(drawer->SetAtlasSize(256, 256));
    const uint8_t coverage[3] = {0x80, 0xff, 0x0f};
    const cKRGlyphPlacement glyph{0, 0, 3, 1, coverage, 3, 3, 1, 'a'};
    ASSERT_TRUE(drawer->AddGlyph(kFont, glyph, false));
    cITovBuffer* atlas = drawer->GetAtlas();
    EXPECT_EQ(atlas->GetPixel(0, 0), 0x8fffu);
    EXPECT_EQ(atlas->GetPixel(1, 0), 0xffffu);
    EXPECT_EQ(atlas->GetPixel(2, 0), 0x0fffu);
    EXPECT_EQ(atlas->GetPixel(3, 0), 0u);  // the gap
}

TEST_F(TextDrawerTest, NewGlyphsAreAddedAndDrawnInBatchesOf64) {
    const GlyphRun run(100, 4, 4);
    Draw(run);
    ExpectEachGlyphOnce(run);
    EXPECT_EQ(RectangleRuns(), (std::vector<int>{64, 36}));

    // Drawn again, all cached: the atlas is not touched.
    const uint32_t stamp = drawer->GetAtlas()->GetChangeStamp();
    canvas->fills.clear();
    Draw(run);
    ExpectEachGlyphOnce(run);
    EXPECT_EQ(drawer->GetAtlas()->GetChangeStamp(), stamp);
}

TEST_F(TextDrawerTest, FullAtlasMidRunDrawsEveryGlyphWithItsOwnTexels) {
    // Eight 7 x 7 glyphs fill a 32 x 16 atlas.
    ASSERT_TRUE(drawer->SetAtlasSize(32, 16));
    // With the gap a glyph takes 8 x 8 texels, four across and two down. Twenty glyphs therefore
    // need the atlas refilled during the run, and a rectangle drawn after its cell was overwritten
    // would show another glyph's pattern.
    const GlyphRun run(20, 7, 7);
    Draw(run);
    ExpectEachGlyphOnce(run);
}

TEST_F(TextDrawerTest, OversizedGlyphIsDrawnFromItsOwnBuffer) {
    // At 300 texels wide the glyphs cannot fit a 256-wide atlas. Its change stamp must stay the
    // same, and AddGlyph must report no position.
    const GlyphRun run(3, 300, 20);
    ASSERT_TRUE(drawer->SetAtlasSize(256, 256));
    const uint32_t stamp = drawer->GetAtlas()->GetChangeStamp();
    Draw(run);
    ExpectEachGlyphOnce(run);
    for (const GlyphCanvas::Fill& fill : canvas->fills) EXPECT_NE(fill.texture, drawer->GetAtlas());
    EXPECT_EQ(drawer->GetAtlas()->GetChangeStamp(), stamp);
    EXPECT_FALSE(drawer->AddGlyph(kFont, run.glyphs[0], true));
}

TEST_F(TextDrawerTest, ForgottenFontIsAddedAgain) {
    const GlyphRun run(3, 4, 4);
    EXPECT_TRUE(drawer->Detach(kFont));  // no glyph map yet
    Draw(run);
    const uint32_t stamp = drawer->GetAtlas()->GetChangeStamp();
    EXPECT_TRUE(drawer->Detach(kFont));
    canvas->fills.clear();
    Draw(run);
    ExpectEachGlyphOnce(run);
    // Detaching dropped the cached glyphs, so the second draw had to write them to the atlas
    // again, which moves the stamp.
    EXPECT_NE(drawer->GetAtlas()->GetChangeStamp(), stamp);
}

}  // namespace
