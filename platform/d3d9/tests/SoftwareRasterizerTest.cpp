/*
 * Draws small scenes through Direct3D 9 device calls, reads the target back with Pixels or Pixel,
 * and compares it with values derived from the geometry, the source texels, floating-point
 * arithmetic or a second draw of the same shape. Several tests draw a rectangle in one call and
 * again in a way that takes another route through the rasterizer, and require identical pixels.
 * Device state persists between draws within a test, so the order of state calls, clears and draws
 * matters: a case sets what it needs before drawing and usually clears what the previous one left.
 */
#include "platform/d3d9/tests/RasterTestSupport.h"

#include "platform/d3d9/D3D9FormatInfo.h"
#include "platform/d3d9/SoftwareRasterizer.h"

#include <cmath>

namespace {

using namespace raster_test;

// Channel 0 is the low byte: for A8R8G8B8 the order is blue, green, red, alpha, so
// Channel(0xFF112233, 2) is 0x11.
uint32_t Channel(uint32_t c, int i) { return (c >> (8 * i)) & 0xFF; }

// Channels differ by at most `tolerance` steps.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, uint32_t tolerance) {
    for (int i = 0; i < 4; ++i) {
        // The subtraction is done in signed integers: 0x10 against 0x12 gives -2 and a distance of
        // 2, where unsigned values would wrap to a huge number.
        const int d = int(Channel(actual, i)) - int(Channel(expected, i));
        if (uint32_t(std::abs(d)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " vs expected 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(RasterTest, AQuadOverOnePixelSquareColoursExactlyThatPixel) {
    // Pixel centres lie on whole coordinates, and a centre on the left or top edge belongs to the
    // shape while one on the right or bottom edge does not. The span 0 to 1 therefore holds centre
    // 0 and leaves out centre 1.
    ASSERT_EQ(ScreenQuad(0, 0, 1, 1, 0xFF112233), D3D_OK);
    ASSERT_EQ(ScreenQuad(10.5f, 20.5f, 11.5f, 21.5f, 0xFF445566), D3D_OK);  // covers the centre (11, 21) only
    const std::vector<uint32_t> p = Pixels();
    // The scan covers the whole target, so a stray pixel far from both squares fails the test as
    // well.
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            const uint32_t expected = x == 0 && y == 0 ? 0xFF112233 : x == 11 && y == 21 ? 0xFF445566 : 0;
            ASSERT_EQ(p[y * kSize + x], expected) << x << "," << y;
        }
    }
}

// A jittered mesh drawn with additive blending of one step: every pixel centre inside
// the mesh's outline is covered exactly once, whatever the triangles' shapes and
// windings, vertices on pixel centres and on pixel edges included.
TEST_F(RasterTest, FillRuleCoversAMeshWithoutGapsOrOverlaps) {
    // With both factors at one, a triangle adds its colour to what is there. A pixel missed stays
    // 0, one covered once holds 0x01010101 and one covered twice 0x02020202, so gaps and overlaps
    // can be told apart.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    constexpr int kCells = 9;
    // The step is 57 / 9, about 6.33 pixels. Ten grid lines each way give 100 vertices, which
    // 16-bit indices address easily.
    constexpr float kLow = 3.0f, kHigh = 60.0f, kStep = (kHigh - kLow) / kCells;
    // After rounding, 0 puts a vertex on a pixel centre and a half puts it on a pixel edge, the
    // cases where the fill rule has to break ties. Rounded neighbours are at least 6 apart and the
    // offsets span 1.25, so a cell stays at least 4.75 wide and cannot fold over.
    const float jitters[] = {0.0f, 0.5f, -0.5f, 0.25f, 1.0f / 3.0f, -0.75f, 0.125f};
    Random random{7};
    std::vector<ScreenVertex> grid;
    for (int j = 0; j <= kCells; ++j) {
        for (int i = 0; i <= kCells; ++i) {
            float x = kLow + kStep * i, y = kLow + kStep * j;
            // Vertices on the left and right borders keep their x, and the next line keeps y on
            // the top and bottom borders. They slide along the outline only, which leaves it the
            // square from 3 to 60 that the check relies on.
            if (i > 0 && i < kCells) x = std::round(x) + jitters[random.Next() % 7];
            if (j > 0 && j < kCells) y = std::round(y) + jitters[random.Next() % 7];
            grid.push_back({x, y, 0.5f, 1.0f, 0x01010101, 0, 0});
        }
    }
    std::vector<uint16_t> indices;
    for (int j = 0; j < kCells; ++j) {
        for (int i = 0; i < kCells; ++i) {
            // a and b are the upper corners of the cell, c and d the lower ones, with rows 10
            // vertices apart: the first cell uses 0, 1, 10 and 11. The triangle a, b, d runs
            // clockwise on the screen and the others counter-clockwise, so full coverage needs
            // culling to be off.
            const uint16_t a = uint16_t(j * (kCells + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + kCells + 1),
                           d = uint16_t(c + 1);
            // Alternate the diagonal and the winding.
            if ((i + j) % 2) indices.insert(indices.end(), {a, b, d, a, c, d});
            else indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    device->SetFVF(kScreenFVF);
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(grid.size()), uint32_t(indices.size() / 3),
                                             indices.data(), D3DFMT_INDEX16, grid.data(), sizeof(ScreenVertex)),
              D3D_OK);
    const std::vector<uint32_t> p = Pixels();
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            // Centre 3 lies on the left or top border and counts; centre 60 lies on the right or
            // bottom border and does not. That leaves 57 x 57 pixels.
            const bool inside = x >= 3 && x < 60 && y >= 3 && y < 60;
            ASSERT_EQ(p[y * kSize + x], inside ? 0x01010101u : 0u) << x << "," << y;
        }
    }
}

