// A small interface-like scene drawn through the device and composited by pixman with
// the same premultiplied OVER operations: translucent solid rectangles, images drawn 1:1
// and glyph coverage masks in a colour.
#include "platform/d3d9/tests/RasterTestSupport.h"

#include <pixman.h>

#include <cstdlib>

namespace {

using namespace raster_test;

constexpr uint32_t kBackground = 0xFF336699;

// Multiplying by 257 repeats the byte in both halves of the 16-bit channel, so 0x80 becomes 0x8080
// and 0xFF becomes exactly 0xFFFF. The channels are not multiplied by alpha here: argb must
// already be premultiplied, as pixman takes its colours.
pixman_color_t PixmanColour(uint32_t argb) {
    auto wide = [](uint32_t c) { return uint16_t(c * 257); };
    return {wide((argb >> 16) & 0xFF), wide((argb >> 8) & 0xFF), wide(argb & 0xFF), wide(argb >> 24)};
}

// Premultiplied texels: no channel above its alpha.
std::vector<uint32_t> Premultiplied(Random& random, size_t count) {
    std::vector<uint32_t> texels(count);
    for (uint32_t& t : texels) {
        const uint32_t a = random.Next() & 0xFF;
        uint32_t v = a << 24;
        // The remainder by a + 1 lets a channel reach its alpha but not pass it: an alpha of 0x80
        // gives 0 to 128. A clear texel gets zero colour and draws no random numbers for it.
        for (int ch = 0; ch < 3; ++ch) v |= (a ? (random.Next() % (a + 1)) : 0) << (8 * ch);
        t = v;
    }
    return texels;
}


TEST_F(RasterTest, SceneMatchesPixmanCompositing) {
    Random random{5};
    // pixman composites straight into this vector, which must outlive dest and is read once dest
    // is released.
    std::vector<uint32_t> reference(kSize * kSize, kBackground);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, reference.data(), kSize * 4);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
    UseUIProgram();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // One and inverse source alpha is OVER for premultiplied colour; a source alpha factor would
    // apply the alpha twice.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

    // Translucent solid rectangles.
    struct Fill {
        // The first two rectangles overlap at x 20 to 34 and y 12 to 24, so blending onto an
        // already blended pixel is compared too. The third is opaque and replaces what lies under
        // it.
        int x, y, w, h;
        uint32_t colour;
    } fills[] = {{5, 5, 30, 20, 0x80402010}, {20, 12, 25, 30, 0x40403020}, {0, 50, 64, 10, 0xFF808080}};
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    for (const Fill& f : fills) {
        ASSERT_EQ(UIRect(float(f.x), float(f.y), float(f.w), float(f.h), f.colour, 0, 0, 1, 1), D3D_OK);
        const pixman_color_t colour = PixmanColour(f.colour);
        const pixman_rectangle16_t rect = {int16_t(f.x), int16_t(f.y), uint16_t(f.w), uint16_t(f.h)};
        pixman_image_fill_rectangles(PIXMAN_OP_OVER, dest, &colour, 1, &rect);
    }

    // An image drawn 1:1 over them.
    constexpr uint32_t kImageW = 20, kImageH = 16;
    std::vector<uint32_t> image = Premultiplied(random, kImageW * kImageH);
    Held<IDirect3DTexture9> imageTexture;
    imageTexture.p = MakeTexture(kImageW, kImageH, image);
    TexelsOnly();
    device->SetTexture(0, imageTexture);
    ASSERT_EQ(UIRect(30, 25, kImageW, kImageH, 0xFFFFFFFF, 0, 0, kImageW, kImageH), D3D_OK);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kImageW, kImageH, image.data(), kImageW * 4);
    pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, dest, 0, 0, 0, 0, 30, 25, kImageW, kImageH);
    pixman_image_unref(source);

    // Glyph coverage in a translucent colour: the colour scaled by coverage, then OVER.
    constexpr uint32_t kGlyphW = 12, kGlyphH = 10;
    std::vector<uint32_t> coverage(kGlyphW * kGlyphH);
    std::vector<uint8_t> mask(16 * kGlyphH);  // pixman rows are 4-byte aligned
    for (uint32_t i = 0; i < coverage.size(); ++i) {
        // Full, no and random coverage take turns. The width of 12 is a multiple of 3, so each
        // kind keeps its columns from row to row.
        const uint32_t c = (i % 3 == 0) ? 0xFF : (i % 3 == 1) ? 0 : random.Next() & 0xFF;
        coverage[i] = c << 24;
        // Rows are 16 bytes apart but 12 wide, so texel 13 goes to byte 17: row 1, column 1.
        mask[(i / kGlyphW) * 16 + i % kGlyphW] = uint8_t(c);
    }
    Held<IDirect3DTexture9> glyph;
    glyph.p = MakeTexture(kGlyphW, kGlyphH, coverage, D3DFMT_A8);
    device->SetTexture(0, glyph);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // An A8 texture carries no colour, so its alpha is replicated into the colour channels. Both
    // products then scale the premultiplied ink by coverage: 0xC0A08040 at coverage 0x80 gives
    // about 0x60504020.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    const uint32_t ink = 0xC0A08040;
    const pixman_color_t inkColour = PixmanColour(ink);
    pixman_image_t* solid = pixman_image_create_solid_fill(&inkColour);
    pixman_image_t* maskImage = pixman_image_create_bits(PIXMAN_a8, kGlyphW, kGlyphH,
                                                         reinterpret_cast<uint32_t*>(mask.data()), 16);
    // The first two glyphs overlap at x 18 and 19, and the third crosses the image, so both
    // renderers must draw them in the same order.
    for (const auto& [x, y] : {std::pair{8, 30}, std::pair{18, 33}, std::pair{40, 20}}) {
        ASSERT_EQ(UIRect(float(x), float(y), kGlyphW, kGlyphH, ink, 0, 0, kGlyphW, kGlyphH), D3D_OK);
        pixman_image_composite32(PIXMAN_OP_OVER, solid, maskImage, dest, 0, 0, 0, 0, x, y, kGlyphW, kGlyphH);
    }
    pixman_image_unref(maskImage);
    pixman_image_unref(solid);
    pixman_image_unref(dest);

    const std::vector<uint32_t> drawn = Pixels();
    for (uint32_t i = 0; i < drawn.size(); ++i) {
        for (int ch = 0; ch < 4; ++ch) {
            // Signed integers let the difference go below zero before abs. One step per channel,
            // alpha included, is allowed for rounding that differs between the two.
            const int a = int((drawn[i] >> (8 * ch)) & 0xFF), b = int((reference[i] >> (8 * ch)) & 0xFF);
            ASSERT_LE(std::abs(a - b), 1) << std::hex << drawn[i] << " vs pixman " << reference[i] << std::dec << " at "
                                          << i % kSize << "," << i / kSize;
        }
    }
}

}  // namespace
