// The 2D drawing's image-mode blocks, captured and applied through the device state, draw
// on the stand-in exactly as the same states set by hand do in the rasterizer's own tests.
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/state/KRGraphic4StateBlock.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/tests/FakeDevice.h"
#include "platform/d3d9/tests/RasterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;
using namespace raster_test;

uint32_t Channel(uint32_t c, int i) { return (c >> (8 * i)) & 0xFF; }

::testing::AssertionResult Near(uint32_t actual, uint32_t expected, uint32_t tolerance) {
    for (int i = 0; i < 4; ++i) {
        const int d = int(Channel(actual, i)) - int(Channel(expected, i));
        if (uint32_t(std::abs(d)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " vs expected 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

class ImageModeBlocks : public RasterTest {
protected:
    static constexpr uint32_t kTex = 32;

    void SetUp() override {
        RasterTest::SetUp();
        ASSERT_NE(device, nullptr);
        fake = new FakeDevice(device);
        heldDevice = fake;
        fake->caps->limits = {{1, 1}, {10, 16}, {11, 16}, {17, 256}, {19, 16}, {21, 16}, {26, 8}};
        state = new cDeviceState(fake, fake->caps);
        state->InitializeFromDevice(device);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              {0, 4, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                              D3DDECL_END};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        ASSERT_EQ(device->CreateVertexShader(kUIProgram.data(), &program), D3D_OK);
    }
    void TearDown() override {
        blocks.clear();
        textures.clear();
        if (state) {
            state->ResetToDefaults(kStateAll);
            state->Flush(kStateAll);
            state->ReleaseDeviceObjects();
            fake->registry->ReleaseAll();
            state = nullptr;
        }
        heldDevice = nullptr;
        RasterTest::TearDown();
    }

    cTexture* Texture(const std::vector<uint32_t>& texels) {
        cKRAutoRef<cTexture> texture(new cTexture);
        EXPECT_TRUE(texture->Create(fake, kTex, kTex, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1, 1.0f, kTextureManaged));
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->GetD3DTexture()->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (uint32_t y = 0; y < kTex; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * kTex], kTex * 4);
        texture->GetD3DTexture()->UnlockRect(0);
        textures.push_back(texture);
        return texture.Get();
    }

    // The base states of the 2D drawing: no depth, no culling, alpha blending, its
    // vertex program.
    void ApplyBaseStates() {
        state->ResetToDefaults(kStatePixel | kStateVertexInput);
        cDepthTestState depth;
        cCullModeState cull;
        cAlphaBlendState blend;
        blend.enabled = 1, blend.source = 4, blend.destination = 5;
        for (const cStateValue* r : std::initializer_list<const cStateValue*>{&depth, &cull, &blend})
            state->ApplyStateValue(*r);
        state->SetVertexShader(program, false);
    }

    // An image-mode block: the base states, then the mode's records and the stage-0
    // sampling every mode shares.
    cIStateBlock* CaptureMode(std::initializer_list<const cStateValue*> records) {
        ApplyBaseStates();
        cTextureAddressingState addressing;
        addressing.u = addressing.v = 2;
        cTextureFilterState filter;
        filter.magnification = filter.minification = 1, filter.maxAnisotropy = 1;
        cTextureMipFilterState mip;
        for (const cStateValue* r : records) state->ApplyStateValue(*r);
        for (const cStateValue* r : std::initializer_list<const cStateValue*>{&addressing, &filter, &mip})
            state->ApplyStateValue(*r);
        cKRAutoRef<cIStateBlock> block;
        state->CreateStateBlock(kStatePixel | kStateVertexInput, block.Receive());
        blocks.push_back(block);
        return block.Get();
    }

    // The pixel mapping of the user interface's program, sent with the next flush.
    void WriteProgramConstants() {
        const float w = float(kSize), h = float(kSize);
        const float constants[8] = {2.0f / w, -2.0f / h, 0.0f, 1.0f, -1.0f - 1.0f / w, 1.0f + 1.0f / h, 0.5f, 0.0f};
        std::memcpy(state->WriteVertexShaderConstantsF(0, 2), constants, sizeof(constants));
    }

    // Draws the texture at (8, 8) in the current states, after applying the mode's
    // block when one is given.
    HRESULT DrawImage(cIStateBlock* mode, cTexture* texture) {
        if (mode) state->ApplyStateBlock(mode);
        state->SetTexture(0, texture);
        state->Flush(kStateAll);
        device->SetVertexDeclaration(declaration);
        return UIRect(8, 8, kTex, kTex, 0xFFFFFFFF, 0, 0, kTex, kTex);
    }

    FakeDevice* fake = nullptr;
    cKRAutoRef<cIDevice> heldDevice;
    cKRAutoRef<cDeviceState> state;
    std::vector<cKRAutoRef<cTexture>> textures;
    std::vector<cKRAutoRef<cIStateBlock>> blocks;
};

// Mode 2 blends the image's alpha scaled by the global alpha (the texture factor): colour
// from the texture, alpha the texture's times the factor's, source alpha over inverse
// source alpha, pixels of alpha 0 cut by the alpha test.
TEST_F(ImageModeBlocks, ModeTwoBlendsTheImageScaledByTheTextureFactor) {
    Random random{23};
    std::vector<uint32_t> under(kTex * kTex), over(kTex * kTex);
    for (uint32_t& t : under) t = random.Next() << 8 | (random.Next() & 0xFF);
    for (uint32_t& t : over) t = random.Next() << 8 | (random.Next() & 0xFF);
    for (uint32_t i = 0; i < kTex; ++i) over[i * 7 % (kTex * kTex)] &= 0x00FFFFFF;  // some fully transparent
    cTexture* underTexture = Texture(under);
    cTexture* overTexture = Texture(over);

    // Mode 0 copies opaque images: no blending, no alpha test, the texel as it is.
    cAlphaBlendState blendOff;
    blendOff.source = 1;
    cAlphaTestState testOff;
    cTextureBlendState copy;
    copy.colorOperation = copy.alphaOperation = 1, copy.colorArgument1 = copy.alphaArgument1 = 2;
    cIStateBlock* mode0 = CaptureMode({&blendOff, &testOff, &copy});
    // Mode 2.
    cAlphaBlendState blend;
    blend.enabled = 1, blend.source = 4, blend.destination = 5;
    cAlphaTestState test;
    test.enabled = 1;
    cAlphaTestFunction greater;
    greater.function = 4;
    cTextureBlendState scaled;
    scaled.colorOperation = 1, scaled.colorArgument1 = 2;
    scaled.alphaOperation = 3, scaled.alphaArgument1 = 2, scaled.alphaArgument2 = 5;
    cIStateBlock* mode2 = CaptureMode({&blend, &test, &greater, &scaled});
    state->ResetToDefaults(kStatePixel | kStateVertexInput);

    WriteProgramConstants();
    ASSERT_EQ(DrawImage(mode0, underTexture), D3D_OK);
    EXPECT_EQ(Pixel(8, 8), under[0]);  // copied, alpha and all
    for (uint32_t factorAlpha : {0x80u, 0xFFu}) {
        SCOPED_TRACE(factorAlpha);
        ASSERT_EQ(DrawImage(mode0, underTexture), D3D_OK);
        // As the 2D drawing sets a blend mode: the block, then the global alpha.
        state->ApplyStateBlock(mode2);
        cTextureFactorState factor;
        factor.color = factorAlpha * 0x01010101u;
        state->ApplyStateValue(factor);
        ASSERT_EQ(DrawImage(nullptr, overTexture), D3D_OK);

        const std::vector<uint32_t> p = Pixels();
        for (uint32_t i = 0; i < kTex * kTex; ++i) {
            double s[4], d[4];
            for (int ch = 0; ch < 4; ++ch) {
                s[ch] = Channel(over[i], ch) / 255.0;
                d[ch] = Channel(under[i], ch) / 255.0;
            }
            s[3] *= factorAlpha / 255.0;
            const double a = s[3];
            const bool passes = std::lround(a * 255.0) > 0;
            uint32_t expected = 0;
            for (int ch = 0; ch < 4; ++ch) {
                const double out = passes ? std::min(1.0, s[ch] * a + d[ch] * (1.0 - a)) : d[ch];
                expected |= uint32_t(std::lround(out * 255.0)) << (8 * ch);
            }
            const uint32_t x = 8 + i % kTex, y = 8 + i / kTex;
            // Modulating the alpha first adds one rounding of its own.
            ASSERT_TRUE(Near(p[y * kSize + x], expected, 2)) << x << "," << y;
        }
    }
    // Mode 0 again leaves no blending behind: the copy is exact.
    ASSERT_EQ(DrawImage(mode0, overTexture), D3D_OK);
    EXPECT_EQ(Pixel(8, 8), over[0]);
    EXPECT_EQ(Pixel(9, 8), over[1]);
}

}  // namespace
