// Render-target texture initializers: texture counts, formats found or not, the device
// textures beyond the count, and set-ups relative to the back buffer.
#include "materials/tests/TextureTestSupport.h"

#include "materials/textures/KRRenderTargetTextureInit.h"

using namespace texturetest;

namespace {

class RenderTargetTest : public TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        device->caps->currentFormats = {GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_R5G6B5),
                                        GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_A8R8G8B8)};
    }
    cKRAutoRef<cIKRRenderTargetTextureInit> target{new cKRRenderTargetTextureInit};
};

TEST_F(RenderTargetTest, CountsOutsideOneToFourAreRefusedAndNeverHaveResources) {
    for (uint32_t count : {0u, 5u}) {
        EXPECT_FALSE(target->Setup(32, 32, 24, 8, 0, count, 0, 0)) << count;
        EXPECT_EQ(target->GetDeviceTextureCount(), 0u) << count;
        EXPECT_FALSE(target->HasDeviceResources()) << count;
        EXPECT_EQ(target->GetDeviceTexture(0), nullptr) << count;
    }
    target->InitDeviceResources();
    EXPECT_FALSE(target->HasDeviceResources());
}

TEST_F(RenderTargetTest, FourTexturesAreMadeAndNoneAnswersBeyondThem) {
    ASSERT_TRUE(target->Setup(32, 16, 24, 8, 0, 4, 0xff00ff00, 0));
    EXPECT_EQ(target->GetKind(), cIKRTextureInit::kKindRenderTarget);
    ASSERT_TRUE(target->HasDeviceResources());
    EXPECT_EQ(target->GetDeviceTextureCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_NE(target->GetDeviceTexture(i), nullptr) << i;
        EXPECT_EQ(target->GetDeviceTexture(i)->GetPixelFormat()->GetFormatCode(), uint32_t(D3DFMT_A8R8G8B8));
        EXPECT_EQ(target->GetDeviceTexture(i)->GetLevelWidth(0), 32u);
        EXPECT_NE(target->GetTextureSurface(i), nullptr) << i;
    }
    EXPECT_EQ(target->GetDeviceTexture(4), nullptr);
    EXPECT_EQ(target->GetTextureSurface(4), nullptr);
    EXPECT_EQ(target->GetDepthSurface(), nullptr);
    target->ReleaseDeviceResources();
    EXPECT_FALSE(target->HasDeviceResources());
    EXPECT_EQ(target->GetTextureSurface(0), nullptr);
}

TEST_F(RenderTargetTest, WithoutTheBitsOrHalfOfThemThereAreNoResources) {
    device->caps->currentFormats = {GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_X1R5G5B5)};
    ASSERT_TRUE(target->Setup(32, 32, 64, 0, 0, 1, 0, 0));
    EXPECT_FALSE(target->HasDeviceResources());
    // Half the colour bits are found: 16.
    ASSERT_TRUE(target->Setup(32, 32, 32, 0, 0, 1, 0, 0));
    EXPECT_TRUE(target->HasDeviceResources());
}

TEST_F(RenderTargetTest, AFormatTheDeviceRefusesLeavesNoResourcesAndIsLogged) {
    // R3G3B2 (which the stand-in headers do not name) is listed but not made as a target.
    device->caps->currentFormats = {GetPixelFormatRegistry()->GetPixelFormat(27)};
    MessageCapture messages;
    ASSERT_TRUE(target->Setup(32, 32, 8, 0, 0, 1, 0, 0));
    EXPECT_FALSE(target->HasDeviceResources());
    EXPECT_EQ(messages.Count("making a render target failed"), 1u);
}

TEST_F(RenderTargetTest, ADepthSurfaceIsNeededWhenAskedFor) {
    // The fake device offers no depth formats: a target that wants depth has no resources.
    ASSERT_TRUE(target->Setup(32, 32, 16, 0, 0, 1, 0, cIKRRenderTargetTextureInit::kFlagDepth));
    EXPECT_FALSE(target->HasDeviceResources());
    EXPECT_EQ(target->GetDepthSurface(), nullptr);
}

TEST_F(RenderTargetTest, ARelativeSetUpTakesTheBackBufferTimesTheScales) {
    device->caps->displayMode.width = 64;
    device->caps->displayMode.height = 32;
    device->caps->displayMode.pixelAspectRatio = 1.0f;
    ASSERT_TRUE(target->SetupRelative(0.5f, 0.25f, 16, 0, 0, 1, 0, 0));
    ASSERT_TRUE(target->HasDeviceResources());
    EXPECT_EQ(target->GetDeviceTexture(0)->GetLevelWidth(0), 32u);
    EXPECT_EQ(target->GetDeviceTexture(0)->GetLevelHeight(0), 8u);
}

}  // namespace
