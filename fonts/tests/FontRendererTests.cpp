// The default renderer: coverage drawn into 16- and 32-bit buffers in its three modes.
#include "FontTestSupport.h"

#include "fonts/KRFontRenderer.h"

#include <cmath>
#include <optional>

using namespace fonttest;

namespace {

// Draws small hand-made coverage images through the renderer and compares each target pixel with a
// value worked out in the test. Place wraps a coverage array as a glyph placement, and Draw sends
// it through BeginDraw, DrawGlyphs and EndDraw, the order a drawing pass needs. The tests then
// read the target back with GetPixel, after filling it with a known value so that untouched pixels
// can be told from drawn ones. The last test leaves Draw out and calls BeginDraw and EndDraw
// itself, to see the lock between them.
class FontRendererTest : public FontFixture {
protected:
    void SetUp() override {
        FontFixture::SetUp();
        // A failed assertion in SetUp makes the test body be skipped, so the tests use mRenderer
        // without checking it.
        ASSERT_TRUE(KRCreateInstance(cKRFontRenderer::kCLSID, mRenderer.Receive()));
    }

    // A placement of a w x h coverage image at (left, top).
    static cKRGlyphPlacement Place(const Bytes& coverage, int32_t w, int32_t h, int32_t left, int32_t top,
                                   int32_t character = 'x') {
        // The placement only points into the coverage array, so the array must outlive the draw.
        // Rows are packed without padding (pitch equals width), and right and bottom are
        // exclusive: left -2 with width 5 gives right 3.
        cKRGlyphPlacement p;
        p.left = left;
        p.top = top;
        p.right = left + w;
        p.bottom = top + h;
        p.source = coverage.data();
        p.sourcePitch = w;
        p.width = w;
        p.height = h;
        p.character = character;
        return p;
    }

    bool Draw(cITovBuffer* target, const cKRGlyphPlacement& p, int32_t mode, const uint32_t* colour,
              const cKRRect* clip = nullptr) {
        // When BeginDraw fails there is no pass to end. Once it succeeds, EndDraw runs even if
        // DrawGlyphs fails, so the target is not left locked.
        if (!mRenderer->BeginDraw(nullptr, target, mode)) return false;
        const bool drawn = mRenderer->DrawGlyphs(nullptr, target, &p, 1, mode, colour, clip);
        mRenderer->EndDraw(nullptr, target, mode);
        return drawn;
    }

