// A material script using every render-state, texture, render-target and texture-transform
// command builds a shader that validates against a device of vertex and pixel programs 3.0,
// four render targets and eight texture stages, and whose pass state block sets on the
// Direct3D device the states the script names.
#include "framework/script/KRCommandSet.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "materials/shaders/KRClipSpaceRectRenderer.h"
#include "materials/shaders/KRSceneGraphShader.h"
#include "materials/shaders/ShaderControllerBindConstants.h"
#include "materials/shaders/ShaderControllerFFTextureMatrix.h"
#include "materials/shaders/ShaderControllerRenderTarget.h"
#include "materials/shaders/ShaderControllerTextureAnimation.h"
#include "materials/tests/MaterialScriptFixture.h"
#include "materials/tests/ScriptedProgramTools.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace materialtest;
using namespace nKRGraphic4;

namespace materialstatescripttest {

using cParser = cKRSceneGraphMaterialParser;
using texturetest::MessageCapture;

// The tests supply ${surfaces}: with 4 the target is named glow4 and has four colour surfaces,
// with 1 it is glow1 with one, so the two variants do not share a name. The default state sets
// flat shading and clamp addressing; the pass names no shading and its second stage no addressing,
// so those values must show through. alphaBlend gives its dstFactor before its srcFactor, the
// reverse of the order used in the longer script's default state.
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
// The low word holds major and minor version, 0x0300 for 3.0; the high word tells a pixel program
// (0xFFFF) from a vertex program (0xFFFE).
constexpr uint32_t kPixelPrograms30 = 0xFFFF0300;
constexpr uint32_t kCullCounterClockwise = 3;
constexpr uint32_t kFillWireframe = 2;
constexpr uint32_t kShadeFlat = 1;
constexpr uint32_t kBlendZero = 1;
constexpr uint32_t kBlendOne = 2;
constexpr uint32_t kBlendSourceAlpha = 5;
constexpr uint32_t kBlendInverseSourceAlpha = 6;
constexpr uint32_t kCompareLess = 2;
constexpr uint32_t kCompareGreaterEqual = 7;
constexpr uint32_t kStencilReplace = 3;
// The wrap values are bits, not indices: coordinate 0 is bit 0 and coordinate 1 is bit 1, hence 1
// and 2.
constexpr uint32_t kWrapCoordinate0 = 1;
constexpr uint32_t kWrapCoordinate1 = 2;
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
        // The same limits are held a second time in the Direct3D caps structure. Both are raised
        // so that code reading either one sees the same device; a test that lowers one of them
        // leaves the other as it is.
        D3DCAPS9& caps = device->caps->currentCaps;
        caps.NumSimultaneousRTs = 4;
        caps.MaxTextureBlendStages = 8;
        caps.MaxSimultaneousTextures = 8;
        caps.VertexShaderVersion = kVertexPrograms30;
        caps.PixelShaderVersion = kPixelPrograms30;
        // Linear minification and magnification are what the bilinear filter needs, and the point
        // mip filter is what textureMIPFilter point needs. The bits are added to those the base
        // fixture set.
        caps.TextureFilterCaps |= D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT;
        // Every state the script sets.
        caps.PrimitiveMiscCaps |= D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                                  D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_TSSARGTEMP;
        // The blend and compare capabilities are opened completely, so a validation failure in
        // these tests does not come from a missing blend factor or compare function.
        caps.SrcBlendCaps = caps.DestBlendCaps = kAllBits;
        caps.AlphaCmpCaps = caps.ZCmpCaps = caps.StencilCaps = kAllBits;
        caps.TextureOpCaps = kAllBits;
        // INDEPENDENTUV allows different modes for u and v, which the sampler block with mirror
        // and clamp in the longer script depends on.
        caps.TextureAddressCaps |= D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_WRAP |
                                  D3DPTADDRESSCAPS_INDEPENDENTUV;
        caps.ShadeCaps |= D3DPSHADECAPS_SPECULARGOURAUDRGB;
        caps.RasterCaps |= D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE;
        caps.TextureCaps |= D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_PROJECTED;
        caps.VertexProcessingCaps |= D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_LOCALVIEWER;
        // This replaces the list of formats instead of adding to it: 32-bit ARGB is the one format
        // the device offers.
        device->caps->currentFormats = {GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_A8R8G8B8)};
        // The size matters as well as the name: the density test expects it in the name of the
        // generated texture.
        PutImage("brick", MakeImage(8, 8, 1, kSGImageARGB32));
    }
    // Reads from the device, so the state manager must have been flushed first. If the read fails,
    // the expectation is recorded and the zero is returned, and the caller's comparison then
    // usually fails too.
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
    // EveryState declares no parameter in its parentheses, so the value comes from the parser and
    // has to be there before the build runs the definition's lines.
    parser->SetParameter(nullptr, "surfaces", "4");
    cKRAutoRef<cMaterialDefinition> material = Material("everything", "EveryState");
    cKRAutoRef<cIKRSceneGraphShader> shader;
    ASSERT_EQ(Build(material.Get(), shader), cParser::kStatusOK) << messages.Text();
    // The pass list, with its controllers and state blocks, is read through the concrete class, so
    // the interface pointer is cast and the cast checked before use.
    auto* built = dynamic_cast<cKRSceneGraphShader*>(shader.Get());
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->GetPasses().size(), 1u);
    const cKRSceneGraphShaderPass& pass = built->GetPasses()[0];

    // The controllers: the fixed-function pass's, the default state's viewer target, the
    // pass's texture target, the stage matrix and the two animations.
    int targets = 0, matrices = 0, animations = 0;
    // Each cast gives 0 or 1, so the sums count controllers by class. A controller of some other
    // class, such as the one that belongs to the fixed-function pass, adds nothing to them.
    for (const auto& controller : pass.controllers) {
        targets += dynamic_cast<cShaderControllerRenderTarget*>(controller.Get()) != nullptr;
        matrices += dynamic_cast<cShaderControllerFFTextureMatrix*>(controller.Get()) != nullptr;
        animations += dynamic_cast<cShaderControllerTextureTileAnimation*>(controller.Get()) != nullptr;
        animations += dynamic_cast<cShaderControllerTextureMatrixAnimation*>(controller.Get()) != nullptr;
    }
    // Render targets add up where render states override: the default state's backbuffer target
    // stays in the pass beside the pass's own glow target.
    EXPECT_EQ(targets, 2);
    EXPECT_EQ(matrices, 1);
    EXPECT_EQ(animations, 2);
    EXPECT_EQ(pass.restoreControllers.size(), 1u);  // the target with -undo

    // The pass's state block on the device.
    state->ResetToDefaults(kStateAll);
    // The order matters. The reset clears what earlier work left in the manager, the block then
    // sets the pass's values, and the flush sends them to the device; without the flush the
    // readers below would still see old values.
    state->ApplyStateBlock(pass.stateBlock);
    state->Flush(kStateAll);
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), kCullCounterClockwise);
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), kFillWireframe);
    // The pass names no shading mode, so this value can come from defaultState 0 alone.
    EXPECT_EQ(RenderState(D3DRS_SHADEMODE), kShadeFlat);
    // The mask bits are red 1, green 2, blue 4 and alpha 8, and the values after a colour's switch
    // go to targets 0, 1, 2 in turn. "-red false true" clears red on target 0, 0xF - 1 = 0xE, and
    // leaves target 1 at 0xF; "-alpha true true false" clears alpha on target 2, 0xF - 8 = 0x7.
    EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE), 0xEu);
    EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE1), 0xFu);
    EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE2), 0x7u);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    // The script names the destination factor first, so these two lines also check that the
    // keywords and not their order decide which factor is which.
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), kBlendSourceAlpha);
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), kBlendInverseSourceAlpha);
    EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 128u);
    EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), kCompareGreaterEqual);
    // The depth test is on but -enableDepthWrite false turns writing off, so the two settings are
    // seen to be independent.
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(RenderState(D3DRS_ZFUNC), kCompareLess);
    EXPECT_EQ(RenderState(D3DRS_STENCILENABLE), 1u);
    // Two different masks: 255 from the stencil line limits what is written, while the 3 from
    // stencilFunction is applied to the values being compared.
    EXPECT_EQ(RenderState(D3DRS_STENCILWRITEMASK), 255u);
    EXPECT_EQ(RenderState(D3DRS_STENCILREF), 2u);
    EXPECT_EQ(RenderState(D3DRS_STENCILMASK), 3u);
    EXPECT_EQ(RenderState(D3DRS_STENCILPASS), kStencilReplace);
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_SPECULARENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_WRAP0), kWrapCoordinate0);
    // vertexDiffuse selects the vertex's first colour as the diffuse source; the longer script's
    // default state uses the material's colour instead.
    EXPECT_EQ(RenderState(D3DRS_DIFFUSEMATERIALSOURCE), uint32_t(D3DMCS_COLOR1));
    // The quoted pair fills the arguments in the order written: "texture diffuse" puts the texture
    // in argument 1 and the diffuse colour in argument 2, and multiply becomes the modulate
    // operation.
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), uint32_t(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(0, D3DTSS_COLORARG1), uint32_t(D3DTA_TEXTURE));
    EXPECT_EQ(StageState(0, D3DTSS_COLORARG2), uint32_t(D3DTA_DIFFUSE));
    EXPECT_EQ(StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), kTransformCount2);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), uint32_t(D3DTOP_ADD));
    // The ":invert" suffix keeps the texture as source and adds the complement bit to it, so the
    // stage uses one minus the texture's value.
    EXPECT_EQ(StageState(1, D3DTSS_COLORARG2), uint32_t(D3DTA_TEXTURE | D3DTA_COMPLEMENT));
    EXPECT_EQ(SamplerState(0, D3DSAMP_MINFILTER), uint32_t(D3DTEXF_LINEAR));
    EXPECT_EQ(SamplerState(0, D3DSAMP_MIPFILTER), uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(SamplerState(0, D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_MIRROR));
    EXPECT_EQ(SamplerState(1, D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_CLAMP));  // the default state's
    // Stage 1 gives a filter hint and no textureFilter line, so the hint alone must be enough to
    // set the sampler.
    EXPECT_EQ(SamplerState(1, D3DSAMP_MAGFILTER), uint32_t(D3DTEXF_POINT));
}