// Two triangles of a rectangle drawn at once cover what they cover drawn one by one.
TEST_F(RasterTest, RectanglesDrawnWholeMatchTheirTwoTriangles) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetFVF(kScreenFVF);
    // The edges fall on and between pixel centres. The first rectangle covers columns 3 to 10 and
    // rows 5 to 7; the fourth is 0.4 wide and covers column 20 alone, because its left edge lies
    // on that centre. The third reaches past the left side of the target.
    const float rects[][4] = {{2.3f, 4.5f, 10.5f, 7.7f}, {0.5f, 0.5f, 1.5f, 1.5f}, {-3.0f, 60.2f, 5.0f, 70.0f},
                              {20.0f, 20.0f, 20.4f, 30.0f}, {30.5f, 40.0f, 41.49f, 40.5f},
                              {-140000.0f, 10.0f, 30.0f, 20.0f}};  // the last cut on the screen
    for (const auto& r : rects) {
        SCOPED_TRACE(r[0]);
        const ScreenVertex q[4] = {{r[0], r[1], 0.5f, 1, 0x01010101, 0, 0},
                                   {r[2], r[1], 0.5f, 1, 0x01010101, 0, 0},
                                   {r[2], r[3], 0.5f, 1, 0x01010101, 0, 0},
                                   {r[0], r[3], 0.5f, 1, 0x01010101, 0, 0}};
        // Both triangles share the diagonal from corner 0 to corner 2, and pixel centres on it
        // must go to exactly one of them.
        const uint16_t pair[6] = {0, 1, 2, 0, 2, 3};
        // Blending adds to the target, so without a clear before each variant the second would
        // pile onto the first.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, pair, D3DFMT_INDEX16, q, sizeof q[0]), D3D_OK);
        const std::vector<uint32_t> whole = Pixels();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // One triangle per call: first the indices at pair, then the three at pair + 3.
        ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, pair, D3DFMT_INDEX16, q, sizeof q[0]), D3D_OK);
        ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, pair + 3, D3DFMT_INDEX16, q, sizeof q[0]),
                  D3D_OK);
        EXPECT_EQ(Pixels(), whole);
        // The comparison above would also pass if both variants covered the diagonal twice; this
        // count rules that out.
        EXPECT_EQ(std::count(whole.begin(), whole.end(), 0x02020202u), 0);  // nothing twice
    }
}

// A rectangle whose attributes change only from left to right (colour and alpha running
// across, one texel row stretched down) is shaded once for all its rows; under the alpha
// test, the depth test and blending it still matches its two triangles drawn one by one.
TEST_F(RasterTest, RectanglesAlikeDownTheirRowsMatchTheirTwoTriangles) {
    Random random{11};
    std::vector<uint32_t> texels(8 * 4);
    // The shift leaves the low byte empty, and a second number fills it.
    for (uint32_t& t : texels) t = random.Next() << 8 | (random.Next() & 0xFF);
    Held<IDirect3DTexture9> texture;
    texture.p = MakeTexture(8, 4, texels);
    const uint32_t left = 0x00FF8040, right = 0xFF4080FF;
    // v is 0.6 at all four corners, so with 4 texel rows the sample position stays at 2.4 down the
    // whole rectangle, while u, colour and alpha change from left to right. The edges at 3.5 and
    // 50.25 take in columns 4 to 50, and the rows run from 5 to 39.
    const ScreenVertex q[4] = {{3.5f, 5.0f, 0.5f, 1, left, 0.0f, 0.6f},
                               {50.25f, 5.0f, 0.5f, 1, right, 1.0f, 0.6f},
                               {50.25f, 40.0f, 0.5f, 1, right, 1.0f, 0.6f},
                               {3.5f, 40.0f, 0.5f, 1, left, 0.0f, 0.6f}};
    const uint16_t pair[6] = {0, 1, 2, 0, 2, 3};
    struct Case {
        bool textured, alphaTest, depthTest, blend;
    } cases[] = {{false, true, false, true}, {false, false, true, true}, {true, true, true, false},
                 {true, false, false, true}, {false, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textured << c.alphaTest << c.depthTest << c.blend);
        // Renders the whole scene from the clear onwards and returns its pixels. It sets the state
        // for the band again each time, because the previous call leaves the case's texture, stage
        // operations and tests in place.
        auto draw = [&](bool whole) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
            // A nearer band across the middle for the depth test to keep.
            device->SetTexture(0, nullptr);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
            device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
            device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
            // At depth 0.25 the band is nearer than the rectangle's 0.5. With the depth test on,
            // rows 20 to 29 stay green; with it off, the rectangle is drawn over them.
            EXPECT_EQ(ScreenQuad(0, 20, 64, 30, 0xFF00FF00, 0, 0, 1, 1, 0.25f), D3D_OK);

            device->SetTexture(0, c.textured ? texture.p : nullptr);
            // Without a texture the stage passes the diffuse colour through, so the texture
            // argument set below does not enter the result.
            const uint32_t operation = c.textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
            device->SetTextureStageState(0, D3DTSS_COLOROP, operation);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, operation);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            device->SetRenderState(D3DRS_ZENABLE, c.depthTest ? D3DZB_TRUE : D3DZB_FALSE);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaTest);
            device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            // Alpha must exceed 0x50, that is 80. In the untextured cases it climbs about 5.45 per
            // column from x = 3.5: column 18 gets about 79 and fails, column 19 about 85 and
            // passes, so the cut falls inside the shaded row.
            device->SetRenderState(D3DRS_ALPHAREF, 0x50);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device->SetFVF(kScreenFVF);
            if (whole) {
                EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, pair, D3DFMT_INDEX16, q, sizeof q[0]),
                          D3D_OK);
            } else {
                for (const uint16_t* half : {pair, pair + 3})
                    EXPECT_EQ(
                        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, half, D3DFMT_INDEX16, q, sizeof q[0]),
                        D3D_OK);
            }
            return Pixels();
        };
        // Both variants start from the same clear and band, so a difference can come only from how
        // the rectangle was drawn.
        const std::vector<uint32_t> whole = draw(true);
        EXPECT_EQ(whole, draw(false));
        // Two draws that did nothing would agree as well. Pixel (45, 30) lies inside the
        // rectangle, just below the band's last row and far to the right, where the interpolated
        // alpha is high.
        EXPECT_NE(whole[30 * kSize + 45], 0xFF203040u);  // the rectangle was drawn
    }
}

