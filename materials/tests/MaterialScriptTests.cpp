// The material language's structure: definitions, default states, material blocks with
// their attributes, preCreate and shader blocks, passes, stages and samplers, and the
// predicates, run on the stand-in device.
#include "framework/script/KRCommandError.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "materials/shaders/KRSceneGraphShader.h"
#include "materials/shaders/ShaderControllerContextPredicate.h"
#include "materials/tests/MaterialScriptFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace materialtest;

namespace {

using cParser = cKRSceneGraphMaterialParser;

// Two shader blocks (the first needs viewer render type 3), a definition none of whose
// blocks validates for type 0, and the validation-failure error material.
constexpr char kScript[] =
    "define Fallback()\n"
    " material\n"
    "  shader\n"
    "   validateRenderShaderContext -viewerRenderType 3\n"
    "   pass -fixedFunction\n"
    "   end\n"
    "  end\n"
    "  shader -layer 2\n"
    "   pass -fixedFunction -renderAlways\n"
    "   end\n"
    "   pass -fixedFunction\n"
    "   end\n"
    "  end\n"
    " end\n"
    "enddef\n"
    "define Never()\n"
    " material\n"
    "  shader\n"
    "   viewerRenderTypePred 5\n"
    "   pass -fixedFunction\n"
    "   end\n"
    "  end\n"
    " end\n"
    "enddef\n"
    "define NoShader()\n"
    " material\n"
    " end\n"
    "enddef\n"
    "define VisualizeValidationFailure()\n"
    " material\n"
    "  shader -layer 1\n"
    "   pass -fixedFunction\n"
    "   end\n"
    "  end\n"
    " end\n"
    "enddef\n";

// Starts each test with the definitions of kScript already loaded. Their blocks differ in layer
// and pass count, which is how the tests tell which block a shader was built from.
class MaterialScriptTest : public MaterialScriptFixture {
protected:
    void SetUp() override {
        MaterialScriptFixture::SetUp();
        if (HasFatalFailure()) return;
        // The script needs the parser from the base set-up. The run just records the definitions;
        // their bodies are run when a material is built.
        Run(kScript);
    }
    // The message of the error the text raises in the mode ("" when it runs through).
    std::string ErrorOf(int32_t mode, const char* text) {
        // The mode decides which commands are accepted, so it is set before the text runs. That
        // lets a case start inside an attribute run or a shader build with no definition around
        // it.
        parser->SetMode(mode);
        std::string message;
        try {
            Run(text);
        } catch (const nKRCommandParser::cError& error) {
            message = error.GetMessage();
        }
        // Many of the texts raise their error with blocks still open. Recovering, releasing the
        // attribute results, dropping the shader set and going back to top level keep one case
        // from affecting the next.
        parser->RecoverAfterError();
        parser->ReleaseAttributeResults();
        parser->SetShaderSet(nullptr);
        parser->SetMode(cParser::kModeTopLevel);
        return message;
    }
};

// A definition whose first block fails falls back to its second (status 0); when every
// block fails the status is 1 and the validation-failure material gives the shader; a
// definition without a shader block is a parse failure unless the default material has one.
TEST_F(MaterialScriptTest, ShaderBlocksAreTriedInOrder) {
    cKRAutoRef<cIKRSceneGraphShader> shader;
    cKRAutoRef<cMaterialDefinition> fallback = Material("brick", "Fallback");
    ASSERT_EQ(Build(fallback.Get(), shader), cParser::kStatusOK);
    ASSERT_TRUE(shader);
    // Two passes and layer 2 identify the second block. The first asks for viewer render type 3,
    // while Build uses type 0 unless told otherwise.
    EXPECT_EQ(shader->GetRenderInfo().passCount, 2u);
    EXPECT_EQ(shader->GetRenderInfo().layer, 2);
    // One of the two passes has -renderAlways, which is enough to set this for the whole shader.
    EXPECT_TRUE(shader->GetRenderInfo().anyRenderEachFrame);
    // For render type 3 the first block validates: one pass at layer 0.
    ASSERT_EQ(Build(fallback.Get(), shader, 3), cParser::kStatusOK);
    // Both blocks would validate for type 3. One pass at the default layer 0 shows that the first
    // one in the text wins.
    EXPECT_EQ(shader->GetRenderInfo().passCount, 1u);
    EXPECT_EQ(shader->GetRenderInfo().layer, 0);

    cKRAutoRef<cMaterialDefinition> never = Material("glass", "Never");
    // The single block of Never asks for type 5 and the context has type 0. The text itself is
    // sound, so the status is a validation failure and not a parse failure.
    EXPECT_EQ(Build(never.Get(), shader), cParser::kStatusValidationFailed);
    EXPECT_FALSE(shader);
    // Build leaves the shader empty on failure, and the error material is a separate call that the
    // caller makes with the status it received. Layer 1 identifies VisualizeValidationFailure.
    parser->CreateErrorShader(shader.Receive(), never.Get(), buffers, Context(),
                              cParser::kStatusValidationFailed);
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->GetRenderInfo().passCount, 1u);
    EXPECT_EQ(shader->GetRenderInfo().layer, 1);

