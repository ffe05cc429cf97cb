// A line of text through the 2D library's text drawer: into a plain buffer it gives the
// font renderer's own pixels; onto a device surface it arrives as the glyph rectangles,
// each textured from the glyph atlas with the glyph's own coverage.
#include "FontTestSupport.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "buffers2d/canvas/TovTextDrawer.h"
#include "buffers2d/canvas/tests/CanvasTestSupport.h"
#include "buffers2d/canvas/tests/GlyphCanvas.h"

#include <algorithm>
#include <tuple>

using namespace fonttest;

namespace {

// A font renderer that keeps every glyph it is given, with a copy of its coverage.
class GlyphRecorder final : public cIKRFontRenderer {
public:
    struct Glyph {
        cKRRect rect;
        std::vector<uint8_t> coverage;  // row by row
        // Orders glyphs by position, then coverage, so that two lists can be sorted alike and
        // compared in pairs. Right and bottom are left out here; the test compares the whole
        // rectangle afterwards.
        friend bool operator<(const Glyph& a, const Glyph& b) {
            return std::tie(a.rect.left, a.rect.top, a.coverage) < std::tie(b.rect.left, b.rect.top, b.coverage);
        }
    };
    std::vector<Glyph> glyphs;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cIKRFontRenderer::kIID) return KRAnswerInterface<cIKRFontRenderer>(this, out);
        return false;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    // Reaching zero does not delete the object, since the recorder lives on the test's stack and
    // its lifetime is not ruled by the count.
    uint32_t Release() override { return --mRefCount; }
    bool Attach(cIKRFont*) override { return true; }
    bool Detach(cIKRFont*) override { return true; }
    // Reports success so that the font goes on to hand over its glyphs.
    bool BeginDraw(cIKRFont*, cITovBuffer*, int32_t) override { return true; }
    void EndDraw(cIKRFont*, cITovBuffer*, int32_t) override {}
    bool DrawGlyphs(cIKRFont*, cITovBuffer*, const cKRGlyphPlacement* placements, uint32_t count, int32_t,
                    const uint32_t*, const cKRRect*) override {
        for (uint32_t i = 0; i < count; ++i) {
            const cKRGlyphPlacement& p = placements[i];
            Glyph glyph{{p.left, p.top, p.right, p.bottom}, {}};
            // Source rows lie sourcePitch bytes apart but only width bytes of each are kept, so
            // the copy has no padding and can be compared byte by byte.
            for (int32_t y = 0; y < p.height; ++y)
                glyph.coverage.insert(glyph.coverage.end(), p.source + intptr_t(y) * p.sourcePitch,
                                      p.source + intptr_t(y) * p.sourcePitch + p.width);
            glyphs.push_back(std::move(glyph));
        }
        return true;
    }

private:
    uint32_t mRefCount = 1;
};

class TextDrawerFontTest : public ManagerFixture {
protected:
    // The canvas factory is queued before the base set-up. It reads useDevice when it is called,
    // not when it is made, so a test can switch to a device surface later; while the flag is off
    // it returns null and no device canvas is made.
    void SetUp() override {
        earlyFactories.push_back(new TestCanvasFactory([this](cIKRUnknown*) -> cITovCanvas* {
            if (!useDevice) return nullptr;
            canvas = new GlyphCanvas;
            canvas->AddRef();
            return canvas;
        }));
        ManagerFixture::SetUp();
        LinkDirectors({GetKRFontCOMDirector()});
        ASSERT_TRUE(KRCreateInstance(cTovTextDrawer::kCLSID, drawer.Receive()));
    }
    void TearDown() override {
        // The drawer is let go before the base fixture takes down what it was created from.
        drawer.Reset();
        ManagerFixture::TearDown();
    }
    cKRAutoRef<cIKRFont> OpenDejaVu(uint32_t size) {
        cKRAutoRef<cIKRFont> font;
        EXPECT_TRUE(KRCreateInstance(cKRFont::kCLSID, font.Receive()));
        if (!font) return font;
        font->SetPath(cKRString(Program(kDejaVuSans)));
        font->SetSize(size);
        font->SetRenderMode(kKRFontRenderBlended);
        font->SetTextEncoding(16);
        EXPECT_TRUE(font->Open());
        return font;
    }
    // Position, text and colour are fixed, so two calls differ only in the font's renderer and the
    // target.
    bool Draw(cIKRFont* font, cITovBuffer* target) {
        return font->DrawText(target, 3, 5, kText.data(), uint32_t(kText.size()), 0xff2060a0, 0, nullptr, nullptr);
    }