TEST_F(RasterTest, UserInterfaceRectanglesReproduceTheirTexelsExactly) {
    constexpr uint32_t kTex = 16;
    Random random{3};
    std::vector<uint32_t> texels(kTex * kTex);
    for (uint32_t& t : texels) t = random.Next() << 8 | (random.Next() & 0xFF);
    Held<IDirect3DTexture9> texture;
    texture.p = MakeTexture(kTex, kTex, texels);
    device->SetTexture(0, texture);
    TexelsOnly();
    UseUIProgram();
    // Linear filtering can give exact texels only if the samples fall on texel centres, where the
    // neighbours weigh nothing. A shift in the mapping that point sampling would hide shows up in
    // these cases.
    struct Case {
        uint32_t filter;
        uint32_t address;
    } cases[] = {{D3DTEXF_POINT, D3DTADDRESS_WRAP}, {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP}, {D3DTEXF_LINEAR, D3DTADDRESS_WRAP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, c.address);
        // The texture's 10 x 7 texels from (3, 5) at pixel (20, 30), and the whole texture at (1, 1).
        ASSERT_EQ(UIRect(20, 30, 10, 7, 0xFFFFFFFF, 3, 5, kTex, kTex), D3D_OK);
        // This one covers columns and rows 1 to 16, clear of the first rectangle at columns 20 to
        // 29 and rows 30 to 36.
        ASSERT_EQ(UIRect(1, 1, kTex, kTex, 0xFFFFFFFF, 0, 0, kTex, kTex), D3D_OK);
        const std::vector<uint32_t> p = Pixels();
        for (uint32_t y = 0; y < 7; ++y)
            for (uint32_t x = 0; x < 10; ++x)
                ASSERT_EQ(p[(30 + y) * kSize + 20 + x], texels[(5 + y) * kTex + 3 + x]) << x << "," << y;
        for (uint32_t y = 0; y < kTex; ++y)
            for (uint32_t x = 0; x < kTex; ++x) ASSERT_EQ(p[(1 + y) * kSize + 1 + x], texels[y * kTex + x]);
        // The three pixels lie just outside: (0, 0) before the whole texture, (17, 17) after its
        // last corner, and (30, 30) right of the first rectangle's last column, 29.
        EXPECT_EQ(p[0], 0u);
        EXPECT_EQ(p[(1 + kTex) * kSize + 1 + kTex], 0u);
        EXPECT_EQ(p[30 * kSize + 30], 0u);
    }
}

// Point sampling picks the texel under each pixel's centre: a rectangle whose texels start
// up to half a texel off the pixel grid (the 2D drawer's bias of 1/32 among them) still
// reproduces them exactly, the rows copied whole or sampled one by one alike.
TEST_F(RasterTest, PointSampledRectanglesOffTheGridReproduceTheirTexels) {
    constexpr uint32_t kTex = 64;
    Random random{5};
    std::vector<uint32_t> texels(kTex * kTex);
    for (uint32_t& t : texels) t = random.Next() << 8 | (random.Next() & 0xFF);
    Held<IDirect3DTexture9> texture;
    texture.p = MakeTexture(kTex, kTex, texels);
    device->SetTexture(0, texture);
    TexelsOnly();
    UseUIProgram();
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    // A pixel centre samples half a texel past the start: with 0.45 the first one reads at 7.95
    // and with -0.45 at 7.05, both still texel 7. An offset beyond half a texel would move to a
    // neighbour.
    for (const float offset : {1.0f / 32, 0.25f, -0.25f, 0.45f, -0.45f}) {
        SCOPED_TRACE(offset);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // 50 x 9 texels from (7, 11) at pixel (3, 4).
        ASSERT_EQ(UIRect(3, 4, 50, 9, 0xFFFFFFFF, 7 + offset, 11 + offset, kTex, kTex), D3D_OK);
        // The 50 x 9 texels end at column 56 and row 19, inside the 64 x 64 texture, so the
        // address mode plays no part.
        const std::vector<uint32_t> p = Pixels();
        for (uint32_t y = 0; y < 9; ++y)
            for (uint32_t x = 0; x < 50; ++x)
                ASSERT_EQ(p[(4 + y) * kSize + 3 + x], texels[(11 + y) * kTex + 7 + x]) << x << "," << y;
    }
}