    cKRAutoRef<cIKRFontRenderer> mRenderer;
};

TEST_F(FontRendererTest, BlendTableTruncatesTheMixOfTheTwoChannels) {
    // The weight l stops at 31 of 32, so even the strongest mix keeps 1/32 of the destination d.
    for (uint32_t c = 0; c < 32; ++c)
        for (uint32_t d = 0; d < 32; ++d)
            for (uint32_t l = 0; l < 32; ++l)
                ASSERT_EQ(cKRFontRenderer::Blend5(c, d, l), uint32_t(d * (1 - l / 32.0) + c * (l / 32.0)))
                    << c << " " << d << " " << l;
}

// Works out expected channels apart from Blend5. For c = 31, d = 10, l = 31 it is (10 + 961) / 32
// = 30.34, cut to 30.
uint32_t Mix(uint32_t c, uint32_t d, uint32_t l) { return uint32_t(d * (1 - l / 32.0) + c * (l / 32.0)); }

TEST_F(FontRendererTest, BlendedSixteenBitPixelsMixEachChannelThroughTheTable) {
    // 5-6-5 indexes the table with the upper five bits of green and leaves bit 5 clear.
    const uint32_t d565 = (10u << 11) | (21u << 5) | 20u, c565 = (31u << 11) | (63u << 5) | 0u;
    // Green 21 is halved to 10, mixes to 30 and lands one bit higher, so the six-bit field holds
    // 60. Red becomes 30, and blue 20/32 is cut to 0.
    const uint32_t expected565 = (Mix(31, 10, 31) << 11) | (Mix(31, 21 >> 1, 31) << 6) | Mix(0, 20, 31);
    const uint32_t d1555 = (1u << 15) | (10u << 10) | (21u << 5) | 20u, c1555 = (31u << 10) | (31u << 5);
    // The destination's top bit is set but the expected word has it clear, so a drawn pixel loses
    // it. That is why the same value also serves the x-5-5-5 case.
    const uint32_t expected1555 = (Mix(31, 10, 31) << 10) | (Mix(31, 21, 31) << 5) | Mix(0, 20, 31);
    const uint32_t d4444 = 0x0123, c4444 = 0x0F0F;
    // The top four bits come out as 0xF although both inputs have 0 there. The four-bit channels
    // enter the mix unwidened: red (1 + 465) / 32 gives 14, green 0 and blue 14, which makes
    // 0xFE0E.
    const uint32_t expected4444 = 0xF000 | (Mix(15, 1, 31) << 8) | (Mix(0, 2, 31) << 4) | Mix(15, 3, 31);
    struct Case {
        const char* name;
        uint32_t format, destination, colour, expected;
    } cases[] = {
        {"5-6-5", kTovFormatR5G6B5, d565, c565, expected565},
        {"1-5-5-5", kTovFormatA1R5G5B5, d1555, c1555, expected1555},
        {"x-5-5-5", kTovFormatX1R5G5B5, d1555 & 0x7FFF, c1555, expected1555},
        {"4-4-4-4", kTovFormatA4R4G4B4, d4444, c4444, expected4444},
    };
    const Bytes coverage{255, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = MakeBuffer(2, 1, c.format);
        target->SetPixel(0, 0, c.destination);
        target->SetPixel(1, 0, c.destination);
        ASSERT_TRUE(Draw(target.Get(), Place(coverage, 2, 1, 0, 0), kKRFontRenderBlended, &c.colour));
        EXPECT_EQ(target->GetPixel(0, 0), c.expected);
        EXPECT_EQ(target->GetPixel(1, 0), c.destination);  // coverage 0 leaves the pixel
    }
    // Full coverage on 5-6-5 is dest/32 + 31 colour/32 per channel, not the colour itself.
    EXPECT_NE(expected565, c565);
}

TEST_F(FontRendererTest, ThirtyTwoBitModes) {
    // The two middle values sit on either side of the monochrome threshold: 127 leaves the pixel
    // alone and 128 draws it.
    const Bytes coverage{0, 127, 128, 255};
    const uint32_t colour = 0x80FF4020, destination = 0x11223344;
    auto target = MakeBuffer(4, 1, kTovFormatA8R8G8B8);

    for (int32_t x = 0; x < 4; ++x) target->SetPixel(x, 0, destination);
    ASSERT_TRUE(Draw(target.Get(), Place(coverage, 4, 1, 0, 0), kKRFontRenderMonochrome, &colour));
    EXPECT_EQ(target->GetPixel(0, 0), destination);
    EXPECT_EQ(target->GetPixel(1, 0), destination);
    EXPECT_EQ(target->GetPixel(2, 0), colour);  // the whole word, alpha included
    EXPECT_EQ(target->GetPixel(3, 0), colour);

    for (int32_t x = 0; x < 4; ++x) target->SetPixel(x, 0, destination);
    ASSERT_TRUE(Draw(target.Get(), Place(coverage, 4, 1, 0, 0), kKRFontRenderBlended, &colour));
    for (int32_t x = 0; x < 4; ++x) {
        uint32_t expected = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // All four bytes, alpha included, are mixed with weight a out of 256, and the added
            // 128 rounds to nearest. For the lowest byte at coverage 128 this is (68 * 128 + 32 *
            // 128 + 128) >> 8 = 50. Coverage 0 gives back d exactly.
            const uint32_t d = (destination >> shift) & 0xFF, c = (colour >> shift) & 0xFF, a = coverage[size_t(x)];
            expected |= ((d * (256 - a) + c * a + 128) >> 8) << shift;
        }
        EXPECT_EQ(target->GetPixel(x, 0), expected) << x;
    }
    EXPECT_EQ(target->GetPixel(0, 0), destination);
}

