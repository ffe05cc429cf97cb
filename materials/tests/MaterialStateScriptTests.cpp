// A material script using every render-state, texture, render-target and texture-transform
// command builds a shader that validates against a device of vertex and pixel programs 3.0,
// four render targets and eight texture stages, and whose pass state block sets on the
// Direct3D device the states the script names.
#include "materials/shaders/KRClipSpaceRectRenderer.h"
#include "materials/shaders/KRSceneGraphShader.h"
#include "materials/shaders/ShaderControllerFFTextureMatrix.h"
#include "materials/shaders/ShaderControllerRenderTarget.h"
#include "materials/shaders/ShaderControllerTextureAnimation.h"
#include "materials/tests/MaterialScriptFixture.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"

#include <gtest/gtest.h>

#include <string>

using namespace materialtest;
using namespace nKRGraphic4;

namespace materialstatescripttest {

using cParser = cKRSceneGraphMaterialParser;
using texturetest::MessageCapture;

constexpr char kScript[] =
    "defaultState 0\n"
    " shading flat\n"
    " textureAddressing clamp clamp\n"
    " renderTarget backbuffer -setViewport resetViewport\n"
    "end\n"
    "define EveryState()\n"
    " material\n"
    "  shader -layer 1\n"
    "   pass -fixedFunction\n"
    "    cullmode cullCounterClockwise\n"
    "    fillmode wireframe\n"
    "    colorWriteEnable -red false true -alpha true true false\n"
    "    alphaBlend dstFactor invSrcAlpha add srcFactor srcAlpha\n"
    "    alphaTest true 128\n"
    "    alphaTestFunction acceptIfGreaterOrEqual\n"
    "    depthTest true -enableDepthWrite false\n"
    "    depthTestFunction acceptIfLess\n"
    "    stencil true -writeMask 255\n"
    "    stencilFunction acceptIfEqual -refValue 2 -mask 3\n"
    "    stencilOperation -onPass writeRef\n"
    "    fog true false false linear (1, 0, 0) 1 100 1\n"
    "    addSpecular true\n"
    "    texCoordInterpolation 0 wrapCoord0\n"
    "    ffPerVertexColor -diff vertexDiffuse\n"
    "    renderTarget glow${surfaces} -fixed (32, 32) -numColorSurfaces ${surfaces} -surfaceIndex -1 -allocateDepthBuffer false "
    "-clearColor (0, 0, 0, 1) -undo\n"
    "    stage\n"
    "     texture brick\n"
    "     textureFilter bilinear bilinear\n"
    "     textureMIPFilter point\n"
    "     textureAddressing mirror\n"
    "     textureBlend multiply \"texture diffuse\" select texture\n"
    "     ffTextureCoordsSource 0\n"
    "     textureTransformType vector2\n"
    "     ffTextureMatrix -scale 2 -order yxzw\n"
    "    end\n"
    "    stage\n"
    "     texture ramp -rampV (4, 4) (0, 0, 0) (255, 0, 0)\n"
    "     textureFilterHint point point\n"
    "     textureMIPFilterHint disabled\n"
    "     textureBlend add \"outRegister texture:invert\" select outRegister\n"
    "     textureTileAnimation 4 -targetType fixedFunction -tiles (2, 2)\n"
    "     textureMatrixAnimation -targetType fixedFunction -atrans sine 1 0 (0, 0) (1, 1)\n"
    "    end\n"
    "   end\n"
    "  end\n"
    " end\n"
    "enddef\n";

// Direct3D values the stand-in's headers do not name.
constexpr uint32_t kVertexPrograms30 = 0xFFFE0300;
constexpr uint32_t kPixelPrograms30 = 0xFFFF0300;
constexpr uint32_t kCullCounterClockwise = 3;
constexpr uint32_t kFillWireframe = 2;
constexpr uint32_t kShadeFlat = 1;
constexpr uint32_t kBlendSourceAlpha = 5;
constexpr uint32_t kBlendInverseSourceAlpha = 6;
constexpr uint32_t kCompareLess = 2;
constexpr uint32_t kCompareGreaterEqual = 7;
constexpr uint32_t kStencilReplace = 3;
constexpr uint32_t kWrapCoordinate0 = 1;
constexpr uint32_t kTransformCount2 = 2;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

class MaterialStateScriptTest : public MaterialScriptFixture {
protected:
    void SetUp() override {
        MaterialScriptFixture::SetUp();
        if (HasFatalFailure()) return;
        // Vertex and pixel programs 3.0, four render targets, eight stages and samplers.
        auto& limits = device->caps->limits;
        limits[kLimitSimultaneousRenderTargets] = 4;
        limits[kLimitTextureBlendStages] = 8;
        limits[kLimitSimultaneousTextures] = 8;
        limits[kLimitHWVertexShaderMajor] = limits[kLimitSWVertexShaderMajor] = 3;
        limits[kLimitPixelShaderMajor] = 3;
        D3DCAPS9& caps = device->caps->currentCaps;
        caps.NumSimultaneousRTs = 4;
        caps.MaxTextureBlendStages = 8;
        caps.MaxSimultaneousTextures = 8;
        caps.VertexShaderVersion = kVertexPrograms30;
        caps.PixelShaderVersion = kPixelPrograms30;
        caps.TextureFilterCaps |= D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT;
        // Every state the script sets.
        caps.PrimitiveMiscCaps |= D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                                  D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_TSSARGTEMP;
        caps.SrcBlendCaps = caps.DestBlendCaps = kAllBits;
        caps.AlphaCmpCaps = caps.ZCmpCaps = caps.StencilCaps = kAllBits;
        caps.TextureOpCaps = kAllBits;
        caps.TextureAddressCaps |= D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_WRAP |
                                  D3DPTADDRESSCAPS_INDEPENDENTUV;
        caps.ShadeCaps |= D3DPSHADECAPS_SPECULARGOURAUDRGB;
        caps.RasterCaps |= D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE;
        caps.TextureCaps |= D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_PROJECTED;
        caps.VertexProcessingCaps |= D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_LOCALVIEWER;
        device->caps->currentFormats = {GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_A8R8G8B8)};
        PutImage("brick", MakeImage(8, 8, 1, kSGImageARGB32));
    }
    uint32_t RenderState(D3DRENDERSTATETYPE type) {
        uint32_t value = 0;
        EXPECT_EQ(standIn.device->GetRenderState(type, &value), D3D_OK);
        return value;
    }
    uint32_t StageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type) {
        uint32_t value = 0;
        EXPECT_EQ(standIn.device->GetTextureStageState(stage, type, &value), D3D_OK);
        return value;
    }
    uint32_t SamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type) {
        uint32_t value = 0;
        EXPECT_EQ(standIn.device->GetSamplerState(sampler, type, &value), D3D_OK);
        return value;
    }
};

