// An interface-like scene drawn by the 2D drawer on the stand-in equals pixman's
// rendering of the same geometry: exactly where everything is opaque, within 1 per
// channel where colours are blended (pixman composites premultiplied colours, the device
// blends straight ones).
#include "buffers2d/TovBuffer.h"
#include "graphics/draw2d/KRGraphic4SolidBrush.h"
#include "graphics/draw2d/KRGraphic4VertexColorBrush.h"
#include "graphics/tests/Draw2DTestSupport.h"

#include <pixman.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

constexpr uint32_t kBackground = 0xFF404080;

// The colour premultiplied, 16 bits a channel.
pixman_color_t PixmanColour(uint32_t argb) {
    const uint32_t a = argb >> 24;
    auto channel = [a](uint32_t c) { return uint16_t((c * a + 127) / 255 * 257); };
    return {channel((argb >> 16) & 0xFF), channel((argb >> 8) & 0xFF), channel(argb & 0xFF), uint16_t(a * 257)};
}

struct Point {
    int32_t x, y;
};

// Whether a pixel centre lies exactly on the segment: there the device's top-left rule and
// pixman's sampling may differ, so the scene keeps its edges off the centres.
bool CentreOnEdge(Point p, Point q, int32_t width, int32_t height) {
    for (int32_t y = std::max(0, std::min(p.y, q.y) - 1); y < std::min(height, std::max(p.y, q.y) + 1); ++y)
        for (int32_t x = std::max(0, std::min(p.x, q.x) - 1); x < std::min(width, std::max(p.x, q.x) + 1); ++x) {
            // Doubled coordinates keep the centres whole.
            const int64_t cross = int64_t(2 * (q.x - p.x)) * (2 * y + 1 - 2 * p.y) -
                                  int64_t(2 * (q.y - p.y)) * (2 * x + 1 - 2 * p.x);
            if (cross == 0) return true;
        }
    return false;
}

// Each scene is drawn through the stand-in device and through the layer's software
// device over it; both match the same pixman reference.
class Draw2DSceneTest : public Draw2DFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        useSoftwareDevice = GetParam();
        Draw2DFixture::SetUp();
        reference.assign(kWidth * kHeight, kBackground);
        dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, reference.data(), kWidth * 4);
        Clear(kBackground);
        ASSERT_TRUE(KRQueryInterface(cSolidBrush::Create(), brush.Receive()));
        flat = static_cast<cVertexColorBrush*>(static_cast<cIVertexColorBrush*>(cVertexColorBrush::Create()));
    }
    void TearDown() override {
        pixman_image_unref(dest);
        brush.Reset();
        flat.Reset();
        Draw2DFixture::TearDown();
    }

    void Colours(uint32_t fill, uint32_t line) {
        brush->SetFillColor(&fill);
        brush->SetLineColor(&line);
        draw2D->SetBrush(brush);
    }
    void ReferenceRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
        const pixman_color_t c = PixmanColour(colour);
        const pixman_rectangle16_t rect = {int16_t(x), int16_t(y), uint16_t(w), uint16_t(h)};
        pixman_image_fill_rectangles(PIXMAN_OP_OVER, dest, &c, 1, &rect);
    }
    // FillRect: the fill, then the four sides of the inner band in drawing order.
    void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t fill, uint32_t line) {
        Colours(fill, line);
        draw2D->FillRect(x, y, w, h);
        ReferenceRect(x, y, w, h, fill);
        ReferenceRect(x, y, w, 1, line);
        ReferenceRect(x + w - 1, y, 1, h, line);
        ReferenceRect(x, y + h - 1, w, 1, line);
        ReferenceRect(x, y, 1, h, line);
    }
    // A polygon's fan, sampled once per pixel centre into one mask and composited once.
    void ReferencePolygon(const std::vector<Point>& points, uint32_t colour) {
        std::vector<pixman_triangle_t> triangles;
        auto fixed = [](int32_t v) { return pixman_int_to_fixed(v); };
        for (size_t k = 1; k + 1 < points.size(); ++k)
            triangles.push_back({{fixed(points[0].x), fixed(points[0].y)},
                                 {fixed(points[k].x), fixed(points[k].y)},
                                 {fixed(points[k + 1].x), fixed(points[k + 1].y)}});
        // The sides and the fan's diagonals.
        for (size_t k = 1; k < points.size(); ++k) {
            EXPECT_FALSE(CentreOnEdge(points[0], points[k], kWidth, kHeight)) << "0-" << k;
            EXPECT_FALSE(CentreOnEdge(points[k - 1], points[k], kWidth, kHeight)) << k - 1 << "-" << k;
        }
        pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a1, kWidth, kHeight, nullptr, 0);
        pixman_add_triangles(mask, 0, 0, int(triangles.size()), triangles.data());
        const pixman_color_t c = PixmanColour(colour);
        pixman_image_t* solid = pixman_image_create_solid_fill(&c);
        pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, dest, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        pixman_image_unref(solid);
        pixman_image_unref(mask);
    }

    // Polygons without an outline: one colour for every vertex. Its channels are 0, 255
    // or at most 127, which the brush's byte rule keeps as they are.
    void FlatColour(uint32_t colour) {
        flat->SetColorCount(1);
        ASSERT_TRUE(flat->SetColor(0, &colour));
        ASSERT_EQ(flat->ColorOfValue(0), colour);
        draw2D->SetBrush(flat);
    }

    std::vector<uint32_t> reference;
    pixman_image_t* dest = nullptr;
    cKRAutoRef<cSolidBrush> brush;
    cKRAutoRef<cVertexColorBrush> flat;
};

