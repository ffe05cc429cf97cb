// The render-state, texture and stage commands of passes, stages and default states: the
// records they add, and the lines they refuse.
#include "materials/tests/MaterialStateFixture.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace materialtest;
using namespace nKRGraphic4;

namespace renderstatecommandtest {

using cParser = cKRSceneGraphMaterialParser;

// Adds nothing to the shared fixture; it gives the tests here a suite name of their own.
class RenderStateCommandTest : public MaterialStateFixture {};

// Every render-state command in one fixed-function pass: one record each, fields as given.
TEST_F(RenderStateCommandTest, RenderStatesHoldTheirFields) {
    // The adjacent literals join into one script of fourteen commands, each ended by its newline.
    // The number of commands matters for the record count checked at the end, so a command added
    // here also needs its kind in the list below and a higher total.
    InPass("cullmode cullCounterClockwise\nfillmode wireframe\nshading flat\n"
           "alphaTest true 200\nalphaTestFunction acceptIfGreater\n"
           "depthTest true -enableDepthWrite false\ndepthTestFunction acceptIfLessOrEqual\n"
           "stencil true -writeMask 15\nstencilFunction acceptIfEqual -refValue 3\n"
           "stencilOperation -onPass writeRef -onDepthTestFail invert\n"
           "fog true false true linear (0.25, 0.5, 1) 2 20 0.5\naddSpecular true\n"
           "texCoordInterpolation 2 wrapCoord0 wrapCoord3\n"
           "ffPerVertexColor -enable false -diff material -emit vertexSpecular\n",
           "-fixedFunction");
    // One record of each kind (ffLighting's is not among them).
    for (uint8_t kind : {4, 5, 6, 8, 13, 18, 19, 20, 21, 22, 23, 24, 27, 29})
        ASSERT_EQ(Records(kind).size(), 1u) << int(kind);
    // Keywords are checked as the numbers they are stored as: cullCounterClockwise as 2, wireframe
    // as 0, flat as smooth 0. Changing a stored number breaks these lines even when the command is
    // still accepted.
    EXPECT_EQ(One<cCullModeState>()->mode, 2);
    EXPECT_EQ(One<cFillModeState>()->mode, 0);
    EXPECT_EQ(One<cShadeModeState>()->smooth, 0);
    EXPECT_EQ(One<cAlphaTestState>()->enabled, 1);
    EXPECT_EQ(One<cAlphaTestState>()->reference, 200);
    EXPECT_EQ(One<cAlphaTestFunction>()->function, 4);
    EXPECT_EQ(One<cDepthTestState>()->testEnabled, 1);
    EXPECT_EQ(One<cDepthTestState>()->writeEnabled, 0);
    EXPECT_EQ(One<cDepthTestFunction>()->function, 3);
    EXPECT_EQ(One<cStencilTestState>()->writeMask, 0x0fu);
    EXPECT_EQ(One<cStencilTestFunction>()->function, 2);
    EXPECT_EQ(One<cStencilTestFunction>()->reference, 3u);
    // The command gives no mask, so this checks the default, which has all 32 bits set.
    EXPECT_EQ(One<cStencilTestFunction>()->mask, 0xffffffffu);
    const cStencilOperationState* operations = One<cStencilOperationState>();
    // The command does not name onFail, so 0 is its default. The switches are matched by name and
    // not by position: -onPass writeRef comes first in the line and gives 2, -onDepthTestFail
    // invert gives 5.
    EXPECT_EQ(operations->onFail, 0);
    EXPECT_EQ(operations->onDepthFail, 5);
    EXPECT_EQ(operations->onPass, 2);
    const cFogState* fog = One<cFogState>();
    // The three leading booleans are positional: true false true become enabled, rangeFog and
    // perPixel. After the mode and the colour come start 2, end 20 and density 0.5. These
    // fractions are exact in a float, so plain equality is enough.
    EXPECT_EQ(fog->enabled, 1);
    EXPECT_EQ(fog->rangeFog, 0);
    EXPECT_EQ(fog->perPixel, 1);
    EXPECT_EQ(fog->mode, 3);
    EXPECT_EQ(fog->green, 0.5f);
    EXPECT_EQ(fog->start, 2.0f);
    EXPECT_EQ(fog->end, 20.0f);
    EXPECT_EQ(fog->density, 0.5f);
    EXPECT_EQ(One<cSpecularAddState>()->enabled, 1);
    EXPECT_EQ(One<cTexCoordInterpolationState>()->coordinateSet, 2);
    // Each wrapCoord keyword sets the bit of its own number: wrapCoord0 gives 1 and wrapCoord3
    // gives 8, together 9.
    EXPECT_EQ(One<cTexCoordInterpolationState>()->wrap, 9);
    const cFFMaterialSourceState* sources = One<cFFMaterialSourceState>();
    // Only -enable, -diff and -emit are written in the command. The expected ambient 0 and
    // specular 2 are therefore defaults, while diffuse 0 comes from material and emissive 2 from
    // vertexSpecular.
    EXPECT_EQ(sources->colorVertex, 0);
    EXPECT_EQ(sources->ambient, 0);
    EXPECT_EQ(sources->diffuse, 0);
    EXPECT_EQ(sources->specular, 2);
    EXPECT_EQ(sources->emissive, 2);
    // Fourteen commands and fourteen records: no command left a second record behind, and none of
    // a kind missing from the list above slipped in.
    EXPECT_EQ(Pass().passStates.GetCount(), 14u);
    Reset();
}

// alphaBlend: the factor after srcFactor is the source's; sub written after a leading
// dstFactor is reverse subtract (2).
TEST_F(RenderStateCommandTest, AlphaBlendSidesAndSub) {
    // The expected numbers are in the order source, destination, operation, whichever side the
    // line writes first. In "dstFactor one sub srcFactor srcAlpha" the source is still srcAlpha
    // (4) and the destination one (1); only the operation changes, from 1 to 2. For add and max a
    // leading dstFactor makes no difference to the operation.
    const struct {
        const char* line;
        uint8_t source, destination, operation;
    } cases[] = {
        {"alphaBlend srcFactor srcAlpha add dstFactor invSrcAlpha", 4, 5, 0},
        {"alphaBlend dstFactor one add srcFactor zero", 0, 1, 0},
        {"alphaBlend srcFactor one sub dstFactor one", 1, 1, 1},
        {"alphaBlend dstFactor one sub srcFactor srcAlpha", 4, 1, 2},
        {"alphaBlend dstFactor one max srcFactor one", 1, 1, 4},
        {"alphaBlend srcFactor destColor min dstFactor zero", 8, 0, 3},
    };
    for (const auto& c : cases) {
        InPass(std::string(c.line) + "\n", "-fixedFunction");
        const cAlphaBlendState* blend = One<cAlphaBlendState>();
        // Stops the test before a null record is read; the checks after it carry on past a
        // mismatch, and the streamed line tells which row failed.
        ASSERT_NE(blend, nullptr) << c.line;
        EXPECT_EQ(blend->enabled, 1) << c.line;
        EXPECT_EQ(blend->source, c.source) << c.line;
        EXPECT_EQ(blend->destination, c.destination) << c.line;
        EXPECT_EQ(blend->operation, c.operation) << c.line;
        Reset();
    }
}

// colorWriteEnable: masks start at 15; the i-th boolean of a channel is for render target i.
TEST_F(RenderStateCommandTest, ColorWriteEnableMasksPerRenderTarget) {
    // Red is bit 1, green 2, blue 4 and alpha 8. With "-alpha false false false false -green
    // false", target 0 loses alpha and green, 15 - 8 - 2 = 5, and the others lose alpha alone, 7.
    // In the last row target 0 loses red (14) and target 1 loses blue (11); a written 0 counts as
    // false. Targets without a boolean of their own keep the bit.
    const struct {
        const char* line;
        uint8_t masks[4];
    } cases[] = {
        {"colorWriteEnable -red false true", {14, 15, 15, 15}},
        {"colorWriteEnable", {15, 15, 15, 15}},
        {"colorWriteEnable -alpha false false false false -green false", {5, 7, 7, 7}},
        {"colorWriteEnable -blue true false -red 0", {14, 11, 15, 15}},
    };
    for (const auto& c : cases) {
        InPass(std::string(c.line) + "\n", "-fixedFunction");
        const cColorWriteEnableState* write = One<cColorWriteEnableState>();
        ASSERT_NE(write, nullptr) << c.line;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(write->masks[i], c.masks[i]) << c.line << " target " << i;
        Reset();
    }
}

// The stage commands: textureBlend arguments with modifiers, coordinate sources and the
// transform type (whose count a programmable pass never reads).
TEST_F(RenderStateCommandTest, StageCommands) {
    // textureBlend takes a colour operation with its arguments, then an alpha operation with its
    // own, then the output register. The quotes keep the two colour arguments together as one word
    // of the command; the single alpha argument needs none.
    InPass("stage\n"
           "textureBlend multiply \"texture diffuse:invert\" select texture:alphaReplicate tempRegister\n"
           "ffTextureCoordsSource fromReflectionVector\n"
           "textureTransformType vector3 homogeneous\n"
           "textureAddressing mirror clamp\n",
           "-fixedFunction");
    const cTextureBlendState* blend = One<cTextureBlendState>();
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->stage, 0u);
    EXPECT_EQ(blend->result, 1);
    // An argument is a source number with its modifier bits or-ed in. Here texture is 2, diffuse
    // with invert is 3 | 16 = 19, and texture with alphaReplicate is 2 | 32 = 34. Multiply uses
    // two arguments, so colorArgument0 stays 0.
    EXPECT_EQ(blend->colorOperation, 3);
    EXPECT_EQ(blend->colorArgument1, 2);
    EXPECT_EQ(blend->colorArgument2, 3 | 16);
    EXPECT_EQ(blend->colorArgument0, 0);
    EXPECT_EQ(blend->alphaOperation, 1);
    EXPECT_EQ(blend->alphaArgument1, 2 | 32);
    EXPECT_EQ(One<cFFTextureCoordsSourceState>()->source, 258u);
    // The count 3 comes from vector3, and homogeneous sets the projected flag beside it instead of
    // changing the count.
    EXPECT_EQ(One<cFFTextureTransformTypeState>()->count, 3);
    EXPECT_EQ(One<cFFTextureTransformTypeState>()->projected, 1);
    const cTextureAddressingState* addressing = One<cTextureAddressingState>();
    EXPECT_EQ(addressing->u, 1);
    EXPECT_EQ(addressing->v, 2);
    // The command names two modes, mirror for u and clamp for v, so w keeps its default of 0.
    EXPECT_EQ(addressing->w, 0);
    Reset();
}