    const std::u16string kText = u"Sphinx of black quartz, judge my vow!";
    bool useDevice = false;
    GlyphCanvas* canvas = nullptr;  // the renderer holds it
    cKRAutoRef<cIKRFontRenderer> drawer;
};

TEST_F(TextDrawerFontTest, PlainBufferGetsTheFontRenderersOwnPixels) {
    for (const uint32_t format : {kTovFormatA8R8G8B8, kTovFormatR5G6B5}) {
        SCOPED_TRACE(format);
        cKRAutoRef<cIKRFont> font = OpenDejaVu(16);
        cKRAutoRef<cITovBuffer> own = Make(400, 32, format), through = Make(400, 32, format);
        // The background is not black, so blended edges depend on what lies behind them and a
        // renderer that ignored it would show up.
        for (cITovBuffer* target : {own.Get(), through.Get()}) target->Clear(target->PackRGB(10, 20, 30), nullptr);
        // Drawn before SetRenderer, this is the font's own renderer and gives the reference for
        // the drawer.
        ASSERT_TRUE(Draw(font, own));
        font->SetRenderer(drawer);
        ASSERT_TRUE(Draw(font, through));
        int inked = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 400; ++x) {
                ASSERT_EQ(through->GetPixel(x, y), own->GetPixel(x, y)) << x << "," << y;
                inked += own->GetPixel(x, y) != own->PackRGB(10, 20, 30);
            }
        // Rules out a match between two buffers without text.
        EXPECT_GT(inked, 200);
        EXPECT_FALSE(through->IsLocked());
    }
}

TEST_F(TextDrawerFontTest, LockableCanvasBufferGetsThePixelsMovedByTheRenderersOrigin) {
    cKRAutoRef<cIKRFont> font = OpenDejaVu(16);
    cKRAutoRef<cITovBuffer> own = Make(400, 40, kTovFormatX8R8G8B8), canvasBuffer;
    ASSERT_TRUE(manager->CreateCanvasBuffer(canvasBuffer.Receive(), 400, 40, kTovFormatX8R8G8B8));
    cKRAutoRef<cITovBufferCanvas> canvasFace;
    ASSERT_TRUE(KRQueryInterface(canvasBuffer.Get(), canvasFace.Receive()));
    // The origin shifts what is drawn through the canvas: text placed at 3, 5 lands at 10, 9. The
    // reference buffer has no origin, so the same shift is added to its coordinates by hand.
    canvasFace->GetRenderer()->SetOrigin(7, 4);
    // The test locks the buffer for its own clearing and gives the lock back with the same flags.
    // Draw is then called on an unlocked buffer, and the drawer must leave it unlocked.
    ASSERT_TRUE(canvasBuffer->Lock(kTovLockWrite | 1));
    canvasBuffer->Clear(0, nullptr);
    canvasBuffer->Unlock(kTovLockWrite | 1);
    own->Clear(0, nullptr);
    ASSERT_TRUE(font->DrawText(own, 3 + 7, 5 + 4, kText.data(), uint32_t(kText.size()), 0xff2060a0, 0, nullptr,
                               nullptr));
    font->SetRenderer(drawer);
    ASSERT_TRUE(Draw(font, canvasBuffer));
    EXPECT_FALSE(canvasBuffer->IsLocked());
    ASSERT_TRUE(canvasBuffer->Lock(1));
    int inked = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 400; ++x) {
            // The top byte of X8R8G8B8 carries no colour, so it is masked off before comparing.
            ASSERT_EQ(canvasBuffer->GetPixel(x, y) & 0xffffff, own->GetPixel(x, y) & 0xffffff) << x << "," << y;
            inked += (own->GetPixel(x, y) & 0xffffff) != 0;
        }
    canvasBuffer->Unlock(1);
    EXPECT_GT(inked, 200);
}