    cKRAutoRef<cMaterialDefinition> none = Material("air", "NoShader");
    EXPECT_EQ(Build(none.Get(), shader), cParser::kStatusParseFailure);
    Run("defaultMaterial Fallback\n");
    // The same definition now builds, because the default material supplies the shader blocks it
    // lacks. The two passes are those of Fallback's second block.
    EXPECT_EQ(Build(none.Get(), shader), cParser::kStatusOK);
    EXPECT_EQ(shader->GetRenderInfo().passCount, 2u);
    // After good and failed builds alike, the parser has to be back at top level and in the
    // outermost namespace, or the next script would run in the wrong place.
    EXPECT_EQ(parser->GetMode(), cParser::kModeTopLevel);
    EXPECT_STREQ(parser->GetNamespace(), "");
}

// A definition that leaves a block open fails to parse, and its block does not outlive the
// run.
TEST_F(MaterialScriptTest, UnclosedBlocksEndWithTheRun) {
    // "enddef" ends the definition's text, not the blocks inside it, so this is accepted here and
    // the open material, shader and pass show up when the definition is run.
    Run("define Open()\n material\n  shader\n   pass -fixedFunction\nenddef\n");
    cKRAutoRef<cIKRSceneGraphShader> shader;
    cKRAutoRef<cMaterialDefinition> open = Material("open", "Open");
    EXPECT_EQ(Build(open.Get(), shader), cParser::kStatusParseFailure);
    // The attribute run goes through the same text and fails as well, which it reports with a null
    // table.
    EXPECT_EQ(parser->ParseMaterialAttributes(open.Get()).attributes, nullptr);
    parser->ReleaseAttributeResults();
    // If the pass had stayed open, "pass" would be known here or be refused as nested. "Unknown
    // command" shows that the parser is back at top level.
    EXPECT_NE(ErrorOf(cParser::kModeTopLevel, "pass\n").find("Unknown command"), std::string::npos);
    EXPECT_EQ(ErrorOf(cParser::kModeTopLevel, "defaultMaterial Fallback\n"), "");
}

// A default state is where every shader block of its render type starts, unless the block
// ignores it; a block after a validated one builds nothing.
TEST_F(MaterialScriptTest, DefaultStatesAndLaterBlocks) {
    // The default state for type 0 asks for type 4, which a context of type 0 cannot meet. A block
    // that starts from it therefore fails, and that makes its effect visible.
    Run("defaultState 0\n validateRenderShaderContext -viewerRenderType 4\nend\n"
        "define Plain()\n material\n  shader\n   pass -fixedFunction\n   end\n  end\n end\nenddef\n"
        "define Ignoring()\n material\n  shader -ignoreDefaultState\n   pass -fixedFunction\n   end\n  end\n"
        "  shader\n   pass -fixedFunction\n   end\n   pass -fixedFunction\n   end\n  end\n end\nenddef\n");
    ASSERT_NE(parser->GetDefaultState(0), nullptr);
    EXPECT_EQ(parser->GetDefaultState(1), nullptr);
    cKRAutoRef<cIKRSceneGraphShader> shader;
    cKRAutoRef<cMaterialDefinition> plain = Material("a", "Plain");
    cKRAutoRef<cMaterialDefinition> ignoring = Material("b", "Ignoring");
    // Plain has no conditions of its own, so the failure comes from the default state. The build
    // for type 1, which has no default state, works.
    EXPECT_EQ(Build(plain.Get(), shader), cParser::kStatusValidationFailed);
    EXPECT_EQ(Build(plain.Get(), shader, 1), cParser::kStatusOK);
    ASSERT_EQ(Build(ignoring.Get(), shader), cParser::kStatusOK);
    // The second block of Ignoring has two passes, so a count of one shows that the first block
    // gave the shader and the later one added nothing.
    EXPECT_EQ(shader->GetRenderInfo().passCount, 1u);
    // The default state itself is not changed by the blocks cloned from it.
    void* found = nullptr;
    // The predicate is still in the default state and no pass has been added to it, so the blocks
    // built above worked on copies.
    ASSERT_TRUE(parser->GetDefaultState(0)->FindShaderController(cIShaderControllerContextPredicate::kIID, &found));
    // The lookup hands out a reference through the plain pointer, so it is given back here.
    static_cast<cIKRUnknown*>(found)->Release();
    EXPECT_EQ(parser->GetDefaultState(0)->GetDescription().passes.size(), 0u);
    Run("flushMaterials\n");
    EXPECT_EQ(parser->GetDefaultState(0), nullptr);
    // The flush removed the default state but not the definitions: Plain is still known and now
    // validates for type 0.
    EXPECT_EQ(Build(plain.Get(), shader), cParser::kStatusOK);
}