// A default state takes render states and textureAddressing for all sixteen samplers.
TEST_F(RenderStateCommandTest, DefaultStateRecords) {
    // The script leaves the defaultState section open, so the records are read while the parser is
    // still inside it; the end line follows as a separate run.
    RunLines("defaultState 2\n cullmode none\n textureAddressing clamp clamp clamp\n alphaTest false 0\n");
    const cKRShaderDescription& d = parser->GetShaderSet()->GetDescription();
    // One cull mode, sixteen addressing records and one alpha test make 18. Written order is kept:
    // index 0 is the cull mode, indices 1 to 16 are samplers 0 to 15, and index 17 is the alpha
    // test. That is why sampler 15 is looked up at 16.
    ASSERT_EQ(d.shaderStates.GetCount(), 18u);
    EXPECT_EQ(d.shaderStates.GetAt(0)->GetKind(), kCullModeState);
    const auto* last = static_cast<const cTextureAddressingState*>(d.shaderStates.GetAt(16));
    EXPECT_EQ(last->sampler, 15u);
    EXPECT_EQ(last->w, 2);
    EXPECT_EQ(d.shaderStates.GetAt(17)->GetKind(), kAlphaTestState);
    RunLines("end\n");
    EXPECT_EQ(parser->GetMode(), cParser::kModeTopLevel);
}

