// The per-vertex-colour and texture brushes: the colour mix and its byte rule, the
// texture mapping, the copy of the caller's image, and what they draw on the stand-in.
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/draw2d/KRGraphic4SolidBrush.h"
#include "graphics/draw2d/KRGraphic4TextureBrush.h"
#include "graphics/draw2d/KRGraphic4VertexColorBrush.h"
#include "graphics/tests/Draw2DTestSupport.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

cKRAutoRef<cVertexColorBrush> ColorBrush(std::initializer_list<uint32_t> colors) {
    cKRAutoRef<cVertexColorBrush> brush(static_cast<cVertexColorBrush*>(
        static_cast<cIVertexColorBrush*>(cVertexColorBrush::Create())));
    brush->SetColorCount(uint32_t(colors.size()));
    uint32_t index = 0;
    for (uint32_t c : colors) EXPECT_TRUE(brush->SetColor(index++, &c));
    return brush;
}

TEST(VertexColorBrush, MixesNeighbouringColoursByTheValue) {
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> colors;
        float value;
        uint32_t expected;
    } cases[] = {
        {"half way", {kRed, kBlue}, 0.5f, 0xFF800080},
        {"the next colour", {kRed, kBlue}, 1.0f, kBlue},
        {"wraps to the first", {kRed, kBlue}, 2.0f, kRed},
        {"negative wraps as unsigned", {kRed, kBlue, 0xFF00FF00}, -1.0f, kRed},
        {"no colours: opaque black", {}, 0.7f, 0xFF000000},
        // x 256 / 255, rounded: up to 127 unchanged, 128 to 254 one higher, 255 stays.
        {"channels 0 and 127 unchanged", {0xFF007F00}, 0.0f, 0xFF007F00},
        {"channels 128 and 254 one higher", {0xFF80FE00}, 0.0f, 0xFF81FF00},
        {"channel 255 stays", {0xFFFFFFFF}, 0.0f, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColorBrush(c.colors)->ColorOfValue(c.value), c.expected);
    }
}

TEST(VertexColorBrush, IndexesAtOrBeyondTheCountAreRefused) {
    cKRAutoRef<cVertexColorBrush> brush = ColorBrush({1, 2, 3, 4});
    const uint32_t last = 0xFF123456;
    EXPECT_TRUE(brush->SetColor(3, &last));
    uint32_t out = 0;
    EXPECT_TRUE(brush->GetColor(&out, 3));
    EXPECT_EQ(out, last);
    EXPECT_FALSE(brush->SetColor(4, &last));
    out = 7;
    EXPECT_FALSE(brush->GetColor(&out, 4));
    EXPECT_EQ(out, 7u);
    brush->SetColorCount(6);
    EXPECT_TRUE(brush->GetColor(&out, 5));
    EXPECT_EQ(out, kBrushDefaultColor);
}

TEST(TextureBrush, RefusesImagesWhoseSizesDoNotHoldTheirRows) {
    cKRAutoRef<cITextureBrush> brush;
    ASSERT_TRUE(KRQueryInterface(cTextureBrush::Create(), brush.Receive()));
    cIPixelFormat* format = PixelFormatOfCode(D3DFMT_A8R8G8B8);
    const std::vector<uint8_t> pixels(64 * 64 * 4);
    struct Case {
        int32_t width, height, pitch;
        const void* pixels;
        bool accepted;
    } cases[] = {{16, 16, 64, pixels.data(), true},  {-1, 16, 64, pixels.data(), false},
                 {16, -1, 64, pixels.data(), false}, {16, 16, -64, pixels.data(), false},
                 {16, 16, 63, pixels.data(), false}, {16, 16, 64, nullptr, false},
                 {0, 0, 0, nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " pitch " << c.pitch);
        EXPECT_EQ(brush->SetImage(c.pixels, format, c.width, c.height, c.pitch), c.accepted);
    }
    EXPECT_FALSE(brush->SetImage(pixels.data(), nullptr, 4, 4, 16));
}

// An outline side's length is the root of its squared differences bit for bit (a NaN for a
// NaN), also where a side along an axis skips the root: differences of floats of every size
// (some with more bits than a float holds, squares far from a float's range), signed zeros,
// infinities and not-a-numbers, and slanted sides through the root.
TEST(SolidBrush, SideLengthsAreTheRootOfTheSquares) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double far = double(3.0e38f) - double(-3.0e38f), fine = double(1.0e30f) - 1.5f;
    const double tiny = double(std::numeric_limits<float>::denorm_min()), odd = double(16777215.0f) - 0.125f;
    const double values[] = {0.0,  -0.0, 1.0,   -1.0, 7.0, -120.0, far, -far, fine,
                             -fine, tiny, -tiny, odd,  inf, -inf,   nan, -nan};
    for (double a : values)
        for (double b : {0.0, -0.0, 3.0, -tiny, fine, inf, nan}) {
            for (const auto& [dx, dy] : {std::pair{a, b}, std::pair{b, a}}) {
                const double expected = std::sqrt(dx * dx + dy * dy), length = cSolidBrush::SideLength(dx, dy);
                if (std::isnan(expected)) EXPECT_TRUE(std::isnan(length)) << dx << ", " << dy;
                else EXPECT_EQ(std::bit_cast<uint64_t>(length), std::bit_cast<uint64_t>(expected)) << dx << ", " << dy;
            }
        }
}

class BrushDrawTest : public Draw2DFixture {};