// "renderAlways" and "renderEachFrame" give the same pass: equal shaders.
TEST_F(MaterialScriptTest, RenderAlwaysIsRenderEachFrame) {
    // The two definitions also differ in the order of their switches and in the names of material
    // and definition. The shaders still compare equal, so none of this is part of what is
    // compared.
    Run("define A()\n material\n  shader\n   pass -fixedFunction -renderAlways\n   end\n  end\n end\nenddef\n"
        "define B()\n material\n  shader\n   pass -renderEachFrame -fixedFunction\n   end\n  end\n end\nenddef\n");
    cKRAutoRef<cIKRSceneGraphShader> a, b;
    cKRAutoRef<cMaterialDefinition> first = Material("a", "A"), second = Material("b", "B");
    ASSERT_EQ(Build(first.Get(), a), cParser::kStatusOK);
    ASSERT_EQ(Build(second.Get(), b), cParser::kStatusOK);
    EXPECT_EQ(a->GetHash(), b->GetHash());
    EXPECT_TRUE(a->IsEqual(b.Get()));
}

// The language's errors, each in the mode it is checked in.
TEST_F(MaterialScriptTest, Errors) {
    // Top level is where definitions and default states are read, the attribute mode is the run
    // that collects declarations, and the creating mode is the run that builds a shader. The same
    // command can be valid in one and refused in another: flushMaterials works at top level and is
    // an error while a shader is being created.
    const int32_t top = cParser::kModeTopLevel, attributes = cParser::kModeAttributes,
                  creating = cParser::kModeCreatingShader;
    // Several limits are tested from both sides. Render type 15 is accepted and 16 is not, and 63
    // morph targets pass where 64 fail. Point 5 and spot 4 make 9 lights, one too many, while 8
    // point lights together with 4 environment cubes pass, so cubes are counted apart from the
    // others and 5 of them are refused.
    const struct {
        int32_t mode;
        // Many texts stop without their "end" lines, since the expected error is raised before
        // they would be read. Attribute names ignore case, so "a" and "A" as float2 collide, while
        // "a" as float2 and as float3 are two attributes.
        const char* text;
        const char* error;  // a part of the message; "" when none
    } cases[] = {
        {top, "defaultState 16\nend\n", "Viewer render type out of range"},
        {top, "defaultState 15\nend\n", ""},
        {top, "defaultState 1 2\nend\n", "Wrong number of arguments"},
        {top, "end\n", "Not inside a block"},
        {top, "material\nend\n", "Syntax error -- unexpected command"},
        {creating, "defaultMaterial x\n", "Must appear as a top level command"},
        {creating, "flushMaterials\n", "Must appear as a top level command"},
        {top, "flushMaterials now\n", "Wrong number of arguments"},
        {top, "enableShaderProgramDebugging\n", "Must specify one or more switches"},
        {top, "materialDefinition a\n materialDefinition b\n end\nend\n", "Nested materialDefinition block"},
        {top, "materialDefinition a\n setDefinition X\n setDefinition Y\nend\n", "Multiple setShaders encountered"},
        {attributes, "material\n preCreate -lights point 5 spot 4\nend\n", "Too many lights"},
        {attributes, "material\n preCreate -lights environmentCube 5\nend\n", "Too many lights"},
        {attributes, "material\n preCreate -lights environmentCube 4 point 8\nend\n", ""},
        {attributes, "material\n preCreate -lights point\nend\n", "Bad -lights switch param count"},
        {attributes, "material\n preCreate -lights point -1\nend\n", "Bad light count"},
        {attributes, "material\n preCreate -lights sun 1\nend\n", "Unknown enum 'sun'"},
        {attributes, "material\n preCreate -viewerRenderType 16\nend\n", "Viewer render type out of range"},
        {attributes, "material\n attributes\n  attribute a float2\n  attribute A float2 (1,2)\n end\nend\n",
         "Material attribute already defined"},
        {attributes, "material\n attributes\n  attribute a float2\n  attribute a float3\n end\nend\n", ""},
        {attributes, "material\n attributes\n  attribute a float5\n end\nend\n", "Unknown material attribute type"},
        {attributes, "material\n attributes\n  attribute a float2 (1,2,3)\n end\nend\n", "too many elements"},
        {attributes, "material\n attributes\n  attribute a float3 (1,2)\n end\nend\n", "too few elements"},
        {top, "attribute a float1\n", "Unknown command"},
        {creating, "material\n shader\n  pass\n  end\n end\nend\n", "Missing vertex program"},
        {creating, "material\n shader\n  pass -fixedFunction\n   pass\n", "Nested pass block"},
        {creating, "material\n shader\n  shader\n", "Nested shader block"},
        {creating, "material\n shader\n  pass -fixedFunction -fast\n", "Unhandled switches"},
        {creating, "material\n shader\n  pass -fixedFunction\n   stage\n    stage\n", "Nested stage block"},
        {creating, "material\n shader\n  pass -fixedFunction\n   sampler 0\n", "No pixel program defined"},
        {creating, "material\n shader\n  numMorphTargetsPred 64\n", "Too many morph targets"},
        {creating, "material\n shader\n  numMorphTargetsPred 64 -upperBound\n", "Too many morph targets"},
        {creating, "material\n shader\n  numMorphTargetsPred 63 -upperBound\n end\nend\n", ""},
        {creating, "material\n shader\n  numPoseTransformsPred 128\n", "Too many transforms"},
        {creating, "material\n shader\n  validateRenderShaderContext -numTransforms 200\n", "Too many transforms"},
        {creating, "material\n shader\n  validateRenderShaderContext -vertexFormat position (0,1,2) required\n",
         "Too many elements in expression"},
        {creating, "material\n shader\n  vertexFormatPred texcoord (250,10) true\n", "Bad vertex element index"},
        {creating, "material\n shader\n  supportedRenderShaderContexts -lightCounts point (3,1)\n",
         "Bad light counts"},
        {creating, "material\n shader\n  supportedRenderShaderContexts -lightCounts point (0,1) -allLights\n",
         "Conflicting -lightCounts/-allLights switches"},
        {creating, "material\n shader\n  supportedRenderShaderContexts -lightCounts point\n",
         "Bad -lightCounts switch param count"},
        // Silent where they do not act: the attribute run skips shader blocks whole.
        {attributes, "material\n shader\n  pass\n   stage\n   end\n  end\n  numMorphTargetsPred 99\n end\nend\n", ""},
    };
    for (const auto& c : cases) {
        const std::string message = ErrorOf(c.mode, c.text);
        // A case without an expected error needs an exactly empty message. The others need just a
        // part of it, so the rest of the wording can change freely.
        if (c.error[0] == '\0')
            EXPECT_EQ(message, "") << c.text;
        else
            EXPECT_NE(message.find(c.error), std::string::npos) << c.text << " gave: " << message;
    }
    // The accepted "defaultState 15" case left this state behind. The two refused flushMaterials
    // cases came after it, so its presence shows that a refused flush removes nothing.
    EXPECT_NE(parser->GetDefaultState(15), nullptr);
}

