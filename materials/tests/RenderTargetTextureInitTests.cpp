// Render-target texture initializers: texture counts, formats found or not, the device
// textures beyond the count, set-ups relative to the back buffer, depth surfaces and
// clears.
#include "materials/tests/TextureTestSupport.h"

#include "materials/textures/KRRenderTargetTextureInit.h"

#include <vector>

using namespace texturetest;

namespace {

// A test starts with an empty target and a device that lists a 16-bit format before a 32-bit one,
// so the format a set-up ends with shows that its bit counts were weighed. Setup takes width,
// height, colour bits, alpha bits, stencil bits, texture count, clear colour and flags.
class RenderTargetTest : public TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        // The base set-up has to run first, because this writes through the device's caps.
        device->caps->currentFormats = {GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_R5G6B5),
                                        GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_A8R8G8B8)};
    }
    cIPixelFormat* Format(uint32_t code) { return GetPixelFormatRegistry()->GetPixelFormat(code); }

    // Made when the fixture is constructed, before SetUp runs, so the constructor has to manage
    // without a prepared device.
    cKRAutoRef<cIKRRenderTargetTextureInit> target{new cKRRenderTargetTextureInit};
};

TEST_F(RenderTargetTest, CountsOutsideOneToFourAreRefusedAndNeverHaveResources) {
    // 0 and 5 are the nearest counts on either side of the accepted range.
    for (uint32_t count : {0u, 5u}) {
        EXPECT_FALSE(target->Setup(32, 32, 24, 8, 0, count, 0, 0)) << count;
        EXPECT_EQ(target->GetDeviceTextureCount(), 0u) << count;
        EXPECT_FALSE(target->HasDeviceResources()) << count;
        EXPECT_EQ(target->GetDeviceTexture(0), nullptr) << count;
    }
    // An explicit request for resources after the refusals must find no half-accepted set-up to
    // build from, such as the last count of 5.
    target->InitDeviceResources();
    EXPECT_FALSE(target->HasDeviceResources());
}

TEST_F(RenderTargetTest, FourTexturesAreMadeAndNoneAnswersBeyondThem) {
    // 24 colour and 8 alpha bits pass over R5G6B5, although it is listed first, and settle on
    // A8R8G8B8.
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
    // Index 4 is one past the last texture: the getters answer null there instead of reading
    // beyond their array.
    EXPECT_EQ(target->GetDeviceTexture(4), nullptr);
    EXPECT_EQ(target->GetTextureSurface(4), nullptr);
    EXPECT_EQ(target->GetDepthSurface(), nullptr);
    target->ReleaseDeviceResources();
    EXPECT_FALSE(target->HasDeviceResources());
    // Surfaces go with the device resources, so a pointer taken before the release must not be
    // kept.
    EXPECT_EQ(target->GetTextureSurface(0), nullptr);
}

TEST_F(RenderTargetTest, WithoutTheBitsOrHalfOfThemThereAreNoResources) {
    device->caps->currentFormats = {GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_X1R5G5B5)};
    // Setup still returns true when no format fits. Success means the arguments were accepted, and
    // HasDeviceResources tells whether anything was made. Here 64 bits halve to 32, which a 16-bit
    // format cannot meet.
    ASSERT_TRUE(target->Setup(32, 32, 64, 0, 0, 1, 0, 0));
    EXPECT_FALSE(target->HasDeviceResources());
    // Half the colour bits are found: 16.
    ASSERT_TRUE(target->Setup(32, 32, 32, 0, 0, 1, 0, 0));
    EXPECT_TRUE(target->HasDeviceResources());
}

TEST_F(RenderTargetTest, AFormatTheDeviceRefusesLeavesNoResourcesAndIsLogged) {
    // R3G3B2 (which the stand-in headers do not name) is listed but not made as a target.
    device->caps->currentFormats = {GetPixelFormatRegistry()->GetPixelFormat(27)};
    // The capture has to exist before Setup, since that is where the target is made and the
    // refusal logged.
    MessageCapture messages;
    ASSERT_TRUE(target->Setup(32, 32, 8, 0, 0, 1, 0, 0));
    EXPECT_FALSE(target->HasDeviceResources());
    EXPECT_EQ(messages.Count("making a render target failed"), 1u);
}

TEST_F(RenderTargetTest, ADepthSurfaceIsNeededWhenAskedFor) {
    // The fake device offers no depth formats: a target that wants depth has no resources.
    ASSERT_TRUE(target->Setup(32, 32, 16, 0, 0, 1, 0, cIKRRenderTargetTextureInit::kFlagDepth));
    // R5G6B5 would meet the 16 colour bits, so it is the missing depth format alone that denies
    // the resources.
    EXPECT_FALSE(target->HasDeviceResources());
    EXPECT_EQ(target->GetDepthSurface(), nullptr);
}