TEST_F(MaterialStateScriptTest, EveryCommandBuildsAValidShaderWithItsStates) {
    MessageCapture messages;
    Run(kScript);
    parser->SetParameter(nullptr, "surfaces", "4");
    cKRAutoRef<cMaterialDefinition> material = Material("everything", "EveryState");
    cKRAutoRef<cIKRSceneGraphShader> shader;
    ASSERT_EQ(Build(material.Get(), shader), cParser::kStatusOK) << messages.All();
    auto* built = dynamic_cast<cKRSceneGraphShader*>(shader.Get());
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->GetPasses().size(), 1u);
    const cKRSceneGraphShaderPass& pass = built->GetPasses()[0];

    // The controllers: the fixed-function pass's, the default state's viewer target, the
    // pass's texture target, the stage matrix and the two animations.
    int targets = 0, matrices = 0, animations = 0;
    for (const auto& controller : pass.controllers) {
        targets += dynamic_cast<cShaderControllerRenderTarget*>(controller.Get()) != nullptr;
        matrices += dynamic_cast<cShaderControllerFFTextureMatrix*>(controller.Get()) != nullptr;
        animations += dynamic_cast<cShaderControllerTextureTileAnimation*>(controller.Get()) != nullptr;
        animations += dynamic_cast<cShaderControllerTextureMatrixAnimation*>(controller.Get()) != nullptr;
    }
    EXPECT_EQ(targets, 2);
    EXPECT_EQ(matrices, 1);
    EXPECT_EQ(animations, 2);
    EXPECT_EQ(pass.restoreControllers.size(), 1u);  // the target with -undo

    // The pass's state block on the device.
    state->ResetToDefaults(kStateAll);
    state->ApplyStateBlock(pass.stateBlock);
    state->Flush(kStateAll);
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), kCullCounterClockwise);
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), kFillWireframe);
    EXPECT_EQ(RenderState(D3DRS_SHADEMODE), kShadeFlat);
    EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE), 0xEu);
    EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE1), 0xFu);
    EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE2), 0x7u);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), kBlendSourceAlpha);
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), kBlendInverseSourceAlpha);
    EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 128u);
    EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), kCompareGreaterEqual);
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(RenderState(D3DRS_ZFUNC), kCompareLess);
    EXPECT_EQ(RenderState(D3DRS_STENCILENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_STENCILWRITEMASK), 255u);
    EXPECT_EQ(RenderState(D3DRS_STENCILREF), 2u);
    EXPECT_EQ(RenderState(D3DRS_STENCILMASK), 3u);
    EXPECT_EQ(RenderState(D3DRS_STENCILPASS), kStencilReplace);
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_SPECULARENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_WRAP0), kWrapCoordinate0);
    EXPECT_EQ(RenderState(D3DRS_DIFFUSEMATERIALSOURCE), uint32_t(D3DMCS_COLOR1));
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), uint32_t(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(0, D3DTSS_COLORARG1), uint32_t(D3DTA_TEXTURE));
    EXPECT_EQ(StageState(0, D3DTSS_COLORARG2), uint32_t(D3DTA_DIFFUSE));
    EXPECT_EQ(StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), kTransformCount2);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), uint32_t(D3DTOP_ADD));
    EXPECT_EQ(StageState(1, D3DTSS_COLORARG2), uint32_t(D3DTA_TEXTURE | D3DTA_COMPLEMENT));
    EXPECT_EQ(SamplerState(0, D3DSAMP_MINFILTER), uint32_t(D3DTEXF_LINEAR));
    EXPECT_EQ(SamplerState(0, D3DSAMP_MIPFILTER), uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(SamplerState(0, D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_MIRROR));
    EXPECT_EQ(SamplerState(1, D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_CLAMP));  // the default state's
    EXPECT_EQ(SamplerState(1, D3DSAMP_MAGFILTER), uint32_t(D3DTEXF_POINT));
}