// Textured rectangles whose texture rows step down their pixel rows (glyphs from an A8
// atlas with the alpha replicated, images modulated by a colour, stretched ones, ones
// reaching past the texture, starts a hair off a texel's edge where no row may be copied)
// and untextured ones whose unused texture coordinates step down come out pixel for pixel
// as when each row is shaded alone: a depth test that always passes sends them row by row.
TEST_F(RasterTest, RectanglesSteppingDownShadeAsTheirRowsOneByOne) {
    constexpr uint32_t kTex = 32;
    Random random{23};
    std::vector<uint32_t> texels(kTex * kTex);
    for (uint32_t& t : texels) t = random.Next() << 8 | (random.Next() & 0xFF);
    Held<IDirect3DTexture9> colour, alpha;
    colour.p = MakeTexture(kTex, kTex, texels);
    alpha.p = MakeTexture(kTex, kTex, texels, D3DFMT_A8);
    UseUIProgram();
    // With a test that passes everywhere and depth writes off, turning the depth test on cannot
    // change a pixel. It changes only the route taken, which is what lets draw compare the two.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // A stretch comes from the texture size passed to UIRect, scaled by w / tw and h / th. For 10
    // x 10 pixels over 5 x 20 texels that is 32 * 10 / 5 = 64 across and 32 * 10 / 20 = 16 down;
    // unstretched rectangles pass 32.
    struct Rect {
        float x, y, w, h, tx, ty, tw, th;  // tw x th texels from (tx, ty)
    } rects[] = {{1, 1, 8, 12, 4, 6, 8, 12},          {12, 2, 20, 9, 0.3f, 0.7f, 20, 9},
                 {3, 20, 9, 9, 1.001f, 2.999f, 9, 9},  {20, 20, 10, 7, 5.5f, 3.0f, 10, 7},
                 {34, 3, 12, 10, 7.0f / 32, 9.99f, 12, 10}, {40, 20, 10, 10, 2, 2, 5, 20},
                 {2.5f, 40, 9, 6, -3, 28, 9, 6},       {15.25f, 40.5f, 11, 8, 26.0001f, 1.49f, 11, 8},
                 {30, 36, 30, 25, 0.5f, 0.5f, 30, 25}, {50, 2, 6, 6, 3.49f, 0.51f, 6, 6}};
    // The texture pointer is borrowed from the Held objects above, which outlive the loop. An A8
    // texture reads as black with alpha, so the first case replicates alpha into the colour and
    // the second takes its colour from the diffuse value instead.
    struct Case {
        IDirect3DTexture9* texture;
        uint32_t colourArg, diffuse, filter, address;
    } cases[] = {{alpha, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, 0xFF3366CC, D3DTEXF_POINT, D3DTADDRESS_CLAMP},
                 {alpha, D3DTA_DIFFUSE, 0xC0FFFFFF, D3DTEXF_POINT, D3DTADDRESS_WRAP},
                 {colour, D3DTA_TEXTURE, 0x80C04020, D3DTEXF_POINT, D3DTADDRESS_WRAP},
                 {colour, D3DTA_TEXTURE, 0xFFFFFFFF, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
                 {colour, D3DTA_TEXTURE, 0xFFFFFFFF, D3DTEXF_POINT, D3DTADDRESS_BORDER},
                 {nullptr, D3DTA_DIFFUSE, 0x80C04020, D3DTEXF_POINT, D3DTADDRESS_CLAMP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colourArg << " " << std::hex << c.diffuse << " " << c.filter);
        device->SetTexture(0, c.texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colourArg);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        for (const uint32_t sampler : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER}) device->SetSamplerState(0, sampler, c.filter);
        for (const uint32_t sampler : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV}) device->SetSamplerState(0, sampler, c.address);
        // Draws the ten rectangles in order over a fresh clear; the flag changes nothing but the
        // depth test. Blending stays on, so the order would matter where rectangles overlap, and
        // both variants keep it.
        auto draw = [&](bool rowByRow) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060, 1.0f, 0);
            device->SetRenderState(D3DRS_ZENABLE, rowByRow ? D3DZB_TRUE : D3DZB_FALSE);
            for (const Rect& r : rects)
                EXPECT_EQ(UIRect(r.x, r.y, r.w, r.h, c.diffuse, r.tx, r.ty, kTex * r.w / r.tw, kTex * r.h / r.th),
                          D3D_OK);
            return Pixels();
        };
        const std::vector<uint32_t> rows = draw(true), whole = draw(false);
        // Comparing one pixel at a time lets a failure name its x and y, which comparing the
        // vectors would not.
        for (uint32_t i = 0; i < kSize * kSize; ++i) ASSERT_EQ(whole[i], rows[i]) << i % kSize << "," << i / kSize;
        // Pixel (4, 5) lies in the first rectangle, which spans columns 1 to 8 and rows 1 to 12.
        // Two untouched targets would pass the comparison above.
        EXPECT_NE(whole[5 * kSize + 4], 0xFF405060u);  // drawn
    }
}