TEST_F(RenderTargetTest, ARelativeSetUpTakesTheBackBufferTimesTheScales) {
    device->caps->displayMode.width = 64;
    device->caps->displayMode.height = 32;
    device->caps->displayMode.pixelAspectRatio = 1.0f;
    // 64 * 0.5 gives a width of 32 and 32 * 0.25 a height of 8.
    ASSERT_TRUE(target->SetupRelative(0.5f, 0.25f, 16, 0, 0, 1, 0, 0));
    ASSERT_TRUE(target->HasDeviceResources());
    EXPECT_EQ(target->GetDeviceTexture(0)->GetLevelWidth(0), 32u);
    EXPECT_EQ(target->GetDeviceTexture(0)->GetLevelHeight(0), 8u);
}

TEST_F(RenderTargetTest, TheDepthSurfaceTakesTheSmallestOfferedFormatWithTheBits) {
    struct sCase {
        std::vector<uint32_t> offered;
        int32_t stencilBits;
        uint32_t expected;  // 0: none, no resources
    };
    // In the second case D16 is smaller but has too few depth bits, so D24S8 wins with its stencil
    // unused. In the third the wish for 8 stencil bits gives way, and D24X8 is taken rather than
    // nothing.
    const sCase cases[] = {
        {{D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8}, 8, D3DFMT_D24S8},  // depth and stencil
        {{D3DFMT_D16, D3DFMT_D24S8}, 0, D3DFMT_D24S8},                // no stencil wanted
        {{D3DFMT_D16, D3DFMT_D24X8}, 8, D3DFMT_D24X8},                // no stencil offered
        {{D3DFMT_D16}, 0, D3DFMT_D16},                                // half the depth bits
        {{}, 0, 0},
    };
    // One target runs through the cases without a release between them, so a set-up must drop the
    // depth surface of the one before. The last case, with nothing offered, would expose a
    // leftover.
    for (const sCase& c : cases) {
        device->caps->depthFormats.clear();
        for (uint32_t code : c.offered) device->caps->depthFormats.push_back(Format(code));
        ASSERT_TRUE(target->Setup(32, 32, 16, 0, c.stencilBits, 1, 0, cIKRRenderTargetTextureInit::kFlagDepth));
        EXPECT_EQ(target->HasDeviceResources(), c.expected != 0) << c.expected;
        cISurface* depth = target->GetDepthSurface();
        // A missing surface is mapped to 0 so that it compares with the table's mark for none.
        EXPECT_EQ(depth ? depth->GetPixelFormat()->GetFormatCode() : 0u, c.expected);
    }
    // A repeated set-up keeps its depth surface.
    device->caps->depthFormats = {Format(D3DFMT_D24S8)};
    ASSERT_TRUE(target->Setup(32, 32, 16, 0, 0, 1, 0, cIKRRenderTargetTextureInit::kFlagDepth));
    ASSERT_TRUE(target->Setup(16, 16, 16, 0, 0, 1, 0, cIKRRenderTargetTextureInit::kFlagDepth));
    ASSERT_NE(target->GetDepthSurface(), nullptr);
    // The width tells the two surfaces apart: 32 would be the first set-up's, 16 is the second's.
    EXPECT_EQ(target->GetDepthSurface()->GetWidth(), 16u);
}

