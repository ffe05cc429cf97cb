/*
 * Tests a canvas that draws in software straight into a pixel buffer, by filling spans or
 * rasterising anti-aliased shapes. The fixture creates a black target, sets it on the canvas with
 * a full clip, and reads pixels back through the buffer's own unpacking, so one check serves
 * several pixel formats. The canvas holds a write lock on its target while drawing is active, so
 * ReleaseTarget has to come before the fixture is torn down. Colour, blend mode, texture and
 * anti-aliasing persist on the canvas from one target to the next, which is why tests that loop
 * set them again. Anti-aliased coverage is compared with cairo's.
 */
#include "buffers2d/canvas/TovSpanCanvas.h"
#include "buffers2d/spans/TovSpan.h"
#include "buffers2d/tests/BufferTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

class SpanCanvasTest : public BufferFixture {
protected:
    void SetUp() override {
        BufferFixture::SetUp();
        canvas.Adopt(new cTovSpanCanvas);
        canvas->AddRef();
    }
    void TearDown() override {
        // Gives back the lock on the last target before the canvas and the base fixture go away.
        // The check covers a SetUp that stopped before the canvas existed.
        if (canvas) canvas->ReleaseTarget();
        canvas.Reset();
        BufferFixture::TearDown();
    }

    // A target of the format, cleared to black, set on the canvas with a full clip.
    cKRAutoRef<cITovBuffer> Target(int32_t width, int32_t height, uint32_t format) {
        cKRAutoRef<cITovBuffer> target = Make(width, height, format);
        target->Clear(0, nullptr);
        EXPECT_TRUE(canvas->SetTarget(target.Get()));
        cKRRect clip{0, 0, width, height};
        canvas->SetClip(&clip);
        return target;
    }
    void Colour(uint32_t word) { canvas->SetColors(0, 1, &word); }
    void FillRow(uint32_t row, uint32_t column, uint32_t count) {
        // The arguments are row, then column, so y comes before x here, unlike in GetPixel.
        const TovSpan span = TovMakeSpan(row, column, count);
        canvas->FillSpans(&span, 1);
    }
    // 0xAARRGGBB of a pixel read through the buffer's own unpacking.
    static uint32_t Pixel(cITovBuffer* buffer, int32_t x, int32_t y) {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        buffer->UnpackRGBA(buffer->GetPixel(x, y), &r, &g, &b, &a);
        return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }
    static uint8_t Red(cITovBuffer* buffer, int32_t x, int32_t y) { return uint8_t(Pixel(buffer, x, y) >> 16); }

    cKRAutoRef<cTovSpanCanvas> canvas;
};

// Red at alpha 0x80 over black blends to about 255 * 128 / 255 = 128, with a tolerance of 2 for
// rounding. When copied, the alpha is ignored and red stays 255.
TEST_F(SpanCanvasTest, PositiveBlendModesBlendAndOthersCopy) {
    struct Case {
        int32_t mode;
        bool blends;
    };
    for (const Case c : {Case{3, true}, Case{1, true}, Case{0, false}, Case{-1, false}}) {
        cKRAutoRef<cITovBuffer> target = Target(4, 1, kTovFormatX8R8G8B8);
        Colour(0x80FF0000);
        canvas->SetBlendMode(c.mode);
        FillRow(0, 0, 4);
        const uint8_t red = Red(target.Get(), 2, 0);
        if (c.blends)
            EXPECT_NEAR(red, 128, 2) << c.mode;
        else
            EXPECT_EQ(red, 255) << c.mode;
    }
}