// renderClipSpaceRect gives its pass the clip-space rectangle renderer; other passes keep
// the entry's geometry, and arguments are refused.
TEST_F(MaterialStateScriptTest, AClipSpaceRectPassDrawsThroughItsRenderer) {
    MessageCapture messages;
    // The second pass is the control: it has the same switches but no renderClipSpaceRect, so a
    // renderer carried over from the first pass would show.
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
    ASSERT_EQ(Build(material.Get(), shader), cParser::kStatusOK) << messages.Text();
    auto* built = dynamic_cast<cKRSceneGraphShader*>(shader.Get());
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->GetPasses().size(), 2u);
    EXPECT_NE(dynamic_cast<cKRClipSpaceRectRenderer*>(built->GetPasses()[0].renderer.Get()), nullptr);
    EXPECT_EQ(built->GetPasses()[1].renderer.Get(), nullptr);
}

// The same script on a device of one render target: a texture of four surfaces drawn all
// at once cannot validate (the material falls back), one of a single surface can.
TEST_F(MaterialStateScriptTest, FourSurfacesOnAOneTargetDeviceFail) {
    // Lowers the limits table and leaves the caps structure at the four targets of SetUp, so the
    // refusal below has to come from the table.
    device->caps->limits[kLimitSimultaneousRenderTargets] = 1;
    Run(kScript);
    const struct {
        const char* surfaces;
        int32_t status;
    } cases[] = {{"4", cParser::kStatusValidationFailed}, {"1", cParser::kStatusOK}};
    // Material and shader are made anew in each round, so the second build cannot reuse the first
    // one's result. Four surfaces exceed the one target and fail; with surfaces at 1 the same
    // script fits and builds.
    for (const auto& c : cases) {
        parser->SetParameter(nullptr, "surfaces", c.surfaces);
        cKRAutoRef<cMaterialDefinition> material = Material("everything", "EveryState");
        cKRAutoRef<cIKRSceneGraphShader> shader;
        MessageCapture messages;
        EXPECT_EQ(Build(material.Get(), shader), c.status) << c.surfaces << messages.Text();
    }
}