// A texture in a stage adds the point-sampling records and the texture; the filter commands
// then add their records fitted to the device.
TEST_F(RenderStateCommandTest, TextureAndFilters) {
    PutImage("brick", MakeImage(8, 8, 1, kSGImageARGB32));
    // The caps must be in place before the pass is parsed, because the filter records are fitted
    // to them as the commands run. The bits are or-ed in so that those the fixture already set
    // remain. The raster bit announces support for a mip LOD bias, which the 0.5 below relies on.
    device->caps->currentCaps.TextureFilterCaps |= D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR |
                                                  D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MIPFPOINT;
    device->caps->currentCaps.RasterCaps |= D3DPRASTERCAPS_MIPMAPLODBIAS;
    // The empty first stage only uses up index 0, so the texture lands in stage 1. This shows that
    // the sampler number follows the stage and is not simply zero.
    InPass("stage\nend\nstage\ntexture brick\ntextureFilter bilinear bilinear\ntextureMIPFilterHint linear 0.5\n",
           "-fixedFunction");
    ASSERT_NE(parser->GetShaderSet()->GetPassTexture(0, 1), nullptr);
    EXPECT_EQ(parser->GetShaderSet()->GetPassTexture(0, 0), nullptr);
    const std::vector<const cStateValue*> filters = Records(kTextureFilterState);
    // The texture command adds the first record and textureFilter the second, so index 1 holds the
    // bilinear setting. The mip records below pair up in the same way.
    ASSERT_EQ(filters.size(), 2u);
    const auto* fitted = static_cast<const cTextureFilterState*>(filters[1]);
    EXPECT_EQ(fitted->sampler, 1u);
    EXPECT_EQ(fitted->minification, 1);
    EXPECT_EQ(fitted->magnification, 1);
    const std::vector<const cStateValue*> mips = Records(kTextureMipFilterState);
    ASSERT_EQ(mips.size(), 2u);
    // The texture's own sampling comes from the texture manager, for its sampler.
    EXPECT_EQ(static_cast<const cTextureMipFilterState*>(mips[0])->sampler, 1u);
    EXPECT_EQ(static_cast<const cTextureMipFilterState*>(mips[1])->lodBias, 0.5f);
    // The script has no end line for its second stage, yet the parser is expected back at shader
    // level once InPass is done.
    EXPECT_EQ(parser->GetMode(), cParser::kModeShader);
    Reset();
}