// Blending and the alpha test against the same arithmetic in floating point.
TEST_F(RasterTest, BlendingAndAlphaTestMatchAFloatReference) {
    constexpr uint32_t kTex = 32;
    Random random{11};
    std::vector<uint32_t> under(kTex * kTex), over(kTex * kTex);
    for (uint32_t& t : under) t = random.Next() << 8 | (random.Next() & 0xFF);
    for (uint32_t& t : over) t = random.Next() << 8 | (random.Next() & 0xFF);
    Held<IDirect3DTexture9> underTexture, overTexture;
    underTexture.p = MakeTexture(kTex, kTex, under);
    overTexture.p = MakeTexture(kTex, kTex, over);
    TexelsOnly();
    UseUIProgram();
    // The destination factor is one minus source alpha in all four cases; the source factor, the
    // alpha test and the diffuse colour vary. The reference below relies on that.
    struct Case {
        uint32_t source, dest;
        bool alphaTest;
        uint32_t diffuse;  // modulates the texel when not white
    } cases[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 0xFFFFFFFF},
                 {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, false, 0xFFFFFFFF},
                 {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 0xFFFFFFFF},
                 {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 0x80C04020}};
    for (const Case& c : cases) {
        // The number identifies the case: hundreds for the source factor, tens for the alpha test,
        // units for modulation.
        SCOPED_TRACE(c.source * 100 + c.alphaTest * 10 + (c.diffuse != 0xFFFFFFFF));
        // The previous case leaves blending and the alpha test on. They have to be off here so
        // that the lower texture reaches the target unchanged and can serve as the known
        // destination.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        TexelsOnly();
        device->SetTexture(0, underTexture);
        ASSERT_EQ(UIRect(8, 8, kTex, kTex, 0xFFFFFFFF, 0, 0, kTex, kTex), D3D_OK);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, c.source);
        device->SetRenderState(D3DRS_DESTBLEND, c.dest);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaTest);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        // The comparison is strict: alpha 0x81 passes and 0x80 does not.
        device->SetRenderState(D3DRS_ALPHAREF, 0x80);
        // White would leave the texel as it is, so that case selects the texel directly and avoids
        // the extra rounding of a multiplication.
        const bool modulate = c.diffuse != 0xFFFFFFFF;
        device->SetTextureStageState(0, D3DTSS_COLOROP, modulate ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, modulate ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device->SetTexture(0, overTexture);
        ASSERT_EQ(UIRect(8, 8, kTex, kTex, c.diffuse, 0, 0, kTex, kTex), D3D_OK);
        const std::vector<uint32_t> p = Pixels();
        for (uint32_t i = 0; i < kTex * kTex; ++i) {
            double s[4], d[4], out[4];
            for (int ch = 0; ch < 4; ++ch) {
                // Values run from 0 to 1. White contributes a factor of 1, so the same formula
                // serves the cases without modulation.
                s[ch] = Channel(over[i], ch) / 255.0 * (Channel(c.diffuse, ch) / 255.0);
                d[ch] = Channel(under[i], ch) / 255.0;
            }
            const double a = s[3];
            // The test works on whole alpha steps, so the value is rounded back before comparing;
            // the division by 255 could otherwise leave it a hair off.
            const bool passes = !c.alphaTest || std::lround(a * 255.0) > 0x80;
            uint32_t expected = 0;
            for (int ch = 0; ch < 4; ++ch) {
                const double source = c.source == D3DBLEND_SRCALPHA ? s[ch] * a : s[ch];
                // The clamp matters for the factor one: a source of 1.0 over a destination of 1.0
                // with alpha 0.5 sums to 1.5 and saturates at 1. A texel that fails the test
                // leaves the destination, alpha included. Alpha is blended with the same factors
                // as the colours.
                out[ch] = passes ? std::min(1.0, source + d[ch] * (1.0 - a)) : d[ch];
                expected |= uint32_t(std::lround(out[ch] * 255.0)) << (8 * ch);
            }
            // Turns the texel index into its pixel: i = 33 is texel (1, 1), drawn at (9, 9).
            const uint32_t x = 8 + i % kTex, y = 8 + i / kTex;
            // Modulating first adds one rounding of its own.
            ASSERT_TRUE(Near(p[y * kSize + x], expected, modulate ? 2 : 1)) << x << "," << y;
        }
    }
}

// Each comparison of the alpha test keeps exactly the texels whose alpha it passes
// against the reference: 256 texels, one of each alpha, drawn once per comparison.
TEST_F(RasterTest, AlphaTestKeepsTheTexelsEachComparisonPasses) {
    constexpr uint32_t kTex = 16;
    constexpr uint32_t kReference = 0x80;
    std::vector<uint32_t> texels(kTex * kTex);
    // Texel i carries alpha i. The nonzero colour keeps a texel of alpha 0 that passes,
    // 0x00406080, distinct from the cleared target's 0.
    for (uint32_t i = 0; i < kTex * kTex; ++i) texels[i] = i << 24 | 0x00406080u;
    Held<IDirect3DTexture9> texture;
    texture.p = MakeTexture(kTex, kTex, texels);
    device->SetTexture(0, texture);
    TexelsOnly();
    UseUIProgram();
    // Blending is off so that a passing texel is stored whole, its alpha included, and can be
    // compared exactly.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAREF, kReference);
    struct Case {
        uint32_t func;
        // Lambdas without captures convert to this plain function pointer; they may still name
        // kReference because it is a compile-time constant.
        bool (*passes)(uint32_t alpha);
    } cases[] = {{D3DCMP_NEVER, [](uint32_t) { return false; }},
                 {D3DCMP_LESS, [](uint32_t a) { return a < kReference; }},
                 {D3DCMP_EQUAL, [](uint32_t a) { return a == kReference; }},
                 {D3DCMP_LESSEQUAL, [](uint32_t a) { return a <= kReference; }},
                 {D3DCMP_GREATER, [](uint32_t a) { return a > kReference; }},
                 {D3DCMP_NOTEQUAL, [](uint32_t a) { return a != kReference; }},
                 {D3DCMP_GREATEREQUAL, [](uint32_t a) { return a >= kReference; }},
                 {D3DCMP_ALWAYS, [](uint32_t) { return true; }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.func);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        ASSERT_EQ(UIRect(4, 4, kTex, kTex, 0xFFFFFFFF, 0, 0, kTex, kTex), D3D_OK);
        const std::vector<uint32_t> p = Pixels();
        // i = 128 is texel (0, 8) at pixel (4, 12). Its alpha equals the reference, so it survives
        // EQUAL, LESSEQUAL, GREATEREQUAL and ALWAYS and stays 0 under the other four.
        for (uint32_t i = 0; i < kTex * kTex; ++i)
            ASSERT_EQ(p[(4 + i / kTex) * kSize + 4 + i % kTex], c.passes(i) ? texels[i] : 0u) << "alpha " << i;
    }
}