// Two parties can need the lock, drawing and a surface request, and the level is the stronger of
// their claims. Suspend drops the drawing claim and leaves read access for the surface;
// UnlockSurface then drops the last one. Resume takes the write lock back.
TEST_F(SpanCanvasTest, LockLevelFollowsDrawingHoldAndSurfaceRequest) {
    cKRAutoRef<cITovBuffer> target = Target(8, 8, kTovFormatA8R8G8B8);
    EXPECT_EQ(canvas->GetLockLevel(), cTovSpanCanvas::kLockWrite);
    TovSurfaceDesc desc;
    ASSERT_TRUE(canvas->LockSurface(&desc, true));
    EXPECT_EQ(canvas->GetLockLevel(), cTovSpanCanvas::kLockWrite);  // drawing still holds the write lock
    // The description points at the target's own memory, not at a copy.
    EXPECT_EQ(desc.data, target->GetData());
    EXPECT_EQ(desc.width, 8u);
    canvas->Suspend();
    EXPECT_EQ(canvas->GetLockLevel(), cTovSpanCanvas::kLockRead);
    canvas->UnlockSurface();
    EXPECT_EQ(canvas->GetLockLevel(), cTovSpanCanvas::kLockNone);
    EXPECT_FALSE(target->IsLocked());
    canvas->Resume();
    EXPECT_EQ(canvas->GetLockLevel(), cTovSpanCanvas::kLockWrite);
    canvas->ReleaseTarget();
    EXPECT_FALSE(target->IsLocked());
}

TEST_F(SpanCanvasTest, SetTargetRefusesWhatItCannotDraw) {
    // One pixel beyond the limit in width alone is enough for a refusal, and a refused buffer must
    // not be left locked.
    cKRAutoRef<cITovBuffer> wide = Make(cTovSpanCanvas::kMaxTargetSize + 1, 1, kTovFormat8);
    EXPECT_FALSE(canvas->SetTarget(wide.Get()));
    EXPECT_FALSE(wide->IsLocked());
    EXPECT_FALSE(canvas->SetTarget(canvas.Get()));  // not a pixel buffer
}

TEST_F(SpanCanvasTest, DrawPrimitiveAnswers) {
    cKRAutoRef<cITovBuffer> target = Target(8, 8, kTovFormatX8R8G8B8);
    const float points[16] = {};
    // Without anti-aliasing the canvas draws no shape itself and asks for spans whatever the type.
    for (uint32_t type = 0; type <= kTovPrimitivePolygon; ++type)
        EXPECT_EQ(canvas->DrawPrimitive(type, points, 8), kTovPrimitiveAsSpans) << type;
    canvas->SetAntiAlias(true);
    // Both loops rely on the numeric order of the types: up to filled ellipses they must be
    // simplified, from triangles to polygons they are drawn. A type added in between would change
    // what is tested. The points are all zero, so the answers matter here and not the pixels.
    for (uint32_t type = 0; type <= kTovPrimitiveFilledEllipses; ++type)
        EXPECT_EQ(canvas->DrawPrimitive(type, points, 8), kTovPrimitiveSimplify) << type;
    for (uint32_t type = kTovPrimitiveTriangles; type <= kTovPrimitivePolygon; ++type)
        EXPECT_EQ(canvas->DrawPrimitive(type, points, 8), kTovPrimitiveDrawn) << type;
}