TEST_F(TextDrawerFontTest, DeviceSurfaceGetsTheGlyphRectanglesFromTheAtlas) {
    cKRAutoRef<cIKRFont> font = OpenDejaVu(16);
    GlyphRecorder recorder;
    cKRAutoRef<cITovBuffer> plain = Make(400, 32, kTovFormatX8R8G8B8);
    // The first pass only collects what the font hands to a renderer; those glyphs are the
    // expectation for the device pass.
    font->SetRenderer(&recorder);
    ASSERT_TRUE(Draw(font, plain));
    std::vector<GlyphRecorder::Glyph> expected = recorder.glyphs;
    ASSERT_GT(expected.size(), 20u);

    // Must be set before the buffer is created, because the factory looks at it then.
    useDevice = true;
    cKRAutoRef<cITovBuffer> surface;
    ASSERT_TRUE(manager->CreateCanvasBuffer(surface.Receive(), 400, 32, kTovFormatX8R8G8B8));
    // Also takes the recorder out of use: it is declared after the font and so is destroyed before
    // it.
    font->SetRenderer(drawer);
    ASSERT_TRUE(Draw(font, surface));
    // Set only by the factory, so this shows that the surface really went through the device
    // canvas.
    ASSERT_NE(canvas, nullptr);
    // The cast holds because the drawer was created by this class's id; the atlas is not reached
    // through the renderer interface.
    cITovBuffer* atlas = static_cast<cTovTextDrawer*>(drawer.Get())->GetAtlas();
    ASSERT_NE(atlas, nullptr);

    std::vector<GlyphRecorder::Glyph> drawn;
    for (const GlyphCanvas::Fill& fill : canvas->fills) {
        EXPECT_EQ(fill.texture, atlas);
        EXPECT_EQ(fill.blendMode, 3);
        EXPECT_TRUE(fill.modulate);
        // The atlas is white, so the text colour has to come from the fill, multiplied in by
        // modulation.
        EXPECT_EQ(fill.colour, 0xff2060a0u);
        GlyphRecorder::Glyph glyph{fill.rect, {}};
        // The atlas keeps a coverage byte's top four bits as alpha over white.
        for (const uint32_t texel : fill.texels) {
            EXPECT_EQ(texel & 0x0fff, 0x0fffu);
            // Texels have 16 bits with alpha on top: 0xBFFF gives a coverage of 0xB.
            glyph.coverage.push_back(uint8_t(texel >> 12));
        }
        drawn.push_back(std::move(glyph));
    }
    // Brings the recorded coverage down to the atlas's four bits, so 0xB7 becomes 0xB; the low
    // bits are dropped, not rounded.
    for (GlyphRecorder::Glyph& glyph : expected)
        for (uint8_t& c : glyph.coverage) c = uint8_t(c >> 4);
    // Both lists are sorted because the drawer need not send the glyphs in the order the font
    // placed them.
    std::sort(expected.begin(), expected.end());
    std::sort(drawn.begin(), drawn.end());
    // Stops the test on unequal counts, since the loop indexes both lists together.
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].rect, expected[i].rect);
        EXPECT_EQ(drawn[i].coverage, expected[i].coverage);
    }
    EXPECT_FALSE(surface->IsLocked());
}

}  // namespace