TEST_P(Draw2DSceneTest, FillsLinesQuadsAndCanvasRectanglesMatchPixman) {
    // Opaque and translucent rectangles with their outlines.
    FillRect(2, 2, 30, 14, 0xFF20A040, 0xFFE0E0E0);
    FillRect(20, 8, 26, 16, 0x80C02060, 0x60FFFF00);
    FillRect(50, 3, 1, 1, 0xFF00FFFF, 0xFF0000FF);
    // Lines one and three pixels wide, opaque and translucent.
    Colours(0, 0xFFFF8000);
    draw2D->DrawLine(3, 20, 40, 20, 1.0f);
    ReferenceRect(3, 20, 38, 1, 0xFFFF8000);
    Colours(0, 0x90008080);
    draw2D->DrawLine(45, 2, 45, 28, 3.0f);
    ReferenceRect(44, 2, 3, 27, 0x90008080);
    // A triangle and a quad with edges off the pixel centres, opaque and translucent.
    FlatColour(0xFF6040FF);
    const std::vector<Point> triangle = {{34, 3}, {61, 11}, {39, 31}};
    draw2D->FillTriangle(34, 3, 61, 11, 39, 31);
    ReferencePolygon(triangle, 0xFF6040FF);
    FlatColour(0x7F00FF7F);
    const std::vector<Point> quad = {{5, 22}, {17, 19}, {23, 30}, {1, 27}};
    draw2D->FillQuad(5, 22, 17, 19, 23, 30, 1, 27);
    ReferencePolygon(quad, 0x7F00FF7F);
    // Canvas rectangles, blended.
    cKRAutoRef<cITovBuffer> target;
    ASSERT_TRUE(KRQueryInterface(cTovBuffer::Create(), target.Receive()));
    ASSERT_TRUE(target->Init(kWidth, kHeight, kTovFormatA8R8G8B8, 32));
    cITovCanvas* canvas = draw2D.Get();
    ASSERT_TRUE(canvas->SetTarget(target.Get()));
    const cKRRect all{0, 0, int32_t(kWidth), int32_t(kHeight)};
    ASSERT_TRUE(canvas->SetClip(&all));
    const uint32_t canvasColour = 0xA0F0C020;
    canvas->SetColors(0, 1, &canvasColour);
    canvas->SetBlendMode(3);
    const float rectangles[] = {8, 24, 30, 30, 52, 14, 63, 31};
    ASSERT_EQ(canvas->DrawPrimitive(kTovPrimitiveRectangles, rectangles, 4), kTovPrimitiveDrawn);
    canvas->Flush();
    canvas->ReleaseTarget();
    ReferenceRect(8, 24, 22, 6, canvasColour);
    ReferenceRect(52, 14, 11, 17, canvasColour);

    const std::vector<uint32_t> drawn = BackBuffer();
    int differing = 0;
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
        const uint32_t expected = reference[i] & 0xFFFFFF;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = int((drawn[i] >> shift) & 0xFF) - int((expected >> shift) & 0xFF);
            ASSERT_LE(std::abs(d), 1) << std::hex << drawn[i] << " vs pixman " << expected << std::dec << " at "
                                      << i % kWidth << "," << i / kWidth;
        }
        differing += drawn[i] != expected;
    }
    // Only blended pixels may differ, by their rounding.
    EXPECT_LT(differing, int(kWidth * kHeight / 4));
}

// Opaque geometry is exact.
TEST_P(Draw2DSceneTest, OpaqueGeometryIsExact) {
    FillRect(1, 1, 20, 9, 0xFF102030, 0xFFA0B0C0);
    FillRect(15, 5, 30, 20, 0xFF506070, 0xFF809010);
    FlatColour(0xFFFF407F);
    const std::vector<Point> triangle = {{40, 2}, {60, 17}, {28, 25}};
    draw2D->FillTriangle(40, 2, 60, 17, 28, 25);
    ReferencePolygon(triangle, 0xFFFF407F);
    Colours(0, 0xFF00FF80);
    draw2D->DrawLine(0, 30, 63, 30, 1.0f);
    ReferenceRect(0, 30, 64, 1, 0xFF00FF80);
    const std::vector<uint32_t> drawn = BackBuffer();
    for (uint32_t i = 0; i < kWidth * kHeight; ++i)
        ASSERT_EQ(drawn[i], reference[i] & 0xFFFFFF) << i % kWidth << "," << i / kWidth;
}

INSTANTIATE_TEST_SUITE_P(Devices, Draw2DSceneTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "SoftwareDevice" : "StandInDevice";
                         });

}  // namespace