// renderClipSpaceRect gives its pass the clip-space rectangle renderer; other passes keep
// the entry's geometry, and arguments are refused.
TEST_F(MaterialStateScriptTest, AClipSpaceRectPassDrawsThroughItsRenderer) {
    MessageCapture messages;
    Run("define ClipRect()\n"
        " material\n"
        "  shader -layer 1\n"
        "   pass -fixedFunction\n"
        "    renderClipSpaceRect\n"
        "   end\n"
        "   pass -fixedFunction\n"
        "   end\n"
        "  end\n"
        " end\n"
        "enddef\n");
    cKRAutoRef<cMaterialDefinition> material = Material("clip", "ClipRect");
    cKRAutoRef<cIKRSceneGraphShader> shader;
    ASSERT_EQ(Build(material.Get(), shader), cParser::kStatusOK) << messages.All();
    auto* built = dynamic_cast<cKRSceneGraphShader*>(shader.Get());
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->GetPasses().size(), 2u);
    EXPECT_NE(dynamic_cast<cKRClipSpaceRectRenderer*>(built->GetPasses()[0].renderer.Get()), nullptr);
    EXPECT_EQ(built->GetPasses()[1].renderer.Get(), nullptr);
}

// The same script on a device of one render target: a texture of four surfaces drawn all
// at once cannot validate (the material falls back), one of a single surface can.
TEST_F(MaterialStateScriptTest, FourSurfacesOnAOneTargetDeviceFail) {
    device->caps->limits[kLimitSimultaneousRenderTargets] = 1;
    Run(kScript);
    const struct {
        const char* surfaces;
        int32_t status;
    } cases[] = {{"4", cParser::kStatusValidationFailed}, {"1", cParser::kStatusOK}};
    for (const auto& c : cases) {
        parser->SetParameter(nullptr, "surfaces", c.surfaces);
        cKRAutoRef<cMaterialDefinition> material = Material("everything", "EveryState");
        cKRAutoRef<cIKRSceneGraphShader> shader;
        MessageCapture messages;
        EXPECT_EQ(Build(material.Get(), shader), c.status) << c.surfaces << messages.All();
    }
}

// A material of another group names its textures in that group; in texture-density mode
// (viewer render type 15) a texture becomes a generated density texture of its size.
TEST_F(MaterialStateScriptTest, TextureNamesFollowTheGroupAndDensityMode) {
    Run("define Textured()\n material\n  shader\n   pass -fixedFunction\n    stage\n     texture brick\n"
        "    end\n   end\n  end\n end\nenddef\n");
    cKRAutoRef<cMaterialDefinition> grouped = Material("grouped", "Textured");
    grouped->SetKey({cMaterialDefinition::kCLSID, 0x12345678u, 1, 0});
    cKRAutoRef<cIKRSceneGraphShader> shader;
    ASSERT_EQ(Build(grouped.Get(), shader), cParser::kStatusOK);
    EXPECT_TRUE(GetSGTextureManager()->HasTexture("#0x12345678!brick"));
    cKRAutoRef<cMaterialDefinition> plain = Material("plain", "Textured");
    ASSERT_EQ(Build(plain.Get(), shader), cParser::kStatusOK);
    EXPECT_FALSE(GetSGTextureManager()->HasTexture("texDensity_8_8"));
    ASSERT_EQ(Build(plain.Get(), shader, 15), cParser::kStatusOK);
    EXPECT_TRUE(GetSGTextureManager()->HasTexture("texDensity_8_8"));
}

}  // namespace materialstatescripttest