// A material of another group names its textures in that group; in texture-density mode
// (viewer render type 15) a texture becomes a generated density texture of its size.
TEST_F(MaterialStateScriptTest, TextureNamesFollowTheGroupAndDensityMode) {
    Run("define Textured()\n material\n  shader\n   pass -fixedFunction\n    stage\n     texture brick\n"
        "    end\n   end\n  end\n end\nenddef\n");
    cKRAutoRef<cMaterialDefinition> grouped = Material("grouped", "Textured");
    // The second field of the key is the group. With 0x12345678 there, the script's plain name
    // brick is looked up as #0x12345678!brick, the name tested below.
    grouped->SetKey({cMaterialDefinition::kCLSID, 0x12345678u, 1, 0});
    cKRAutoRef<cIKRSceneGraphShader> shader;
    ASSERT_EQ(Build(grouped.Get(), shader), cParser::kStatusOK);
    EXPECT_TRUE(GetSGTextureManager()->HasTexture("#0x12345678!brick"));
    cKRAutoRef<cMaterialDefinition> plain = Material("plain", "Textured");
    ASSERT_EQ(Build(plain.Get(), shader), cParser::kStatusOK);
    // Checked before the density build, so that finding the texture afterwards shows it was made
    // by that build and not by the two ordinary ones.
    EXPECT_FALSE(GetSGTextureManager()->HasTexture("texDensity_8_8"));
    // Same material and same script with viewer render type 15 as the one difference. The 8_8 in
    // the name is the width and height of the brick image from SetUp.
    ASSERT_EQ(Build(plain.Get(), shader, 15), cParser::kStatusOK);
    EXPECT_TRUE(GetSGTextureManager()->HasTexture("texDensity_8_8"));
}

// ---- one script using every command of the language ------------------------------------