// What the attribute run declares: the attribute table, the render types, the light-count
// sets and the deformations flag.
TEST_F(MaterialScriptTest, AttributeRunResults) {
    // Switches can be repeated in one preCreate line and the line itself can be repeated. The
    // results add up: two render types from the first line, and one light-count set from each
    // line.
    Run("define Declares()\n material\n  attributes\n   attribute shine float1 0.5\n   attribute tint float3\n"
        "  end\n  preCreate -viewerRenderType 2 -lights point 2 spot 1 -viewerRenderType 3 -deformations\n"
        "  preCreate -lights directional 1\n end\nenddef\n");
    cKRAutoRef<cMaterialDefinition> material = Material("Marble", "Declares");
    const cKRMaterialAttributeResults results = parser->ParseMaterialAttributes(material.Get());
    ASSERT_NE(results.attributes, nullptr);
    // The table's name is the material's name in lower case: "Marble" becomes "marble".
    EXPECT_STREQ(results.attributes->GetName(), "marble");
    // FindAttribute returns a record by value, and a null name in it means that no attribute of
    // that name and type exists.
    EXPECT_NE(results.attributes->FindAttribute("shine", kKRTypedFloat1).name, nullptr);
    EXPECT_NE(results.attributes->FindAttribute("tint", kKRTypedFloat3).name, nullptr);
    cKRTypedFloat1 shine;
    EXPECT_TRUE(results.attributes->GetDefaultValue(&shine, 0));
    // 0.5 has an exact binary form, so the floats can be compared directly.
    EXPECT_EQ(shine.values[0], 0.5f);
    ASSERT_EQ(results.renderTypeCount, 2u);
    EXPECT_EQ(results.renderTypes[0], 2);
    EXPECT_EQ(results.renderTypes[1], 3);
    ASSERT_EQ(results.lightCountSetCount, 2u);
    // The sets lie one after another with 12 counts each, so two sets make 24 values. They are
    // copied while the results are still held.
    const std::vector<int32_t> sets(results.lightCountSets, results.lightCountSets + 24);
    // In the first set, index 2 holds the 2 point lights and index 3 the 1 spot light. The second
    // set starts at index 12, and its 1 directional light is at index 13, the second place of that
    // set.
    const std::vector<int32_t> expected = {0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sets, expected);
    EXPECT_TRUE(results.deformations);
    // Pairs with ParseMaterialAttributes and comes after the last use of the results.
    parser->ReleaseAttributeResults();
}