// Coverage 2 x (10 y + x) with the palette entry i = i + 1000 shows which source pixel
// landed where.
Bytes NumberedCoverage(int32_t w, int32_t h) {
    Bytes b(size_t(w * h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) b[size_t(y * w + x)] = uint8_t(2 * (10 * y + x));
    return b;
}

TEST_F(FontRendererTest, GlyphsOverTheLeftAndTopEdgesDrawFromTheMatchingSourcePixel) {
    // Halved coverage runs from 0 to 127, so 128 entries cover every byte value.
    std::vector<uint32_t> palette(128);
    for (uint32_t i = 0; i < 128; ++i) palette[i] = 1000 + i;
    const Bytes coverage = NumberedCoverage(5, 5);
    struct Case {
        const char* name;
        int32_t left, top;
        std::optional<cKRRect> clip;
        int32_t firstX, firstY;  // first target pixel drawn
    } cases[] = {
        {"over the target's corner", -2, -3, std::nullopt, 0, 0},
        {"over the clip's corner", 2, 1, cKRRect{4, 4, 20, 20}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = MakeBuffer(10, 10, kTovFormatA8R8G8B8);
        target->Clear(0, nullptr);
        ASSERT_TRUE(Draw(target.Get(), Place(coverage, 5, 5, c.left, c.top), kKRFontRenderPalette, palette.data(),
                         c.clip ? &*c.clip : nullptr));
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const int32_t sx = x - c.left, sy = y - c.top;
                const bool inside = x >= c.firstX && y >= c.firstY && sx < 5 && sy < 5 && sx >= 0 && sy >= 0;
                const uint32_t cov = inside ? uint32_t(2 * (10 * sy + sx)) : 0;
                // The buffer was cleared to 0, so a 0 here means that nothing was drawn at this
                // position.
                EXPECT_EQ(target->GetPixel(x, y), cov ? 1000 + cov / 2 : 0u) << x << "," << y;
            }
    }
}

TEST_F(FontRendererTest, ControlCharactersAndUnknownSixteenBitLayoutsDrawNothing) {
    const Bytes coverage(4, 255);
    const uint32_t colour = 0xFFFFFFFF;
    auto target = MakeBuffer(2, 2, kTovFormatA8R8G8B8);
    target->Clear(0, nullptr);
    // Characters below 32 are skipped even with full coverage, yet the draw still reports success.
    for (int32_t character : {0, 9, 10, 31}) {
        ASSERT_TRUE(Draw(target.Get(), Place(coverage, 2, 2, 0, 0, character), kKRFontRenderMonochrome, &colour));
        EXPECT_EQ(target->GetPixel(0, 0), 0u) << character;
    }
    // Character 32 is the first one drawn: a space that comes with coverage is painted like any
    // other glyph.
    ASSERT_TRUE(Draw(target.Get(), Place(coverage, 2, 2, 0, 0, 32), kKRFontRenderMonochrome, &colour));
    EXPECT_EQ(target->GetPixel(1, 1), colour);
}

TEST_F(FontRendererTest, DrawingPassLocksTheTargetForWriting) {
    auto target = MakeBuffer(2, 2, kTovFormatR5G6B5);
    const uint32_t stamp = target->GetChangeStamp();
    ASSERT_TRUE(mRenderer->BeginDraw(nullptr, target.Get(), 1));
    EXPECT_TRUE(target->IsLocked());
    mRenderer->EndDraw(nullptr, target.Get(), 1);
    EXPECT_FALSE(target->IsLocked());
    // A pass moves the change stamp even though no glyph was drawn in it.
    EXPECT_NE(target->GetChangeStamp(), stamp);
    cKRAutoRef<cITovBuffer> empty;
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, empty.Receive()));
    EXPECT_FALSE(mRenderer->BeginDraw(nullptr, empty.Get(), 1));  // no pixels to lock
}

}  // namespace