// Every registration of the language appears here: each block's commands (the render states
// twice, in the default state and in a pass; texture and its filters in a stage and in a
// sampler; shaderProgram at top level, in a shader block and in a pass). Pass 0 is
// fixed-function, pass 1 runs a preprocess, a linked vertex and a linked pixel program, pass 2
// draws the clip-space rectangle (its unlit context would refuse pass 0's light).
constexpr char kEveryCommandScript[] =
    "flushMaterials\n"
    "bindMaterials\n"
    "enableSoftwareVertexPrograms\n"
    "enableShaderProgramDebugging -vertex\n"
    "defaultMaterial Everything\n"
    "shaderProgram -target fragments\n"
    " shaderSource \"tint=ps_2_0|mov oC0, c0\"\n"
    "end\n"
    "defaultState 0\n"
    " validateRenderShaderContext -viewerRenderType 0\n"
    " cullmode cullClockwise\n"
    " fillmode solid\n"
    " shading flat\n"
    " colorWriteEnable -red true\n"
    " alphaBlend srcFactor one add dstFactor zero\n"
    " alphaTest false 0\n"
    " alphaTestFunction accept\n"
    " depthTest true -enableDepthWrite true\n"
    " depthTestFunction acceptIfLessOrEqual\n"
    " stencil false\n"
    " stencilFunction accept\n"
    " stencilOperation -onPass noWrite\n"
    " fog false false false none (0, 0, 0) 0 1 1\n"
    " addSpecular false\n"
    " texCoordInterpolation 1 wrapCoord1\n"
    " ffPerVertexColor -diff material\n"
    " textureAddressing clamp clamp\n"
    " renderTarget backbuffer -setViewport resetViewport\n"
    "end\n"
    "define Everything()\n"
    " material\n"
    "  attributes\n"
    "   attribute tint float4 (1, 0.5, 0.25, 1)\n"
    "   attribute scale float1 2\n"
    "  end\n"
    "  preCreate -viewerRenderType 0 -lights directional 1 -deformations\n"
    "  shader -layer 2\n"
    "   validateRenderShaderContext -vertexFormat normal 0 unsupported -flag morph unsupported\n"
    "   vertexFormatPred position 0 true\n"
    "   flagPred skin false\n"
    "   numLightsPred directional 0\n"
    "   numPoseTransformsPred 0\n"
    "   numMorphTargetsPred 0\n"
    "   viewerRenderTypePred 0\n"
    "   supportedRenderShaderContexts -allLights\n"
    "   shaderProgram -target fragments\n"
    "    shaderSource \"clip=vs_1_1|dcl_position0 v0|m4x4 oPos, v0, c0\"\n"
    "   end\n"
    "   pass -fixedFunction\n"
    "    sendNotifyString everything\n"
    "    cullmode cullCounterClockwise\n"
    "    fillmode wireframe\n"
    "    shading interpolate\n"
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
    "    renderTarget glow${glow} -fixed (32, 32) -numColorSurfaces ${glow} -surfaceIndex -1 "
    "-allocateDepthBuffer false -clearColor (0, 0, 0, 1) -undo\n"
    "    colorScalar @tint @scale -applyShapeColor 0\n"
    "    ffDepthOffset 2\n"
    "    nonStandardLight drawState 0\n"
    "    ffIdentityModelTransform\n"
    "    ffScaleModelTransform @scale\n"
    "    ffLighting -enable true -localViewer false\n"
    "    ffMatCoef -diff @tint -specPow 8\n"
    "    forceDepthTestFailCondition renderableIsNotTargetBounded -else acceptIfLess\n"
    "    applyStencilStateForOverlappingReflections\n"
    "    stage\n"
    "     texture brick\n"
    "     textureFilterHint point point\n"
    "     textureFilter bilinear bilinear\n"
    "     textureMIPFilterHint disabled\n"
    "     textureMIPFilter point\n"
    "     textureAddressing mirror\n"
    "     ffTextureCoordsSource 0\n"
    "     textureTransformType vector2\n"
    "     textureBlend multiply \"texture diffuse\" select texture\n"
    "     ffTextureMatrix -scale 2 -order yxzw\n"
    "     textureTileAnimation 4 -targetType fixedFunction -tiles (2, 2)\n"
    "     textureMatrixAnimation -targetType fixedFunction -atrans sine 1 0 (0, 0) (1, 1)\n"
    "    end\n"
    "   end\n"
    "   pass\n"
    "    shaderProgram -preprocess\n"
    "     shaderSource\n"
    "vs_1_1\n"
    "dcl_position0 v0\n"
    "m4x4 oPos, v0, c0\n"
    "     endShaderSource\n"
    "     bindConstants 0 -bindingID geomToClip -constantCount 4\n"
    "    end\n"
    "    outVertexFormat position vector4f\n"
    "    shaderProgram -method link\n"
    "     shaderFragment clip\n"
    "     bindConstants 4 -data @tint\n"
    "    end\n"
    "    shaderProgram -target pixelProgram -method link\n"
    "     shaderFragment tint\n"
    "    end\n"
    "    sampler gDiffuse\n"
    "     texture brick\n"
    "     textureFilterHint bilinear bilinear\n"
    "     textureFilter point point\n"
    "     textureMIPFilterHint point\n"
    "     textureMIPFilter disabled\n"
    "     textureAddressing mirror clamp\n"
    "    end\n"
    "   end\n"
    "   pass -fixedFunction\n"
    "    renderClipSpaceRect\n"
    "   end\n"
    "  end\n"
    " end\n"
    "enddef\n"
    "materialDefinition everyDefined\n"
    " setDefinition Everything\n"
    " addParam glow 4\n"
    "end\n";