// A materialDefinition block builds its definition in the script's namespace of its name
// and registers it with the material manager at its end, which runs the definition's
// attributes inside the script's run.
TEST_F(MaterialScriptTest, MaterialDefinitionRegistersWithTheManager) {
    cKRSceneGraphMaterialManager* manager = GetKRSceneGraphMaterialManager();
    // The manager is shared by the whole program and not made for this test, so the parser is
    // attached here and detached again below, before the fixture drops it.
    manager->SetMaterialParser(parser.Get());
    // The trace command makes the moment of the attribute run visible, and ${colour} shows that
    // the parameter added in the block has reached the definition by then.
    Run("define Declaring()\n trace \"declared ${colour}\"\n material\n  attributes\n   attribute shine float1\n"
        "  end\n end\nenddef\n"
        "materialDefinition Marble\n setDefinition Declaring\n addParam colour blue\nend\ntrace after\n");
    // "declared blue" comes before "after", so the definition ran at the block's "end", inside the
    // outer run, and the outer script then went on.
    EXPECT_EQ(TakeTrace(), "declared blue\nafter\n");
    EXPECT_EQ(parser->GetMode(), cParser::kModeTopLevel);
    // The block says "Marble" and the manager is asked for "marble", so registered names do not
    // depend on case here.
    cIKRMaterialAttributeTable* table = manager->GetAttributeTable(manager->AcquireMaterial("marble"));
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->FindAttribute("shine", kKRTypedFloat1).name, nullptr);
    manager->SetMaterialParser(nullptr);

    Run("materialDefinition Slate\n set local 1\n setDefinition Fallback\n addParam colour red\nend\n");
    EXPECT_STREQ(parser->GetNamespace(), "");
    // Variables set inside the block stay in the material's namespace after the block has ended.
    // The namespace keeps the spelling of the script, unlike the manager's lower-case name.
    EXPECT_STREQ(parser->GetVariable("Slate:local"), "1");
    const int32_t index = manager->AcquireMaterial("slate");
    cIMaterialDefinition* definition = manager->GetDefinition(index);
    ASSERT_NE(definition, nullptr);
    EXPECT_STREQ(definition->GetMaterialType(), "Fallback");
    EXPECT_STREQ(definition->GetPropertyValue("colour"), "red");
    EXPECT_EQ(manager->GetFlags(index), 1);
    cKRAutoRef<cIKRSceneGraphShader> shader;
    // A definition fetched from the manager builds like one made by hand. Fallback's second block
    // validates for the default type 0.
    EXPECT_EQ(Build(definition, shader), cParser::kStatusOK);
    // A name with ':' stays one namespace level.
    Run("materialDefinition a:b\n set local 2\nend\n");
    // ':' separates namespace levels, so the one in the material's name is replaced by '_' and
    // "a:b" becomes the single level "a_b". The lookup through "a:b" finds nothing.
    EXPECT_STREQ(parser->GetVariable("a_b:local"), "2");
    EXPECT_EQ(parser->GetVariable("a:b:local"), nullptr);
}

}  // namespace