TEST_F(RasterTest, TextureFactorAndDiffuseCombineInTwoStages) {
    Held<IDirect3DTexture9> texture;
    texture.p = MakeTexture(2, 2, {0xFF8040C0, 0x80FFFFFF, 0x00000000, 0xFF102030});
    device->SetTexture(0, texture);
    // Stage 0: texture x diffuse; stage 1: current x texture factor.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    // The alpha of stage 1 comes from the factor alone, so whatever stage 0 computed for alpha is
    // dropped and the result is 0x40 for all four texels.
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x40FF8000);
    // The shift by half a pixel puts pixel centres on texel centres: pixel 0 lies a quarter of the
    // way across the quad, the middle of the first of two texels.
    ASSERT_EQ(ScreenQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFF80FF), D3D_OK);
    const uint32_t texels[4] = {0xFF8040C0, 0x80FFFFFF, 0x00000000, 0xFF102030};
    for (int i = 0; i < 4; ++i) {
        uint32_t expected = 0x40000000;
        for (int ch = 0; ch < 3; ++ch) {
            // For texel 0, red stays 128, green becomes 64 * 128 / 255 * 128 / 255, about 16, and
            // blue is multiplied by 0, giving 0x40801000. The tolerance of one step allows for
            // rounding in the separate stages.
            const double v = Channel(texels[i], ch) / 255.0 * Channel(0xFFFF80FF, ch) / 255.0 * Channel(0x40FF8000, ch) / 255.0;
            expected |= uint32_t(std::lround(v * 255.0)) << (8 * ch);
        }
        EXPECT_TRUE(Near(Pixel(i % 2, i / 2), expected, 1)) << i;
    }
}

// Every texture format the device stores is read with its own channel layout.
TEST_F(RasterTest, TextureFormatsAreDecoded) {
    struct Case {
        D3DFORMAT format;
        std::vector<uint8_t> row;  // the first row of a 4 x 4 texture (rows repeat)
        uint32_t expected[4];
    };
    // The expected values built with this come from KRD3DUnpackColor, so those entries check that
    // the rasterizer agrees with that function; the others are written out.
    auto unpack = [](D3DFORMAT f, uint16_t v) { return KRD3DUnpackColor(f, v); };
    // A DXT1 block: colour 0 pure red, colour 1 pure blue, indices 0, 1, 2, 3 along each row.
    const std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // Bytes are listed in memory order, lowest first: 1, 2, 3, 0 reads as 0xFF030201. Formats
    // without alpha come out opaque, whatever their unused byte holds, and A8 comes out with black
    // colour.
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, {1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         {0xFF030201, 0xFF060504, 0xFF0A0908, 0xFF0E0D0C}},
        {D3DFMT_R5G6B5, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x34, 0x12},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, unpack(D3DFMT_R5G6B5, 0x1234)}},
        {D3DFMT_A1R5G5B5, {0x00, 0x80, 0xFF, 0x7F, 0x34, 0x92, 0x00, 0x00},
         {0xFF000000, 0x00FFFFFF, unpack(D3DFMT_A1R5G5B5, 0x9234), 0}},
        {D3DFMT_A4R4G4B4, {0x21, 0x43, 0xFF, 0x0F, 0x00, 0xF0, 0x5A, 0xA5},
         {0x44332211, 0x00FFFFFF, 0xFF000000, 0xAA5555AA}},
        {D3DFMT_L8, {0, 0x40, 0x80, 0xFF}, {0xFF000000, 0xFF404040, 0xFF808080, 0xFFFFFFFF}},
        {D3DFMT_A8L8, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80},
         {0x20101010, 0x40303030, 0x60505050, 0x80707070}},
        {D3DFMT_A8, {0, 0x40, 0x80, 0xFF}, {0, 0x40000000, 0x80000000, 0xFF000000}},
        {D3DFMT_DXT1, dxt1, {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
    };
    TexelsOnly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Held<IDirect3DTexture9> texture;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // A DXT1 block holds four texel rows in its 8 bytes, so a 4 x 4 texture is a single row of
        // storage; the other formats need the row written four times.
        const int rows = c.format == D3DFMT_DXT1 ? 1 : 4;
        // Rows are placed by the pitch the lock returns, which may exceed the bytes of a row.
        for (int y = 0; y < rows; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, c.row.data(), c.row.size());
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
        // Draws a single pixel row. With v running from 0 to 0.25, its centre samples at 0.125,
        // the middle of the first of four texel rows.
        ASSERT_EQ(ScreenQuad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFF, 0, 0, 1, 0.25f), D3D_OK);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(x, 0), c.expected[x]) << x;
    }
}