// Fewer than three points make no fill.
TEST_F(BrushDrawTest, AFillOfFewerThanThreePointsDrawsNothing) {
    cKRAutoRef<cVertexColorBrush> brush = ColorBrush({kRed});
    const float points[4] = {0, 0, 5, 5};
    const float values[2] = {0, 1};
    device->indexedDraws.clear();
    EXPECT_FALSE(brush->Emit(draw2D.Get(), 0, 2, points, values));
    EXPECT_TRUE(device->indexedDraws.empty());
}

// A line shades from colour 0 at its start to colour 1 at its end: each pixel centre gets
// the straight mix at its position, within one step of the rasterizer's interpolation.
TEST_F(BrushDrawTest, AVertexColourLineShadesFromTheFirstColourToTheSecond) {
    Clear(0);
    cKRAutoRef<cVertexColorBrush> brush = ColorBrush({0xFF00FF00, 0xFF0000FF});
    draw2D->SetBrush(brush);
    const int32_t x0 = 4, x1 = 43, y = 6;
    draw2D->DrawLine(x0, y, x1, y, 1.0f);
    const std::vector<uint32_t> pixels = BackBuffer();
    // The quad runs from x0 to x1 + 1; pixel x has its centre at x + 0.5.
    for (int32_t x = x0; x <= x1; ++x) {
        const double t = (x + 0.5 - x0) / double(x1 + 1 - x0);
        const uint32_t p = pixels[y * kWidth + x];
        const int green = int((p >> 8) & 0xFF), blue = int(p & 0xFF);
        EXPECT_LE(std::abs(green - 255.0 * (1 - t)), 1.0) << x;
        EXPECT_LE(std::abs(blue - 255.0 * t), 1.0) << x;
        EXPECT_EQ(p >> 16, 0u) << x;
    }
    EXPECT_EQ(pixels[(y + 1) * kWidth + x0], 0u);
}

class TextureBrushTest : public Draw2DFixture {
protected:
    static constexpr int32_t kTexels = 4;

    void SetUp() override {
        Draw2DFixture::SetUp();
        device->caps->currentFormats = {PixelFormatOfCode(D3DFMT_A8R8G8B8)};
        ASSERT_TRUE(KRQueryInterface(cTextureBrush::Create(), brush.Receive()));
        for (int32_t i = 0; i < kTexels * kTexels; ++i) texels.push_back(0xFF000000 | uint32_t(i * 0x0F1D2B + 0x102030));
        ASSERT_TRUE(brush->SetImage(texels.data(), PixelFormatOfCode(D3DFMT_A8R8G8B8), kTexels, kTexels, kTexels * 4));
    }
    void TearDown() override {
        brush.Reset();
        Draw2DFixture::TearDown();
    }

    cKRAutoRef<cTextureBrush> brush;
    std::vector<uint32_t> texels;
};

TEST_F(TextureBrushTest, MapsPixelsOntoTheTextureWithOffsetAndRotation) {
    ASSERT_NE(brush->GetStateBlock(draw2D.Get(), device), nullptr);
    float u = 0, v = 0;
    brush->MapPoint(3.0f, 2.0f, &u, &v);
    EXPECT_FLOAT_EQ(u, 3.0f / kTexels);
    EXPECT_FLOAT_EQ(v, 2.0f / kTexels);
    // One and a half texture widths add a half to every u.
    brush->SetOffset(kTexels * 3 / 2, 0);
    brush->MapPoint(3.0f, 2.0f, &u, &v);
    EXPECT_FLOAT_EQ(u, 3.0f / kTexels + 0.5f);
    EXPECT_FLOAT_EQ(v, 2.0f / kTexels);
    int32_t x = 0, y = 0;
    brush->GetOffset(&x, &y);
    EXPECT_EQ(x, 6);
    // A quarter turn: x runs down the texture, y against its u.
    brush->SetOffset(0, 0);
    brush->SetRotation(float(std::numbers::pi / 2));
    EXPECT_FLOAT_EQ(brush->GetRotation(), float(std::numbers::pi / 2));
    brush->MapPoint(1.0f, 0.0f, &u, &v);
    EXPECT_NEAR(u, 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(v, 1.0f / kTexels);
    brush->MapPoint(0.0f, 1.0f, &u, &v);
    EXPECT_FLOAT_EQ(u, -1.0f / kTexels);
    EXPECT_NEAR(v, 0.0f, 1e-7);
}

// Each pixel centre samples the middle of a texel, so the repeated image comes out exact.
TEST_F(TextureBrushTest, RepeatsTheImageAcrossTheShape) {
    Clear(0);
    draw2D->SetBrush(brush);
    draw2D->FillRect(6, 3, 21, 13);
    const std::vector<uint32_t> pixels = BackBuffer();
    for (int32_t y = 0; y < int32_t(kHeight); ++y)
        for (int32_t x = 0; x < int32_t(kWidth); ++x) {
            const bool inside = x >= 6 && x < 27 && y >= 3 && y < 16;
            const uint32_t expected = inside ? texels[(y % kTexels) * kTexels + x % kTexels] & 0xFFFFFF : 0;
            ASSERT_EQ(pixels[y * kWidth + x], expected) << x << "," << y;
        }
}

// Without a texture the brush gives no block and the drawer falls back to its default.
TEST_F(TextureBrushTest, WithoutAnImageThereIsNoStateBlock) {
    brush->ClearImage();
    EXPECT_EQ(brush->GetStateBlock(draw2D.Get(), device), nullptr);
    device->caps->currentFormats.clear();
    ASSERT_TRUE(brush->SetImage(texels.data(), PixelFormatOfCode(D3DFMT_A8R8G8B8), kTexels, kTexels, kTexels * 4));
    EXPECT_EQ(brush->GetStateBlock(draw2D.Get(), device), nullptr);  // no texture format offered
}

}  // namespace