TEST_F(SpanCanvasTest, TextureLandsAtRoundedOrigin) {
    cKRAutoRef<cITovBuffer> target = Target(32, 16, kTovFormatX8R8G8B8);
    cKRAutoRef<cITovBuffer> texture = Make(4, 4, kTovFormatX8R8G8B8);
    texture->Clear(0x000000FF, nullptr);
    // One red texel in a blue texture marks where its top-left corner lands.
    texture->SetPixel(0, 0, 0x00FF0000);
    cKRRect area;
    ASSERT_TRUE(canvas->SetTexture(texture.Get(), 10.4f, 3.6f, 1.0f, 1.0f, &area));
    // The edges follow ceil(v - 0.5): 10.4 gives ceil(9.9) = 10 and 3.6 gives ceil(3.1) = 4. Right
    // and bottom are exclusive, so columns 9 and 14 and row 8 must remain black.
    EXPECT_EQ(area, (cKRRect{10, 4, 14, 8}));
    for (uint32_t row = 0; row < 16; ++row) FillRow(row, 0, 32);  // runs beyond the texture draw nothing there
    EXPECT_EQ(Pixel(target.Get(), 10, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(target.Get(), 11, 4) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Pixel(target.Get(), 9, 4) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(target.Get(), 14, 7) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(target.Get(), 13, 8) & 0xFFFFFF, 0u);

    ASSERT_TRUE(canvas->SetTexture(texture.Get(), 10.5f, 3.6f, 2.0f, 2.0f, &area));
    EXPECT_EQ(area, (cKRRect{10, 4, 18, 12}));  // ceil(10.5 - 0.5) and ceil(18.5 - 0.5)
}

TEST_F(SpanCanvasTest, ScaledRunsReadOnlyInsideTheTexture) {
    cKRAutoRef<cITovBuffer> target = Target(16, 8, kTovFormatX8R8G8B8);
    cKRAutoRef<cITovBuffer> texture = Make(2, 2, kTovFormatX8R8G8B8);
    texture->Clear(0x00FFFFFF, nullptr);
    cKRRect area;
    // Two texels at scale 3 cover six pixels, from 1 up to but not including 7. The rows filled
    // below start left of this area and run past its right edge, so both ends have to be cut
    // before any texel is looked up.
    ASSERT_TRUE(canvas->SetTexture(texture.Get(), 1.0f, 1.0f, 3.0f, 3.0f, &area));
    EXPECT_EQ(area, (cKRRect{1, 1, 7, 7}));
    for (uint32_t row = 0; row < 8; ++row) FillRow(row, 0, 16);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            EXPECT_EQ(Red(target.Get(), x, y), inside ? 255 : 0) << x << "," << y;
        }
}

TEST_F(SpanCanvasTest, TileIsCutToTheTextureAndAnEmptyTileDrawsNothing) {
    cKRAutoRef<cITovBuffer> target = Target(8, 1, kTovFormatX8R8G8B8);
    cKRAutoRef<cITovBuffer> texture = Make(2, 1, kTovFormatX8R8G8B8);
    texture->SetPixel(0, 0, 0x00000010);
    texture->SetPixel(1, 0, 0x00000020);
    cKRRect area;
    ASSERT_TRUE(canvas->SetTexture(texture.Get(), 0, 0, 1, 1, &area));
    // Cut to the 2 x 1 texture, the tile becomes {1, 0, 2, 1}. That single texel repeats along the
    // run, so all eight pixels take 0x20.
    const cKRRect tile{1, 0, 50, 50};  // reaches far past the texture: only column 1 is left
    canvas->SetTextureTile(&tile);
    FillRow(0, 0, 8);
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel(target.Get(), x, 0) & 0xFF, 0x20u) << x;
    target->Clear(0, nullptr);
    // Nothing of this tile lies on the texture. The fill has to draw nothing, instead of falling
    // back to the whole texture or to a solid colour.
    const cKRRect outside{5, 5, 9, 9};
    canvas->SetTextureTile(&outside);
    FillRow(0, 0, 8);
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel(target.Get(), x, 0) & 0xFF, 0u) << x;
}