TEST_F(RasterTest, ClampAndWrapAddressing) {
    Held<IDirect3DTexture9> texture;
    texture.p = MakeTexture(2, 1, {0xFFFF0000, 0xFF0000FF});
    device->SetTexture(0, texture);
    TexelsOnly();
    // Eight pixels over u from -1 to 3: pixel x samples texel x - 2.
    for (uint32_t address : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}) {
        // Only u leaves the range 0 to 1, so v needs no address mode. No clear is needed either,
        // since both passes overwrite the same eight pixels.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        ASSERT_EQ(ScreenQuad(-0.5f, -0.5f, 7.5f, 0.5f, 0xFFFFFFFF, -1.0f, 0.0f, 3.0f, 1.0f), D3D_OK);
        const uint32_t r = 0xFFFF0000, b = 0xFF0000FF;
        // Pixel 1 samples texel -1: wrapping gives texel 1, blue, and clamping texel 0, red. Pixel
        // 4 samples texel 2: wrapping returns to red, while clamping stays on blue.
        const uint32_t wrap[8] = {r, b, r, b, r, b, r, b}, clamp[8] = {r, r, r, b, b, b, b, b};
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 0), address == D3DTADDRESS_WRAP ? wrap[x] : clamp[x]) << x;
    }
}

TEST_F(RasterTest, ViewportScissorAndGuardBandClipping) {
    // A triangle reaching far outside clip space fills exactly the viewport.
    const D3DVIEWPORT9 viewport = {10, 12, 20, 8, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    // No transform is set, so these positions serve directly as clip coordinates, where the
    // visible range is -1 to 1. The three corners enclose that square with a wide margin, and the
    // pixels drawn are decided by clipping alone.
    struct { float x, y, z; uint32_t colour; } huge[3] = {{-100, -100, 0.5f, 0xFF00FF00},
                                                        {300, -100, 0.5f, 0xFF00FF00},
                                                        {-100, 300, 0.5f, 0xFF00FF00}};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, huge, sizeof huge[0]), D3D_OK);
    std::vector<uint32_t> p = Pixels();
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 12 && y < 20;
            ASSERT_EQ(p[y * kSize + x], inside ? 0xFF00FF00u : 0u) << x << "," << y;
        }

    // The scissor rectangle cuts what the viewport lets through.
    const D3DVIEWPORT9 whole = {0, 0, kSize, kSize, 0.0f, 1.0f};
    // The viewport is widened to the whole target first, so that the scissor rectangle is what
    // limits the next draw.
    device->SetViewport(&whole);
    // Right and bottom are exclusive: columns 40 to 44 and rows 40 and 41, ten pixels.
    const RECT scissor = {40, 40, 45, 42};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    ASSERT_EQ(ScreenQuad(30, 30, 64, 64, 0xFFFF0000), D3D_OK);
    p = Pixels();
    // The green block from the first part is still in the target, as nothing cleared it. It ends
    // at column 29 and row 19, so the scan starts beyond it at 30.
    for (uint32_t y = 30; y < kSize; ++y)
        for (uint32_t x = 30; x < kSize; ++x)
            ASSERT_EQ(p[y * kSize + x], x >= 40 && x < 45 && y >= 40 && y < 42 ? 0xFFFF0000u : 0u) << x << "," << y;
}

// A perspective projection with a triangle crossing the near plane: what lies in front
// is drawn, with perspective-correct texture coordinates.
TEST_F(RasterTest, NearPlaneClippingAndPerspective) {
    D3DMATRIX projection{};
    // Near 1, far 100, 90 degree field of view.
    projection.m[0][0] = 1.0f;
    projection.m[1][1] = 1.0f;
    // Together with the entries below, this maps view depth 1 to 0 and depth 100 to (10000 - 100)
    // / 99 / 100 = 1. The 1 in m[2][3] copies view z into w, which produces the perspective
    // division.
    projection.m[2][2] = 100.0f / 99.0f;
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -100.0f / 99.0f;
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // A floor one unit below the eye. Its front edge has z = 0 and hence w = 0, so it must be
    // clipped at the near plane before the division. The far corner projects to y = -1 / 50, just
    // below the horizon.
    struct { float x, y, z; uint32_t colour; } floor[3] = {{-1, -1, 0.0f, 0xFF0000FF},
                                                         {1, -1, 0.0f, 0xFF0000FF},
                                                         {0, -1, 50.0f, 0xFF0000FF}};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, floor, sizeof floor[0]), D3D_OK);
    const std::vector<uint32_t> p = Pixels();
    // The visible part lies below the horizon (the centre row) and reaches the bottom.
    int drawn = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            if (p[y * kSize + x] == 0) continue;
            ++drawn;
            ASSERT_GE(y, kSize / 2) << x << "," << y;
        }
    // The loop accepts an empty target, so this bound makes sure a real area was drawn.
    EXPECT_GT(drawn, 100);
    // Clipping creates new vertices at z = 1, where y / w is -1, the bottom of the viewport. The
    // floor reaches this pixel only if they are placed correctly.
    EXPECT_EQ(p[(kSize - 1) * kSize + kSize / 2], 0xFF0000FFu);
}

TEST_F(RasterTest, DepthTestKeepsTheNearerSurface) {
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    ASSERT_EQ(ScreenQuad(0, 0, 20, 20, 0xFF0000FF, 0, 0, 1, 1, 0.25f), D3D_OK);
    // The farther quad comes second and overlaps the first at columns and rows 10 to 19. Pixel
    // (15, 15) has to stay blue there, while (25, 25) belongs to this quad alone.
    ASSERT_EQ(ScreenQuad(10, 10, 30, 30, 0xFFFF0000, 0, 0, 1, 1, 0.75f), D3D_OK);
    EXPECT_EQ(Pixel(15, 15), 0xFF0000FFu);
    EXPECT_EQ(Pixel(25, 25), 0xFFFF0000u);
    // Without the test, draw order decides: the same far quad now replaces the near one.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ASSERT_EQ(ScreenQuad(10, 10, 30, 30, 0xFFFF0000, 0, 0, 1, 1, 0.75f), D3D_OK);
    EXPECT_EQ(Pixel(15, 15), 0xFFFF0000u);
}

