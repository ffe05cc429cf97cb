/*
 * Draws one scene twice, through a canvas buffer and through cairo, and compares the two pictures
 * pixel by pixel in a 16-bit and a 32-bit format. The canvas side uses the buffer's own fills,
 * lines and blit first and then the shape renderer, all under one write lock. The cairo side
 * repeats the same shapes in the same order, since later ones cover earlier ones. Cairo's result
 * is passed through the target's format before the comparison, so that the loss of colour bits
 * does not count as a difference.
 */
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "buffers2d/canvas/tests/CanvasTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kWidth = 96, kHeight = 64;
// The span canvas's bounds against cairo: a channel differs by at most 32 of 255 (edge
// pixels of anti-aliased shapes), and all channels together by half a percent.
constexpr int kChannelBound = 32;
constexpr double kTotalBound = 0.005;

struct Rgb {
    uint8_t r, g, b;
};

// A 16 x 16 picture with a colour key on its diagonal band.
constexpr uint32_t kKey = 0xff00ff00;
bool IsKeyTexel(int32_t x, int32_t y) { return std::abs(x - y) < 2; }
// Red grows with x and green with y, so a shifted or flipped blit shows up. Texel(3, 5) is off the
// band, as |3 - 5| is 2, and gives 0xff305080. The fixed blue of 0x80 keeps every other texel
// apart from the key, which has no blue.
uint32_t Texel(int32_t x, int32_t y) {
    return IsKeyTexel(x, y) ? kKey : 0xff000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x80;
}

// Five x, y pairs. The fractional corners give the edges partly covered pixels, which is where
// anti-aliasing has something to do.
const float kPentagon[10] = {20.3f, 8.6f, 36.8f, 18.2f, 31.1f, 36.7f, 10.4f, 35.2f, 5.9f, 17.1f};

class CanvasBufferSceneTest : public ManagerFixture {
protected:
    // The scene drawn through a canvas buffer's buffer face and its renderer.
    void DrawScene(cITovBuffer* target, cITovBufferCanvas* canvas, cITovBuffer* picture) {
        // The write lock stays on through both halves of the scene, because the renderer is
        // suspended without it.
        ASSERT_TRUE(target->Lock(kTovLockWrite | 1));
        target->Clear(target->PackRGB(32, 48, 64), nullptr);
        // The clip cuts the green rectangle from 90, 60 to 70, 50, which leaves the 40 x 30 area
        // the cairo side fills.
        const cKRRect red{4, 4, 40, 30}, green{30, 20, 90, 60}, greenClip{0, 0, 70, 50};
        target->FillRect(target->PackRGB(200, 30, 30), &red, nullptr);
        target->FillRect(target->PackRGB(30, 200, 30), &green, &greenClip);
        // Thickness 3 spreads to the right of x = 80: columns 80 to 82 and rows 2 to 39, a 3 x 38
        // rectangle.
        target->DrawLine(80, 2, 80, 40, target->PackRGB(250, 250, 0), 3);
        target->DrawLine(2, 60, 90, 60, target->PackRGB(255, 255, 255), 1);
        const cKRRect from{0, 0, 16, 16}, to{50, 4, 66, 20};
        target->Blit(picture, &from, &to, nullptr);

        cITovShapeRenderer* renderer = canvas->BeginCanvas();
        renderer->SetAntiAlias(true);
        renderer->SetColor0(0xff2080f0);
        renderer->DrawPrimitives(kTovPrimitivePolygon, kPentagon, 5);
        renderer->SetAntiAlias(false);
        // In this mode the colour's alpha of 0x80 counts, and the veil mixes with what lies under
        // it. The mode is set back to 0 afterwards, so that it does not stay behind in the
        // renderer.
        renderer->SetBlendMode(1);
        renderer->SetColor0(0x80ffffff);
        const cKRRect veil{10, 35, 50, 58};
        renderer->FillRect(&veil);
        renderer->SetBlendMode(0);
        canvas->EndCanvas();
        target->Unlock(kTovLockWrite | 1);
    }