// The first light field the test raises. A type's own count is its field less the one before it,
// so fields 6 to 11 all at 1, over a field 5 at 0, mean one light of type 6 and none of types 7 to
// 11.
constexpr uint32_t kEveryCommandDrawStateLight = 6;
constexpr uint32_t kEveryCommandLastLightType = 11;

// The modes in which the commands under a path act (elsewhere they are silent): running a
// shader command only in the attribute run would cover nothing.
struct sEveryCommandActingMode {
    // Compared with the start of a command's path. The closing slash in "material/shader/" leaves
    // out the shader block's own command and takes in what lies beneath it, while
    // "material/preCreate" has no slash because the command itself is meant.
    const char* prefix;
    int32_t mode;
};
// A path that matches no prefix, such as material/attributes/attribute, counts as covered once it
// has run in any mode.
constexpr sEveryCommandActingMode kEveryCommandActingModes[] = {
    {"material/shader/", cParser::kModeShader},
    {"material/preCreate", cParser::kModeAttributes},
    {"defaultState/", cParser::kModeDefaultState},
};

// Registrations that no script can make act: the program block's binding and linking
// commands where the block can only gather fragments (at top level, and in a shader block
// outside its passes, where there is no pass to bind to or link for).
constexpr const char* kEveryCommandNeverActing[] = {
    "shaderProgram/bindConstants",
    "shaderProgram/shaderFragment",
    "material/shader/shaderProgram/bindConstants",
    "material/shader/shaderProgram/shaderFragment",
};

// Stands in for one registration of a command: runs it and notes, under its path of blocks,
// the parser modes it ran through in.
class EveryCommandProbe final : public cKRUnknownOf<cIKRCommandSet> {
public:
    using tRuns = std::map<std::string, std::set<int32_t>>;
    // mSet is the wrapped command seen as a block, or null for a plain command, and mInner keeps
    // that object alive. The block methods below test mSet first, so a probe around a plain
    // command acts as a block with nothing in it. The parser and the record of runs are borrowed
    // and must outlive the probe.
    EveryCommandProbe(cIKRCommand* inner, std::string path, cParser* parser, tRuns* runs)
        : mInner(inner), mSet(dynamic_cast<cIKRCommandSet*>(inner)), mPath(std::move(path)), mParser(parser),
          mRuns(runs) {}
    // Passed on to the wrapped command, so a caller that asks for one of its interfaces gets the
    // command itself and not the probe.
    bool QueryInterface(uint32_t iid, void** out) override { return mInner->QueryInterface(iid, out); }
    // The command keeps the parser it was registered with (a block would register its
    // commands again).
    int32_t SetParser(cIKRCommandParser*, const sKRCommandContext*) override { return 0; }
    // The mode is read before the call because the command may change it; reading it afterwards
    // would note the mode it led to. The note is made after the call returns, so a command that
    // raises an error is not counted as having run.
    int32_t Execute(cKRCommandArgs& args) override {
        const int32_t mode = mParser->GetMode();
        const int32_t result = mInner->Execute(args);
        (*mRuns)[mPath].insert(mode);
        return result;
    }
    const char* GetName() override { return mInner->GetName(); }
    const char* GetHelp(int32_t detail) override { return mInner->GetHelp(detail); }
    bool WantsSwitchCheck() override { return mInner->WantsSwitchCheck(); }
    // Together with the switch check above, this lets the parser treat the probe exactly like the
    // command it wraps. A different depth change here would make the parser lose track of which
    // block is open.
    int32_t GetBlockDepthChange() override { return mInner->GetBlockDepthChange(); }
    void EndBlock() override {
        if (mSet) mSet->EndBlock();
    }
    // Additions go to the wrapped block, the same place the probing walk puts its probes.
    int32_t AddCommand(cIKRCommand* command) override { return mSet ? mSet->AddCommand(command) : 0; }
    // The search runs in the wrapped block, whose entries have been replaced by probes as well.
    // That is how commands in nested blocks are recorded and not just the outermost ones.
    cIKRCommand* FindCommand(const char* name, uint32_t length) override {
        return mSet ? mSet->FindCommand(name, length) : nullptr;
    }

private:
    // Private because the object is reference counted: it is made with new and goes away through
    // its last release, not by a delete or at the end of a scope.
    ~EveryCommandProbe() override = default;
    cKRAutoRef<cIKRCommand> mInner;
    cIKRCommandSet* mSet;
    std::string mPath;
    cParser* mParser;
    tRuns* mRuns;
};

