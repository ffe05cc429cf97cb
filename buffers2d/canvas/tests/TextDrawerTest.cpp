#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/TovTextDrawer.h"
#include "buffers2d/canvas/tests/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// What a device canvas was asked to fill: each rectangle with the texture it was given at
// that moment, and the texels under it read from the texture right then.
class GlyphCanvas final : public cITovCanvas {
public:
    struct Fill {
        cKRRect rect;
        cIKRUnknown* texture = nullptr;
        std::vector<uint32_t> texels;  // row by row
        uint32_t colour = 0;
        int32_t blendMode = 0;
        bool modulate = false;
    };
    std::vector<Fill> fills;
    std::vector<char> events;  // 'c' texture cleared, 'r' rectangle filled

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cITovCanvas::kIID) return KRAnswerInterface<cITovCanvas>(this, out);
        return false;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount < 2) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }
    bool SetTarget(cIKRUnknown*) override { return true; }
    void ReleaseTarget() override {}
    void GetTargetRect(cKRRect* out) override { *out = {0, 0, 640, 480}; }
    bool SetClip(const cKRRect*) override { return true; }
    void SetColors(uint32_t first, uint32_t count, const uint32_t* colors) override {
        if (first == 0 && count > 0) mColour = colors[0];
    }
    void SetBlendMode(int32_t mode) override { mBlendMode = mode; }
    void SetPremultiplied(bool) override {}
    void SetModulate(bool on) override { mModulate = on; }
    void SetAntiAlias(bool) override {}
    void SetLineWidth(float) override {}
    void SetGradient(const float*, float, float) override {}
    bool SetTexture(cIKRUnknown* object, float x, float y, float, float, cKRRect* destination) override {
        mTexture.Reset();
        if (!object) {
            events.push_back('c');
            return false;
        }
        if (!KRQueryInterface(object, mTexture.Receive())) return false;
        mTextureX = int32_t(x), mTextureY = int32_t(y);
        if (destination)
            *destination = {mTextureX, mTextureY, mTextureX + mTexture->GetWidth(), mTextureY + mTexture->GetHeight()};
        return true;
    }
    void ClearTextureTile() override {}
    void SetTextureTile(const cKRRect*) override {}
    void Flush() override {}
    bool Suspend() override { return true; }
    void Resume() override {}
    bool LockSurface(TovSurfaceDesc*, bool) override { return false; }  // a device surface
    void UnlockSurface() override {}
    uint32_t DrawPrimitive(uint32_t type, const float* points, uint32_t count) override {
        if (type != kTovPrimitiveRectangles) return kTovPrimitiveSimplify;
        for (uint32_t i = 0; i + 1 < count; i += 2) {
            Fill fill{{int32_t(points[2 * i]), int32_t(points[2 * i + 1]), int32_t(points[2 * i + 2]),
                       int32_t(points[2 * i + 3])},
                      mTexture.Get(), {}, mColour, mBlendMode, mModulate};
            for (int32_t y = fill.rect.top; mTexture && y < fill.rect.bottom; ++y)
                for (int32_t x = fill.rect.left; x < fill.rect.right; ++x)
                    fill.texels.push_back(mTexture->GetPixel(x - mTextureX, y - mTextureY));
            fills.push_back(std::move(fill));
            events.push_back('r');
        }
        return kTovPrimitiveDrawn;
    }
    void FillSpans(const TovSpan*, uint32_t) override {}

private:
    ~GlyphCanvas() override = default;
    uint32_t mRefCount = 0;
    cKRAutoRef<cITovBuffer> mTexture;
    int32_t mTextureX = 0, mTextureY = 0;
    uint32_t mColour = 0;
    int32_t mBlendMode = 0;
    bool mModulate = false;
};

// A run of glyphs with coverage bitmaps of their own, each character different.
struct GlyphRun {
    std::vector<std::vector<uint8_t>> bitmaps;
    std::vector<cKRGlyphPlacement> glyphs;

    static uint8_t Coverage(int32_t i, int32_t x, int32_t y) { return uint8_t(i * 37 + x * 11 + y * 5 + 1); }

    GlyphRun(int32_t count, int32_t width, int32_t height) {
        for (int32_t i = 0; i < count; ++i) {
            std::vector<uint8_t> bitmap;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) bitmap.push_back(Coverage(i, x, y));
            bitmaps.push_back(std::move(bitmap));
        }
        for (int32_t i = 0; i < count; ++i) {
            const int32_t left = (i % 40) * (width + 2), top = (i / 40) * (height + 2);
            glyphs.push_back({left, top, left + width, top + height, bitmaps[size_t(i)].data(), width, width, height,
                              0x100 + i});
        }
    }
};

uint32_t AtlasTexel(uint8_t coverage) { return 0x0fffu | uint32_t(coverage >> 4) << 12; }

cIKRFont* const kFont = reinterpret_cast<cIKRFont*>(uintptr_t(0x1000));

class TextDrawerTest : public ManagerFixture {
protected:
    void SetUp() override {
        earlyFactories.push_back(new TestCanvasFactory([this](cIKRUnknown*) -> cITovCanvas* {
            canvas = new GlyphCanvas;
            canvas->AddRef();
            return canvas;
        }));
        ManagerFixture::SetUp();
        ASSERT_TRUE(KRCreateInstance(cTovTextDrawer::kCLSID, fontRenderer.Receive()));
        drawer = static_cast<cTovTextDrawer*>(fontRenderer.Get());
        ASSERT_TRUE(manager->CreateCanvasBuffer(target.Receive(), 640, 480, kTovFormatX8R8G8B8));
    }
    void TearDown() override {
        target.Reset();
        fontRenderer.Reset();
        ManagerFixture::TearDown();
    }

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
            ASSERT_EQ(fill.texels.size(), size_t(it->width) * it->height);
            for (int32_t y = 0; y < it->height; ++y)
                for (int32_t x = 0; x < it->width; ++x)
                    ASSERT_EQ(fill.texels[size_t(y) * it->width + x], AtlasTexel(GlyphRun::Coverage(index, x, y)))
                        << "glyph " << index << " texel " << x << "," << y;
        }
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
    const int32_t x[3] = {0, 6, 12};
    for (int i = 0; i < 3; ++i) {
        const auto position = drawer->AddGlyph(kFont, run.glyphs[size_t(i)], false);
        ASSERT_TRUE(position);
        EXPECT_EQ(position->x, x[i]);
        EXPECT_EQ(position->y, 0);
    }
    EXPECT_EQ(drawer->GetRowHeight(), 13);
    GlyphRun wide(1, 250, 12);
    wide.glyphs[0].character = 7;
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
    const GlyphRun run(20, 7, 7);
    Draw(run);
    ExpectEachGlyphOnce(run);
}

TEST_F(TextDrawerTest, OversizedGlyphIsDrawnFromItsOwnBuffer) {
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
    EXPECT_NE(drawer->GetAtlas()->GetChangeStamp(), stamp);
}

}  // namespace