// The vertex program runs ahead over a draw's vertices: a vertex outside its stream still
// refuses the draw where a primitive uses it, after the primitives before it are drawn.
TEST_F(RasterTest, ProgramDrawsStopAtTheFirstVertexOutsideTheStream) {
    UseUIProgram();
    Held<IDirect3DVertexBuffer9> vertices;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(UIVertex), 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    UIVertex* v = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
    v[0] = {0xFFFF0000, 0, 0, 2, 2}, v[1] = {0xFFFF0000, 0, 0, 20, 2}, v[2] = {0xFFFF0000, 0, 0, 2, 20};
    v[3] = {0xFFFF0000, 0, 0, 20, 20};
    vertices->Unlock();
    Held<IDirect3DIndexBuffer9> indices;
    // The length is in bytes: nine 16-bit indices.
    ASSERT_EQ(device->CreateIndexBuffer(18, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    uint16_t* index = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, reinterpret_cast<void**>(&index), 0), D3D_OK);
    // The first two triangles make up the square from 2 to 20; the third names vertex 5, while the
    // buffer ends at vertex 3.
    const uint16_t list[9] = {0, 1, 2, 1, 3, 2, 1, 3, 5};
    std::memcpy(index, list, sizeof list);
    indices->Unlock();
    device->SetStreamSource(0, vertices, 0, sizeof(UIVertex));
    device->SetIndices(indices);
    // The call declares six vertices, so index 5 is within the declared range, and it is the size
    // of the stream that refuses it. The draw reports failure even though two triangles have
    // already reached the target.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 3), D3DERR_INVALIDCALL);
    auto* rasterizer = static_cast<cKRD3DSoftwareRasterizer*>(KRD3DDefaultRasterizer());
    // The space after the number keeps a message about, say, vertex 57 from matching.
    EXPECT_NE(rasterizer->LastError().find("vertex 5 "), std::string::npos) << rasterizer->LastError();
    // The square of the first two triangles was drawn.
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(Pixel(25, 25), 0x00000000u);
    // A refused draw does not spoil the device: the first triangle alone still succeeds with the
    // same buffers.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
}

TEST_F(RasterTest, LinesAndPoints) {
    const ScreenVertex line[2] = {{2.0f, 5.2f, 0.5f, 1, 0xFF00FF00, 0, 0}, {9.0f, 5.2f, 0.5f, 1, 0xFF00FF00, 0, 0}};
    const ScreenVertex point[1] = {{30.3f, 40.6f, 0.5f, 1, 0xFFFFFF00, 0, 0}};
    device->SetFVF(kScreenFVF);
    // With the last pixel off, a line leaves out its end point, so the span from 2 to 9 fills
    // columns 2 to 8. This lets joined lines share an end without drawing it twice.
    device->SetRenderState(D3DRS_LASTPIXEL, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(ScreenVertex)), D3D_OK);
    // The point lands on the nearest pixel centre: (30.3, 40.6) becomes (30, 41).
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, sizeof(ScreenVertex)), D3D_OK);
    const std::vector<uint32_t> p = Pixels();
    for (uint32_t x = 0; x < 12; ++x) EXPECT_EQ(p[5 * kSize + x], x >= 2 && x < 9 ? 0xFF00FF00u : 0u) << x;
    EXPECT_EQ(p[4 * kSize + 5], 0u);
    EXPECT_EQ(p[41 * kSize + 30], 0xFFFFFF00u);
    // Counting over the whole target shows the point is a single pixel, wherever others might have
    // landed.
    EXPECT_EQ(std::count(p.begin(), p.end(), 0xFFFFFF00u), 1);
}

TEST_F(RasterTest, DrawsThatReadPastTheirDataAreRefused) {
    Held<IDirect3DVertexBuffer9> vertices;
    // The vertices are left unwritten, since this test looks at result codes and messages and not
    // at pixels.
    ASSERT_EQ(device->CreateVertexBuffer(3 * sizeof(ScreenVertex), 0, kScreenFVF, D3DPOOL_MANAGED, &vertices, nullptr),
              D3D_OK);
    Held<IDirect3DIndexBuffer9> indices;
    ASSERT_EQ(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    uint16_t* index = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, reinterpret_cast<void**>(&index), 0), D3D_OK);
    // Index 7 lies outside the three vertices, but the index buffer itself is exactly long enough
    // for one triangle. The refusals below thus separate a bad vertex from a read past the
    // indices: starting at index 1 would need a fourth entry.
    index[0] = 0, index[1] = 1, index[2] = 7;
    indices->Unlock();
    device->SetFVF(kScreenFVF);
    device->SetStreamSource(0, vertices, 0, sizeof(ScreenVertex));
    device->SetIndices(indices);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);   // vertex 3 of 3
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);  // index 7
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 1, 1), D3DERR_INVALIDCALL);  // past the indices
    // An FVF of 0 takes the layout away while the buffers stay bound, so the draw that succeeded
    // at first now fails for that reason.
    device->SetFVF(0);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // no vertex layout
    auto* rasterizer = static_cast<cKRD3DSoftwareRasterizer*>(KRD3DDefaultRasterizer());
    // The earlier refusals return the same code, so the message is what tells this cause from
    // theirs.
    EXPECT_NE(rasterizer->LastError().find("no vertex declaration"), std::string::npos);
}

}  // namespace