// Extends the state fixture with vertex and pixel programs and with a check that the script leaves
// no command out. A test first puts probes in place, then runs the script and builds a material
// from it, and last compares the recorded runs with the registered paths. The programs come from a
// manager that works on the scripted tools held here.
class EveryCommandTest : public MaterialStateScriptTest {
protected:
    void SetUp() override {
        MaterialStateScriptTest::SetUp();
        if (HasFatalFailure()) return;
        // What the programs need beyond the state test's device: vertex programs 3.0 run in
        // software (the stand-in device beneath processes vertices in software only; a
        // preprocess program always runs there) and the streams of both processing modes.
        auto& limits = device->caps->limits;
        // emplace leaves a limit alone if the table already has it, so the values from the state
        // fixture survive; the assignments that follow do overwrite.
        for (const auto& [limit, value] : nKRGraphic4::testing::kBothProcessingLimits) limits.emplace(limit, value);
        limits[kLimitHWVertexShaderMajor] = 0;
        limits[kLimitSWVertexShaderMajor] = 3;
        limits[kLimitSWVertexShaderMinor] = 0;
        for (int32_t limit : {kLimitHWStreamStride, kLimitSWStreamStride}) limits[limit] = 255;
        for (int32_t limit : {kLimitHWMaxVertexIndex, kLimitSWMaxVertexIndex}) limits[limit] = 0xffff;
        device->caps->flags[kFlagSWVertexShaders] = true;
        // The parser is given a plain pointer to this manager and the fixture owns it, so TearDown
        // has to take it away from the parser before the manager is destroyed.
        scripted = std::make_unique<cShaderProgramsManager>(&tools);
        parser->SetProgramsManager(scripted.get());
        // The sampler that the script's pass 1 refers to by name.
        tools.constants = {"sampler:gDiffuse"};
    }
    void TearDown() override {
        // The parser lets go of the manager first, and the manager itself is destroyed last, after
        // the base fixture's teardown has run.
        parser->SetProgramsManager(nullptr);
        // The script's enableSoftwareVertexPrograms and enableShaderProgramDebugging lines turn
        // device-mode flags on. They are cleared here so that the following tests do not start
        // with them.
        ChangeDeviceModeFlags(cParser::kModeFlagSoftwareVertexPrograms | cParser::kModeFlagVertexProgramDebugging,
                              false);
        MaterialStateScriptTest::TearDown();
        scripted.reset();
    }
    // Puts a probe in place of every registration of the material language (the parser's
    // top-level commands that a plain command parser does not have, and everything under
    // them); answers their paths.
    std::vector<std::string> ProbeEveryCommand() {
        // A plain command parser serves as the baseline: a top-level command it also has is
        // general and is skipped, and what remains belongs to the material language. A new
        // material command is therefore picked up without any list to maintain.
        cKRAutoRef<cKRCommandParser> plain(new cKRCommandParser);
        EXPECT_TRUE(plain->Init(true));
        // Gathered completely before the first probe goes in, since AddCommand changes the list of
        // commands that the loop reads by index.
        std::vector<cIKRCommand*> top;
        for (int32_t i = 0; i < parser->GetCommandCount(); ++i)
            if (!plain->CommandExists(parser->GetCommand(i)->GetName())) top.push_back(parser->GetCommand(i));
        std::vector<std::string> paths;
        for (cIKRCommand* command : top) {
            const std::string path = command->GetName();
            // Must come before the command is wrapped: the walk casts to the concrete command set,
            // which a probe is not, and would find nothing beneath it.
            ProbeBelow(command, path, paths);
            cKRAutoRef<cIKRCommand> probe(new EveryCommandProbe(command, path, parser.Get(), &runs));
            parser->AddCommand(probe.Get());
        }
        return paths;
    }
    void ProbeBelow(cIKRCommand* command, const std::string& path, std::vector<std::string>& paths) {
        // The path is noted before the cast, so plain commands are listed as well as blocks; a
        // plain command then ends the recursion.
        paths.push_back(path);
        auto* set = dynamic_cast<cKRCommandSet*>(command);
        if (set == nullptr) return;
        for (cIKRCommand* sub : set->GetCommands()) {
            const std::string subPath = path + "/" + sub->GetName();
            // Depth first, with the untouched command: its own contents get their probes before it
            // is replaced in its parent. For the stage block this yields paths such as
            // material/shader/pass/stage/texture.
            ProbeBelow(sub, subPath, paths);
            cKRAutoRef<cIKRCommand> probe(new EveryCommandProbe(sub, subPath, parser.Get(), &runs));
            set->AddCommand(probe.Get());
        }
    }
    // The registrations that never ran, or never in the mode where they act.
    std::string Uncovered(const std::vector<std::string>& paths) const {
        // Stays empty when all is covered, so the test can compare it with "" and a failure prints
        // the paths that are lacking.
        std::string out;
        for (const std::string& path : paths) {
            if (std::find(std::begin(kEveryCommandNeverActing), std::end(kEveryCommandNeverActing), path) !=
                std::end(kEveryCommandNeverActing))
                continue;
            const auto ran = runs.find(path);
            // No entry at all means the command did not finish a single run; its bare path is
            // reported, with no need to look at modes.
            if (ran == runs.end()) {
                out += " " + path;
                continue;
            }
            // rfind with position 0 tests for a prefix. If material/shader/pass/cullmode had run
            // in the attribute mode alone, it would match "material/shader/", lack kModeShader and
            // be reported with "(silent)" after its path.
            for (const auto& acting : kEveryCommandActingModes)
                if (path.rfind(acting.prefix, 0) == 0 && ran->second.count(acting.mode) == 0)
                    out += " " + path + "(silent)";
        }
        return out;
    }
    cKRSceneGraphShaderPass::tControllers ControllersOf(const cKRSceneGraphShaderPass& pass, uint32_t iid) {
        cKRSceneGraphShaderPass::tControllers found;
        for (const auto& controller : pass.controllers) {
            void* raw = nullptr;
            // A successful query adds a reference, which is given back at once; the entry in the
            // result holds its own. Without that release each match would leak its controller.
            if (controller->QueryInterface(iid, &raw) && raw) {
                found.push_back(controller);
                controller->Release();
            }
        }
        return found;
    }