TEST_F(SpanCanvasTest, TextureThatIsNotABufferIsRefused) {
    cKRAutoRef<cITovBuffer> target = Target(4, 1, kTovFormatX8R8G8B8);
    cKRRect area;
    EXPECT_FALSE(canvas->SetTexture(canvas.Get(), 0, 0, 1, 1, &area));
    cKRAutoRef<cITovBuffer> texture = Make(2, 2, kTovFormatX8R8G8B8);
    // A zero scale would leave the texture without any area, so it is refused like an object that
    // is not a buffer.
    EXPECT_FALSE(canvas->SetTexture(texture.Get(), 0, 0, 0.0f, 1, &area));
    Colour(0xFF00FF00);
    FillRow(0, 0, 4);  // no texture is set: a solid fill
    EXPECT_EQ(Pixel(target.Get(), 3, 0) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(SpanCanvasTest, GradientIsAnchoredAtItsOrigin) {
    cKRAutoRef<cITovBuffer> target = Target(8, 2, kTovFormatX8R8G8B8);
    // Red rises 16 a column and 100 a row from the origin (2, 0).
    const float gradient[12] = {0, 0, 0, 1, 0, 0, 16 / 255.0f, 0, 0, 0, 100 / 255.0f, 0};
    canvas->SetGradient(gradient, 2, 0);
    FillRow(0, 2, 6);
    FillRow(1, 2, 6);
    EXPECT_EQ(Red(target.Get(), 2, 0), 0);
    EXPECT_EQ(Red(target.Get(), 5, 0), 48);
    EXPECT_EQ(Red(target.Get(), 5, 1), 148);
}

// Every format takes solid, keyed texture, blended and anti-aliased fills.
TEST_F(SpanCanvasTest, FillsEveryFormat) {
    // Each kind of fill uses a row of its own, 0 to 3, so one result cannot hide another.
    for (uint32_t format : {kTovFormat8, kTovFormatX1R5G5B5, kTovFormatR5G6B5, kTovFormatA1R5G5B5,
                            kTovFormatA4R4G4B4, kTovFormatX8R8G8B8, kTovFormatA8R8G8B8}) {
        SCOPED_TRACE(format);
        cKRAutoRef<cITovBuffer> target = Target(16, 4, format);
        Colour(0xFFFFFFFF);
        canvas->SetBlendMode(0);
        FillRow(0, 0, 16);
        // White packs to a different value in each format, so the expected value comes from the
        // buffer itself.
        EXPECT_EQ(target->GetPixel(5, 0), target->PackRGBA(255, 255, 255, 255));

        // A keyed texture: the key's texels leave the target alone.
        cKRAutoRef<cITovBuffer> texture = Make(4, 1, kTovFormatX8R8G8B8);
        texture->Clear(0x00FFFFFF, nullptr);
        texture->SetPixel(1, 0, 0x00000000);
        // The key is 0, the value just written to texel 1, so that texel alone is left out and the
        // target stays black there.
        texture->SetColorKey(0);
        cKRRect area;
        ASSERT_TRUE(canvas->SetTexture(texture.Get(), 0, 1, 1, 1, &area));
        FillRow(1, 0, 4);
        // An alpha target takes the opaque texel's alpha.
        EXPECT_EQ(target->GetPixel(0, 1), format == kTovFormat8 ? 0xFFu : target->PackRGBA(255, 255, 255, 255));
        EXPECT_EQ(target->GetPixel(1, 1), 0u);
        // With the texture still set, the following fills would draw texels instead of the colour.
        canvas->SetTexture(nullptr, 0, 0, 1, 1, &area);

        canvas->SetBlendMode(1);
        Colour(0x80FFFFFF);
        FillRow(2, 0, 4);
        const uint32_t blended = target->GetPixel(0, 2);
        if (format == kTovFormat8) {
            EXPECT_EQ(blended, target->PackRGBA(255, 255, 255, 0x80));  // alpha targets store the colour's alpha
        } else {
            // Half-transparent white over black has to fall strictly between the two. The exact
            // value depends on how many bits the format keeps.
            EXPECT_NE(blended, 0u);
            EXPECT_NE(blended, target->PackRGBA(255, 255, 255, 255));
        }
        canvas->SetBlendMode(0);

        Colour(0xFFFFFFFF);
        canvas->SetAntiAlias(true);
        // The quad covers columns 4 to 7 of row 3 with its edges on pixel borders, so pixel 4 is
        // fully covered and pixel 3 not at all.
        const float quad[8] = {4, 3, 8, 3, 8, 4, 4, 4};
        EXPECT_EQ(canvas->DrawPrimitive(kTovPrimitiveQuads, quad, 4), kTovPrimitiveDrawn);
        EXPECT_EQ(target->GetPixel(4, 3), target->PackRGBA(255, 255, 255, 255));
        EXPECT_EQ(target->GetPixel(3, 3), 0u);
        // The canvas is shared by the formats, so anti-aliasing must be off again before the next
        // round's span fills. The target is released while its reference is still held.
        canvas->SetAntiAlias(false);
        canvas->ReleaseTarget();
    }
}

TEST_F(SpanCanvasTest, AlignedAntiAliasedRectangleHasOnlyFullPixelsInEitherWinding) {
    // The same 7 x 5 rectangle, listed once in each direction around its corners. Its edges lie on
    // whole pixels, so partial coverage anywhere would show up as a grey below 0x80.
    const float windings[2][8] = {{2, 1, 9, 1, 9, 6, 2, 6}, {2, 1, 2, 6, 9, 6, 9, 1}};
    for (const auto& quad : windings) {
        cKRAutoRef<cITovBuffer> target = Target(12, 8, kTovFormatX8R8G8B8);
        Colour(0xFF808080);
        canvas->SetAntiAlias(true);
        canvas->DrawPrimitive(kTovPrimitiveQuads, quad, 4);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const bool inside = x >= 2 && x < 9 && y >= 1 && y < 6;
                EXPECT_EQ(Pixel(target.Get(), x, y) & 0xFFFFFF, inside ? 0x808080u : 0u) << x << "," << y;
            }
    }
}

// The 8 x 8 coverage against cairo's anti-aliased fill of the same triangles.
TEST_F(SpanCanvasTest, AntiAliasedTrianglesMatchCairo) {
    constexpr int kSize = 64;
    // Single pixels may differ by about an eighth of full coverage because the two rasterisers
    // sample edges differently. The much tighter bound on the total catches a consistent bias that
    // this one would let through.
    constexpr int kPixelBound = 32;          // of 255
    constexpr double kTotalBound = 0.005;    // of the total coverage
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    const int stride = cairo_image_surface_get_stride(surface.get());
    // A fixed seed keeps the triangles the same from run to run, so a failure reported by its
    // number n can be reproduced.
    std::mt19937 random(70);
    // Reaches four pixels beyond the target on each side, so clipping at the borders is exercised
    // as well.
    std::uniform_real_distribution<float> coordinate(-4.0f, kSize + 4.0f);
    double ours = 0, theirs = 0;
    int worst = 0;
    for (int n = 0; n < 200; ++n) {
        float p[6];
        for (float& v : p) v = coordinate(random);
        cKRAutoRef<cITovBuffer> target = Target(kSize, kSize, kTovFormatX8R8G8B8);
        // Opaque white on black makes the red channel equal to the coverage, on the same 0 to 255
        // scale as cairo's alpha surface.
        Colour(0xFFFFFFFF);
        canvas->SetAntiAlias(true);
        canvas->DrawPrimitive(kTovPrimitiveTriangles, p, 3);

        // The surface is reused, so the previous triangle is wiped first. The operator then has to
        // go back to OVER, or the fill would erase instead of draw.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_move_to(cr, p[0], p[1]);
        cairo_line_to(cr, p[2], p[3]);
        cairo_line_to(cr, p[4], p[5]);
        cairo_close_path(cr);
        cairo_fill(cr);
        // Cairo may hold back drawing, so a flush is required before the surface's bytes are read
        // directly.
        cairo_surface_flush(surface.get());
        const uint8_t* reference = cairo_image_surface_get_data(surface.get());
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Rows of the cairo image are stride bytes apart, which can be more than the 64
                // pixels in a row.
                const int a = Red(target.Get(), x, y), b = reference[y * stride + x];
                ours += a;
                theirs += b;
                worst = std::max(worst, std::abs(a - b));
                EXPECT_LE(std::abs(a - b), kPixelBound) << n << " at " << x << "," << y;
            }
        canvas->ReleaseTarget();
    }
    // The ratio compares coverage summed over all 200 triangles, so errors that cancel out are
    // tolerated here and left to the bound on each pixel.
    EXPECT_NEAR(ours / theirs, 1.0, kTotalBound);
    RecordProperty("worst", worst);
    // The context and then the surface are destroyed by hand, ahead of their scope's end, because
    // cairo's static data may be reset only when no cairo objects are left.
    context.reset();
    surface.reset();
    cairo_debug_reset_static_data();  // cairo's caches would count as leaks
}

}  // namespace