    // The same scene by cairo, with each colour as the target format stores it.
    static void DrawReference(cairo_t* cr, cITovBuffer* target) {
        // Packing and unpacking turns the colour into the one the target can hold, so that cairo
        // starts from the same value as the canvas.
        auto colour = [&](uint32_t r, uint32_t g, uint32_t b) {
            uint8_t qr = 0, qg = 0, qb = 0;
            target->UnpackRGB(target->PackRGB(r, g, b), &qr, &qg, &qb);
            cairo_set_source_rgb(cr, qr / 255.0, qg / 255.0, qb / 255.0);
        };
        // The fills, lines and blit have whole-pixel edges and no smoothing. It is turned on only
        // for the pentagon and off again for the veil.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        colour(32, 48, 64);
        cairo_paint(cr);
        colour(200, 30, 30);
        cairo_rectangle(cr, 4, 4, 36, 26);
        cairo_fill(cr);
        colour(30, 200, 30);
        cairo_rectangle(cr, 30, 20, 40, 30);
        cairo_fill(cr);
        colour(250, 250, 0);
        cairo_rectangle(cr, 80, 2, 3, 38);
        cairo_fill(cr);
        colour(255, 255, 255);
        cairo_rectangle(cr, 2, 60, 88, 1);  // a line leaves out the pixel it ends in
        cairo_fill(cr);

        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16), cairo_surface_destroy);
        uint8_t* data = cairo_image_surface_get_data(picture.get());
        const int stride = cairo_image_surface_get_stride(picture.get());
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                // ARGB32 holds premultiplied colour, so a transparent texel has to be 0 in all
                // four bytes. The opaque ones are the same either way.
                const uint32_t texel = IsKeyTexel(x, y) ? 0u : Texel(x, y);  // keyed texels: transparent
                std::memcpy(data + y * stride + x * 4, &texel, 4);
            }
        // The texels were written behind cairo's back, and it has to be told before it uses the
        // surface as a source.
        cairo_surface_mark_dirty(picture.get());
        // The offset puts the picture's corner at 50, 4, where the blit has it.
        cairo_set_source_surface(cr, picture.get(), 50, 4);
        cairo_rectangle(cr, 50, 4, 16, 16);
        cairo_fill(cr);

        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0x80 / 255.0, 0xf0 / 255.0);
        cairo_move_to(cr, kPentagon[0], kPentagon[1]);
        for (int i = 1; i < 5; ++i) cairo_line_to(cr, kPentagon[2 * i], kPentagon[2 * i + 1]);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        // 128 / 255 is the veil's alpha of 0x80.
        cairo_set_source_rgba(cr, 1, 1, 1, 128 / 255.0);
        cairo_rectangle(cr, 10, 35, 40, 23);
        cairo_fill(cr);
    }
};

TEST_F(CanvasBufferSceneTest, SceneMatchesCairoIn565And8888) {
    for (const uint32_t format : {kTovFormatR5G6B5, kTovFormatA8R8G8B8}) {
        SCOPED_TRACE(format);
        cKRAutoRef<cITovBuffer> target;
        ASSERT_TRUE(manager->CreateCanvasBuffer(target.Receive(), kWidth, kHeight, format));
        cKRAutoRef<cITovBufferCanvas> canvas;
        ASSERT_TRUE(KRQueryInterface(target, canvas.Receive()));
        cKRAutoRef<cITovBuffer> picture = Make(16, 16, kTovFormatA8R8G8B8);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) picture->SetPixel(x, y, Texel(x, y));
        // From here the blit leaves out the diagonal band, and the scene beneath shows through.
        picture->SetColorKey(kKey);
        DrawScene(target, canvas, picture);

        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight), cairo_surface_destroy);
        {
            // The inner scope ends the context before the surface's pixels are read.
            std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
            DrawReference(cr.get(), target);
        }
        cairo_surface_flush(surface.get());
        const uint8_t* reference = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());

        double ours = 0, theirs = 0;
        int worst = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint32_t word = 0;
                std::memcpy(&word, reference + y * stride + x * 4, 4);
                // cairo's pixel as the target format would store it.
                Rgb want{}, got{};
                // An RGB24 word holds red in bits 16 to 23, green below it and blue lowest. The
                // round trip through the format gives cairo's pixel the same rounding as the
                // target's.
                target->UnpackRGB(target->PackRGB(word >> 16 & 0xff, word >> 8 & 0xff, word & 0xff), &want.r, &want.g,
                                  &want.b);
                target->UnpackRGB(target->GetPixel(x, y), &got.r, &got.g, &got.b);
                const int diffs[3] = {got.r - want.r, got.g - want.g, got.b - want.b};
                for (const int d : diffs) {
                    worst = std::max(worst, std::abs(d));
                    EXPECT_LE(std::abs(d), kChannelBound) << x << "," << y;
                }
                // The sums catch what the bound for single channels lets pass: a slight shift in
                // one direction all over the picture, such as a blend that is always a little too
                // dark.
                ours += got.r + got.g + got.b;
                theirs += want.r + want.g + want.b;
            }
        EXPECT_NEAR(ours / theirs, 1.0, kTotalBound);
        RecordProperty(format == kTovFormatR5G6B5 ? "worst565" : "worst8888", worst);
    }
    cairo_debug_reset_static_data();  // cairo's caches would count as leaks
}

}  // namespace