TEST_F(RenderTargetTest, ClearsReachEveryUsedSurfaceWithTheirFlags) {
    device->caps->depthFormats = {Format(D3DFMT_D24S8)};
    ASSERT_TRUE(target->Setup(32, 32, 16, 0, 8, 2, 0xff102030, cIKRRenderTargetTextureInit::kFlagDepth));
    ASSERT_TRUE(target->HasDeviceResources());
    const sSurfaceRect part{1, 2, 3, 4};
    target->ClearColor(&part, 0xff00ff00);
    target->ClearDepthStencil(nullptr, 0.5f, 3);
    target->Clear(&part, 0x80808080, 0.25f, 7);
    // This has to be fatal, because the loop below indexes four recorded clears.
    ASSERT_EQ(device->targetClears.size(), 4u);  // the one after creation, then the three
    // The slots left at their defaults count in the comparison too, so a clear that reached a
    // further surface would differ.
    cRenderTargetsState used;
    used.targets[0] = target->GetTextureSurface(0);
    used.targets[1] = target->GetTextureSurface(1);
    used.depthStencil = target->GetDepthSurface();
    // A null rectangle, like the clear after creation, is recorded as this open range and not as
    // the surface's own 32 by 32.
    const sSurfaceRect whole{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    struct sExpected {
        sSurfaceRect rect;
        uint32_t flags, colour;
        float depth;
        uint32_t stencil;
    };
    // Values a call does not give are filled in: ClearColor goes out with depth 1 and stencil 0,
    // and ClearDepthStencil with the clear colour of the set-up. Their flags 1 and 6 share no bit.
    const sExpected expected[] = {{whole, 0xFFFF, 0xff102030, 1.0f, 0},
                                  {part, 1, 0xff00ff00, 1.0f, 0},
                                  {whole, 6, 0xff102030, 0.5f, 3},
                                  {part, 0xFFFF, 0x80808080, 0.25f, 7}};
    for (size_t i = 0; i < 4; ++i) {
        const auto& clear = device->targetClears[i];
        EXPECT_TRUE(clear.targets == used) << i;
        EXPECT_EQ(clear.rect.left, expected[i].rect.left) << i;
        EXPECT_EQ(clear.rect.bottom, expected[i].rect.bottom) << i;
        EXPECT_EQ(clear.flags, expected[i].flags) << i;
        EXPECT_EQ(clear.colour, expected[i].colour) << i;
        EXPECT_EQ(clear.depth, expected[i].depth) << i;
        EXPECT_EQ(clear.stencil, expected[i].stencil) << i;
    }
    // Without resources nothing is cleared.
    target->ReleaseDeviceResources();
    target->Clear(nullptr, 0, 1.0f, 0);
    EXPECT_EQ(device->targetClears.size(), 4u);
}

TEST_F(RenderTargetTest, TheTargetsApplyThroughTheDeviceStatesFlush) {
    // As the scene graph draws into a target: the state of the device flushes the texture's
    // surface (and, when asked for, the depth surface) onto the stand-in device.
    device->caps->depthFormats = {Format(D3DFMT_D24S8)};
    cKRAutoRef<cDeviceState> targetState(new cDeviceState(device, device->caps));
    targetState->InitializeFromDevice(standIn.device);
    // The device points at this test's state from here on, and is set back to null below before
    // that state goes out of scope.
    device->deviceState = targetState.Get();
    for (uint32_t flags : {0u, uint32_t(cIKRRenderTargetTextureInit::kFlagDepth)}) {
        ASSERT_TRUE(target->Setup(32, 16, 16, 0, 0, 1, 0, flags)) << flags;
        ASSERT_TRUE(target->HasDeviceResources()) << flags;
        target->SetRenderTargets(targetState, 0);
        EXPECT_NO_THROW(targetState->Flush(kStateAll)) << flags;
        IDirect3DSurface9* bound = nullptr;
        ASSERT_EQ(standIn.device->GetRenderTarget(0, &bound), D3D_OK) << flags;
        void* raw = nullptr;
        ASSERT_TRUE(target->GetTextureSurface(0)->QueryInterface(kD3DSurfaceQuery, &raw));
        EXPECT_EQ(bound, raw) << flags;
        // GetRenderTarget adds a reference to the surface it returns, which has to be given back
        // in each round.
        bound->Release();
    }
    // The defaults are flushed first, so that the target's surface is unbound before the state
    // lets go of its device objects.
    targetState->ResetToDefaults(kStateAll);
    targetState->Flush(kStateAll);
    device->deviceState = nullptr;
    targetState->ReleaseDeviceObjects();
}

TEST_F(RenderTargetTest, ATargetTheDeviceRefusedDoesNotSpoilTheNextFlush) {
    // The caps claim two target slots where the stand-in takes one: the second colour
    // target of a two-texture set is refused. One colour target applies afterwards.
    device->caps->limits[1] = 2;
    cKRAutoRef<cDeviceState> targetState(new cDeviceState(device, device->caps));
    targetState->InitializeFromDevice(standIn.device);
    ASSERT_TRUE(target->Setup(32, 16, 16, 0, 0, 2, 0, 0));
    // Index -1 binds both textures of the set, while 0 below binds the first alone.
    target->SetRenderTargets(targetState, -1);
    EXPECT_ANY_THROW(targetState->Flush(kStateAll));
    target->SetRenderTargets(targetState, 0);
    // If the refused surface were still waiting in the second slot, this flush would throw as
    // well.
    EXPECT_NO_THROW(targetState->Flush(kStateAll));
    IDirect3DSurface9* bound = nullptr;
    ASSERT_EQ(standIn.device->GetRenderTarget(0, &bound), D3D_OK);
    void* raw = nullptr;
    ASSERT_TRUE(target->GetTextureSurface(0)->QueryInterface(kD3DSurfaceQuery, &raw));
    // The Direct3D device itself is asked, so the check does not rest on what the engine's state
    // believes it has bound.
    EXPECT_EQ(bound, raw);
    bound->Release();
    targetState->ResetToDefaults(kStateAll);
    EXPECT_NO_THROW(targetState->Flush(kStateAll));
    targetState->ReleaseDeviceObjects();
}

}  // namespace
