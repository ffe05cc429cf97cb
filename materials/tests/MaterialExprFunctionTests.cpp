// The material language's expression functions read the render shader context of the run
// and the device; its keyword tables hold every name with its value.
#include "materials/tests/MaterialParserFixture.h"

#include "framework/com/KRCOM.h"
#include "framework/files/KRMemoryStream.h"
#include "materials/parser/KRMaterialKeywordTables.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"

#include <string>

using namespace texturetest;
using namespace materialtest;

namespace {

using cParser = cKRSceneGraphMaterialParser;

// Evaluates expressions of the material language and compares the results with known values.
// ValueIn wraps an expression in a macro, lets CreateShader run it for a material with a given
// render context, and reads the answer back from the trace stream. Tests that need no context call
// EvalInt on the parser directly, and the last test looks names up in the keyword tables without
// the parser. Parser and trace are shared by the probes of one test, so a probe takes a new macro
// name and empties the trace.
class MaterialExprTest : public MaterialParserFixture {
protected:
    // The expression's value as the definition of a material sees it with the context.
    std::string ValueIn(const char* expression, const cKRRenderShaderContext& context) {
        // The counter gives Probe1, Probe2 and so on, so that a later probe does not meet an
        // earlier macro, which stays defined in the parser.
        const std::string macro = "Probe" + std::to_string(++probes);
        // Defining the macro evaluates nothing; the expression is computed when CreateShader runs
        // the macro, which is how it sees the context passed there.
        std::string script =
            "define " + macro + "()\n seti probe \"" + expression + "\"\n trace ${probe}\nenddef\n";
        try {
            parser->ParseBuffer(script.data(), static_cast<uint32_t>(script.size()), "test");
        } catch (const cIKRExceptionBase& error) {
            ADD_FAILURE() << error.GetMessage();
        }
        cKRAutoRef<cMaterialDefinition> material = NewDefinition();
        // The cast picks the interface's SetName with one argument; the class also has the one of
        // cSGResource.
        static_cast<cIMaterialDefinition*>(material.Get())->SetName("m");
        material->SetMaterialType(macro.c_str());
        cKRAutoRef<cIKRSceneGraphShader> shader;
        // The status is ignored on purpose: the macro makes no shader block, so the run counts as
        // a parse failure even when the trace holds the answer.
        parser->CreateShader(shader.Receive(), material.Get(), nullptr, context);
        std::string text = TakeTrace();
        // A traced line ends with a line break, so "5\n" becomes "5"; an empty trace stays empty
        // and fails the comparison.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    int32_t probes = 0;
};

// Light fields are running totals: two point lights and one spot light after no ambient
// and no directional one.
cKRRenderShaderContext TwoPointsOneSpot() {
    cKRRenderShaderContext context{};
    // Four bits per light type, each holding the total up to and including that type: ambient 0,
    // directional 0, point 2, spot 3. A count is the difference to the field before, so spot gives
    // 3 - 2 = 1.
    context.words[0] = (0u << 0) | (0u << 4) | (2u << 8) | (3u << 12);
    // Later types must repeat the total 3 to count as none; left at 0 they would fall below the
    // field before. The word ends up as 0x33333200.
    for (uint32_t field = 4; field < 8; ++field) context.words[0] |= 3u << (4 * field);
    context.words[1] = 0x33333333u;
    // The morph count is 3 but no morphing flag is set, so numMorphTargets gives 3 while
    // isEnabled(morphing) gives 0.
    context.words[2] = cKRRenderShaderContext::kFlagSkinning | (5u << cKRRenderShaderContext::kPoseCountShift) |
                       (3u << cKRRenderShaderContext::kMorphCountShift) |
                       (2u << cKRRenderShaderContext::kRenderTypeShift);
    return context;
}

TEST_F(MaterialExprTest, ContextFunctions) {
    const cKRRenderShaderContext context = TwoPointsOneSpot();
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"numLightsOfType(ambient)", "0"}, {"numLightsOfType(point)", "2"},  {"numLightsOfType(spot)", "1"},
        {"numLightsOfType(user4)", "0"},   {"numTransforms", "5"},           {"numPoseTransforms", "5"},
        {"numMorphTargets", "3"},          {"viewerRenderType", "2"},        {"isEnabled(skinning)", "1"},
        {"isEnabled(morphing)", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(ValueIn(c.expression, context), c.value) << c.expression;
}

// Without a device there is no adapter to ask; without a vertex format nothing is there.
TEST_F(MaterialExprTest, NoDeviceAndNoVertexFormat) {
    // The queries below must answer 0 and not throw, so scripts can ask them in this state.
    UseDevice(false);
    cParser* p = parser.Get();
    EXPECT_EQ(p->EvalInt("queryIntegerGraphicsDeviceCap(numSimultaneousRTs)"), 0);
    EXPECT_EQ(p->EvalInt("queryBooleanGraphicsDeviceCap(hasCubeMapSupport)"), 0);
    EXPECT_EQ(p->EvalInt("hasVertexFormat(position, 0)"), 0);
    EXPECT_EQ(p->EvalInt("maxBonesPerVertex"), 0);
    EXPECT_EQ(p->EvalInt("hasDeformations"), 0);
}

TEST_F(MaterialExprTest, ArgumentErrors) {
    const struct {
        const char* expression;
        const char* message;
    } cases[] = {
        {"numLightsOfType(pointy)", "Unknown enum 'pointy'"},
        {"isEnabled(skin)", "Unknown enum 'skin'"},
        {"hasVertexFormat(position 0)", "expected ','"},
        {"numLightsOfType point", "expected '('"},
    };
    for (const auto& c : cases) {
        // Reaching ADD_FAILURE means the expression was accepted. "pointy" and "skin" check that
        // names match as whole words, neither by a known beginning nor by an abbreviation.
        try {
            parser->EvalInt(c.expression);
            ADD_FAILURE() << c.expression;
        } catch (const nKRCommandParser::cError& error) {
            EXPECT_NE(std::string(error.GetMessage()).find(c.message), std::string::npos)
                << c.expression << ": " << error.GetMessage();
        }
    }
}

TEST_F(MaterialExprTest, KeywordTablesSizesAndSynonyms) {
    EXPECT_EQ(kKRMaterialKeywordTableCount, 39);
    auto size = [](eKRMaterialKeywords which) {
        int32_t n = 0;
        // A table ends at an entry with a null name, which is not counted.
        for (const sKRCommandEnumEntry* e = KRMaterialKeywordEntries(which); e->name; ++e) ++n;
        return n;
    };
    EXPECT_EQ(size(eKRMaterialKeywords::kVertexElements), 13);
    EXPECT_EQ(size(eKRMaterialKeywords::kLightTypes), 12);
    EXPECT_EQ(size(eKRMaterialKeywords::kTextureStageOperations), 24);
    EXPECT_EQ(size(eKRMaterialKeywords::kConstantBindingKinds), 39);
    EXPECT_EQ(size(eKRMaterialKeywords::kStencilFunctions), 8);
    const struct {
        eKRMaterialKeywords table;
        const char* name;
        int32_t value;
    } cases[] = {
        {eKRMaterialKeywords::kRenderTargets, "backbuffer", 0},
        {eKRMaterialKeywords::kViewportModes, "fullRenderTargetViewport", 2},
        {eKRMaterialKeywords::kTextureStageOperations, "multiplyScale1", 3},
        {eKRMaterialKeywords::kTextureStageOperations, "addSignedScale1", 7},
        {eKRMaterialKeywords::kConstantBindingKinds, "frameTimeInfo", 18},
        {eKRMaterialKeywords::kConstantBindingKinds, "shapeColorIndex0", 22},
        {eKRMaterialKeywords::kConstantTypes, "bool", 0},
        {eKRMaterialKeywords::kTexCoordSources, "2", 2},
        {eKRMaterialKeywords::kTexCoordSources, "fromReflectionVector", 258},
        {eKRMaterialKeywords::kVertexElements, "texcoorddelta", int32_t(0xcb7206a1u)},
        {eKRMaterialKeywords::kDepthTestFunctions, "acceptIfGreaterOrEqual", 6},
    };
    // Values are signed 32-bit numbers, so 0xcb7206a1 is compared as a negative one; the name "2"
    // is looked up as text like the others.
    for (const auto& c : cases) EXPECT_EQ(KRMaterialKeywordTable(c.table).Lookup(c.name), c.value) << c.name;
    // Lookup of a name the table lacks throws; it does not return a default that a script could
    // take for a real value.
    EXPECT_THROW(KRMaterialKeywordTable(eKRMaterialKeywords::kCullModes).Lookup("cullClockWise"), nKRCommandParser::cError);
}

}  // namespace