    // Declared before the manager that points to it: members are destroyed in reverse order, so
    // the tools outlive the manager even if TearDown did not reset it.
    ProgramTestTools tools;
    std::unique_ptr<cShaderProgramsManager> scripted;
    EveryCommandProbe::tRuns runs;
};

TEST_F(EveryCommandTest, AScriptUsingEveryCommandBuildsAValidShaderWithItsStates) {
    // The probes must be in place before the script runs, or its top-level lines would go
    // unrecorded.
    const std::vector<std::string> paths = ProbeEveryCommand();
    // The walk reaches the innermost blocks.
    for (const char* known : {"material/shader/pass/stage/ffTextureMatrix", "material/shader/pass/sampler/texture",
                              "defaultState/textureAddressing", "shaderProgram/shaderSource", "materialDefinition/addParam",
                              "material/shader/pass/shaderProgram/bindConstants", "material/attributes/attribute"})
        EXPECT_NE(std::find(paths.begin(), paths.end(), known), paths.end()) << known;
    // Guards the list of exceptions: a path that is renamed or removed fails here instead of
    // staying in the list unnoticed.
    for (const char* exempt : kEveryCommandNeverActing)
        EXPECT_NE(std::find(paths.begin(), paths.end(), exempt), paths.end()) << exempt << " is no longer registered";

    MessageCapture messages;
    Run(kEveryCommandScript);
    // The script's closing materialDefinition block acts on the manager directly, so its result is
    // looked up there and not in the built shader.
    EXPECT_TRUE(GetKRSceneGraphMaterialManager()->DefinitionExists("everyDefined"));
    cKRAutoRef<cMaterialDefinition> material = Material("everything", "Everything");
    // Here ${glow} gets its value from a property of the material, where the shorter script's
    // ${surfaces} came from the parser.
    material->SetProperty("glow", "4");
    // Comes after the property is set, so the attribute run sees the value. It is also the run
    // that lets preCreate count as covered, since that command is required to have run in
    // kModeAttributes.
    parser->ParseMaterialAttributes(material.Get());
    parser->ReleaseAttributeResults();
    // The context has one draw-state light for nonStandardLight (light fields count up to
    // each type).
    cKRRenderShaderContext context = Context();
    for (uint32_t type = kEveryCommandDrawStateLight; type <= kEveryCommandLastLightType; ++type)
        context.SetLightField(type, 1);
    cKRAutoRef<cIKRSceneGraphShader> shader;
    // Calls the parser directly because the context has been altered to hold a light, which
    // nonStandardLight in pass 0 needs.
    ASSERT_EQ(parser->CreateShader(shader.Receive(), material.Get(), buffers, context), cParser::kStatusOK)
        << messages.Text();
    // A command added to the language without a line here fails this.
    EXPECT_EQ(Uncovered(paths), "") << messages.Text();

    auto* built = dynamic_cast<cKRSceneGraphShader*>(shader.Get());
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->GetRenderInfo().layer, 2);
    ASSERT_EQ(built->GetPasses().size(), 3u);
    const cKRSceneGraphShaderPass& fixed = built->GetPasses()[0];
    const cKRSceneGraphShaderPass& programmable = built->GetPasses()[1];
    // Pass 0 is the counterpart to the two checks after it: it has neither a renderer nor a vertex
    // program, so neither has spilled over from the later passes.
    EXPECT_EQ(fixed.renderer.Get(), nullptr);
    EXPECT_NE(dynamic_cast<cKRClipSpaceRectRenderer*>(built->GetPasses()[2].renderer.Get()), nullptr);
    EXPECT_EQ(fixed.vertexProgram.Get(), nullptr);
    EXPECT_NE(programmable.preprocessProgram.Get(), nullptr);
    // Comes from the pass's outVertexFormat line, which describes the vertices that the preprocess
    // program writes.
    EXPECT_NE(programmable.outputDeclaration.Get(), nullptr);
    EXPECT_NE(programmable.vertexProgram.Get(), nullptr);
    EXPECT_NE(programmable.pixelProgram.Get(), nullptr);
    // The bindConstants inside the preprocess block lands in this separate list. That is why the
    // search through the pass's ordinary controllers below finds one binder and not two.
    EXPECT_EQ(programmable.preprocessControllers.size(), 1u);
    // "@tint" bound the vertex program's register 4 to the attribute (kind 21, 4 floats).
    const auto binders = ControllersOf(programmable, cIShaderControllerBindConstants::kIID);
    ASSERT_EQ(binders.size(), 1u);
    // The cast relies on ControllersOf having kept just those controllers that answer to the
    // binder's interface.
    const auto& bindings = static_cast<cShaderControllerBindConstants*>(binders[0].Get())->Bindings();
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].kind, kBindMaterialAttribute);
    EXPECT_EQ(bindings[0].dimension, 4u);
    EXPECT_EQ(bindings[0].baseRegister, 4u);
    // The sign alone is checked: an offset of zero or more means the attribute was found, and the
    // layout of the attributes may change without breaking the test.
    EXPECT_GE(bindings[0].attributeOffset, 0);
    // The pixel program's sampler "gDiffuse" (register 3) and the stage both hold the texture.
    EXPECT_TRUE(!fixed.textures[0].IsEmpty());
    EXPECT_TRUE(!programmable.textures[3].IsEmpty());

    // Pass 0 sets its own states; pass 1 sets none, so it draws with the default state's.
    state->ResetToDefaults(kStateAll);
    // As in the shorter test: reset, apply, then flush before reading from the device.
    state->ApplyStateBlock(fixed.stateBlock);
    state->Flush(kStateAll);
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), kCullCounterClockwise);
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), kFillWireframe);
    // The default state asks for flat shading and the pass for interpolate, so Gouraud here shows
    // that the pass's own line wins.
    EXPECT_EQ(RenderState(D3DRS_SHADEMODE), uint32_t(D3DSHADE_GOURAUD));
    EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE1), 0xFu);
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), kBlendSourceAlpha);
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 128u);
    EXPECT_EQ(RenderState(D3DRS_ZFUNC), kCompareLess);
    EXPECT_EQ(RenderState(D3DRS_STENCILREF), 2u);
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_WRAP0), kWrapCoordinate0);
    EXPECT_EQ(RenderState(D3DRS_DIFFUSEMATERIALSOURCE), uint32_t(D3DMCS_COLOR1));
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), uint32_t(D3DTOP_MODULATE));
    EXPECT_EQ(SamplerState(0, D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_MIRROR));

    // A second reset, so that pass 0's wireframe, fog and blending cannot linger and be mistaken
    // for values from pass 1's block.
    state->ResetToDefaults(kStateAll);
    state->ApplyStateBlock(programmable.stateBlock);
    state->Flush(kStateAll);
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), uint32_t(D3DCULL_CW));
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), uint32_t(D3DFILL_SOLID));
    EXPECT_EQ(RenderState(D3DRS_SHADEMODE), kShadeFlat);
    // The default state's factors one and zero, which amount to no blending: the source replaces
    // what is there.
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), kBlendOne);
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), kBlendZero);
    EXPECT_EQ(RenderState(D3DRS_ZFUNC), uint32_t(D3DCMP_LESSEQUAL));
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 0u);
    // The default state's line is for coordinate set 1, so the bit appears in WRAP1, where pass
    // 0's line filled WRAP0.
    EXPECT_EQ(RenderState(D3DRS_WRAP1), kWrapCoordinate1);
    EXPECT_EQ(RenderState(D3DRS_DIFFUSEMATERIALSOURCE), uint32_t(D3DMCS_MATERIAL));
    // Register 3 is where the sampler gDiffuse lies, so its block's states go to sampler 3. The
    // two words after textureAddressing are u and v: mirror, then clamp.
    EXPECT_EQ(SamplerState(3, D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_MIRROR));
    EXPECT_EQ(SamplerState(3, D3DSAMP_ADDRESSV), uint32_t(D3DTADDRESS_CLAMP));
    // The sampler block has a bilinear hint followed by textureFilter point; the explicit filter
    // must be the one that reaches the device.
    EXPECT_EQ(SamplerState(3, D3DSAMP_MINFILTER), uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(SamplerState(2, D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_CLAMP));  // the default state's
}

}  // namespace materialstatescripttest