// Generated textures are registered under the texture's name.
TEST_F(RenderStateCommandTest, TextureSwitchesGenerateTextures) {
    // The name column must repeat the name written in the line, since the lookup goes by it. Each
    // row uses a different name, so a texture left by one row cannot satisfy the next.
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"texture rampTex -rampH (8, 4) (0, 0, 0) (255, 255, 255)", "rampTex"},
        {"texture noiseTex -noise (8, 8) 7 (4, 4)", "noiseTex"},
        {"texture mipTex -mipTest (8, 8)", "mipTex"},
        {"texture cubeTex -normalizationCubeMap 4", "cubeTex"},
        {"texture falloffTex -alphaFalloffCubeMap 4 (0, 0, 1) (0, 255) 2", "falloffTex"},
    };
    for (const auto& c : cases) {
        // Checked before the command runs; otherwise a texture registered earlier under this name
        // would make the check after it pass for nothing.
        EXPECT_FALSE(GetSGTextureManager()->HasTexture(c.name));
        InPass(std::string("stage\n") + c.line + "\n", "-fixedFunction");
        EXPECT_TRUE(GetSGTextureManager()->HasTexture(c.name)) << c.line;
        cIKRTextureInit* init = parser->GetShaderSet()->GetPassTexture(0, 0);
        ASSERT_NE(init, nullptr) << c.line;
        // The resources are requested explicitly here, so the row also proves that the generated
        // texture can be built on the device and not only registered.
        init->InitDeviceResources();
        EXPECT_TRUE(init->HasDeviceResources()) << c.line;
        Reset();
    }
}

// The messages of the render-state, texture and stage commands.
TEST_F(RenderStateCommandTest, CommandErrors) {
    // The row that sets a texture twice needs a first texture command that succeeds, so the image
    // has to exist.
    PutImage("brick", MakeImage(8, 8, 1, kSGImageARGB32));
    // Each row breaks one rule. Five booleans are one more than the four render targets, and
    // coordinate set 16 is the first above the range. In the "Bad output register" row the third
    // texture stands where the register belongs. ffPerVertexColor has empty pass switches because
    // it is refused for lacking -fixedFunction.
    const struct {
        const char* lines;
        const char* passSwitches;
        const char* error;
    } cases[] = {
        {"alphaBlend srcFactor one add srcFactor zero\n", "-fixedFunction", "Syntax error"},
        {"colorWriteEnable -red true true true true false\n", "-fixedFunction", "Too many render targets for -red"},
        {"stencilOperation keep\n", "-fixedFunction", "Wrong number of arguments"},
        {"stage\ntextureFilter point point\n", "-fixedFunction", "No texture has been set for the current sampler"},
        {"stage\ntexture brick\ntexture brick\n", "-fixedFunction", "A texture was already set for this sampler"},
        {"stage\ntextureBlend select texture select texture texture\n", "-fixedFunction", "Bad output register"},
        {"stage\ntextureBlend select \"texture diffuse specular texture\" select texture\n", "-fixedFunction",
         "Syntax error"},
        {"stage\ntexture brick -noise (8,8) 1 (2,2) -colorBufferIndex 0\n", "-fixedFunction", "Conflicting switches"},
        {"ffPerVertexColor\n", "", "Not in a fixed function pass section"},
        {"cullmode sideways\n", "-fixedFunction", "Unknown enum 'sideways'"},
        {"texCoordInterpolation 16\n", "-fixedFunction", "Bad texture coordinate set 16 (0 to 15)"},
    };
    for (const auto& c : cases) {
        // The expected text is searched for inside the message and not compared whole, so whatever
        // the parser puts around it does not matter. A failing row prints the message it really
        // got.
        const std::string message = ErrorOf(c.lines, c.passSwitches);
        if (c.error[0] == '\0')
            EXPECT_EQ(message, "") << c.lines;
        else
            EXPECT_NE(message.find(c.error), std::string::npos) << c.lines << " gave: " << message;
    }
    // A stage command outside a stage: the command is not known there.
    EXPECT_NE(ErrorOf("ffTextureCoordsSource 0\n", "-fixedFunction"), "");
}

}  // namespace renderstatecommandtest
