// The material parser: a material's definition macro runs in the material's namespace with
// its properties and the parameters as variables, and the statuses tell what came of it.
#include "materials/tests/MaterialParserFixture.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/script/KRCommandFileParser.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"

#include <string>

using namespace texturetest;
using namespace materialtest;

namespace {

using cParser = cKRSceneGraphMaterialParser;

class MaterialParserTest : public MaterialParserFixture {
protected:
    void Run(const std::string& text) {
        std::string copy = text;
        parser->ParseBuffer(copy.data(), static_cast<uint32_t>(copy.size()), "test");
    }
    static cKRAutoRef<cMaterialDefinition> Material(const char* name, const char* type,
                                                    std::vector<std::pair<const char*, const char*>> properties = {}) {
        cKRAutoRef<cMaterialDefinition> d = NewDefinition();
        static_cast<cIMaterialDefinition*>(d.Get())->SetName(name);
        d->SetMaterialType(type);
        for (const auto& [key, value] : properties) d->SetProperty(key, value);
        return d;
    }
    int32_t Build(cIMaterialDefinition* definition, cKRAutoRef<cIKRSceneGraphShader>& shader) {
        shader.Reset();
        return parser->CreateShader(shader.Receive(), definition, nullptr, cKRRenderShaderContext{});
    }
};

TEST_F(MaterialParserTest, AnswersBothInterfacesAndTakesScriptVersionsOneToFour) {
    void* out = nullptr;
    ASSERT_TRUE(parser->QueryInterface(cIKRSceneGraphMaterialParser::kIID, &out));
    EXPECT_EQ(static_cast<cIKRSceneGraphMaterialParser*>(out)->GetCommandParser(), parser.Get());
    static_cast<cIKRSceneGraphMaterialParser*>(out)->Release();
    ASSERT_TRUE(parser->QueryInterface(cIKRCommandParser::kIID, &out));
    static_cast<cIKRCommandParser*>(out)->Release();
    EXPECT_EQ(parser->GetVersionMinimum(), 1);
    EXPECT_EQ(parser->GetVersionMaximum(), 4);
    EXPECT_THROW(Run("version 5\n"), nKRCommandParser::cError);
}

// A definition whose type is empty or no plain macro name runs nothing; one that makes no
// shader block is a parse failure; without a usable device every material gets an empty
// shader.
TEST_F(MaterialParserTest, Statuses) {
    Run("define Plain()\n trace ran\nenddef\n");
    const struct {
        const char* type;
        bool device;
        int32_t status;
        bool shader;
        const char* trace;
    } cases[] = {
        {"", true, cParser::kStatusNoDefinition, false, ""},
        {"() create x", true, cParser::kStatusNoDefinition, false, ""},
        {"Plain\ntrace injected", true, cParser::kStatusNoDefinition, false, ""},
        {"Plain", true, cParser::kStatusParseFailure, false, "ran\n"},
        {"Missing", true, cParser::kStatusParseFailure, false, ""},
        {"Plain", false, cParser::kStatusOK, true, ""},
    };
    for (const auto& c : cases) {
        UseDevice(c.device);
        cKRAutoRef<cMaterialDefinition> material = Material("m", c.type);
        cKRAutoRef<cIKRSceneGraphShader> shader;
        EXPECT_EQ(Build(material.Get(), shader), c.status) << c.type;
        EXPECT_EQ(shader.Get() != nullptr, c.shader) << c.type;
        if (shader) {
            EXPECT_EQ(shader->GetRenderInfo().passCount, 0u);
        }
        EXPECT_EQ(TakeTrace(), c.trace) << c.type;
        EXPECT_EQ(parser->GetMode(), cParser::kModeTopLevel);
    }
}

// The definition sees the material's name, its properties and the parameters (the
// material's own over the global ones); none of them outlives the run.
TEST_F(MaterialParserTest, TheDefinitionRunsInTheMaterialsNamespaceWithItsVariables) {
    Run("define Show()\n trace \"${currentMaterialName} ${colour} ${mirrorReflectionsEnabled} ${shine}\"\nenddef\n");
    // As the render settings set it: through the command interface, globally.
    parser->GetCommandParser()->SetVariableExpanded("mirrorReflectionsEnabled", "true");
    parser->SetParameter(nullptr, "shine", "global");
    parser->SetParameter("Second", "shine", "own");
    cKRAutoRef<cMaterialDefinition> first = Material("First", "Show", {{"colour", "red"}});
    cKRAutoRef<cMaterialDefinition> second = Material("Second", "Show", {{"colour", "-blue"}});
    cKRAutoRef<cIKRSceneGraphShader> shader;
    EXPECT_EQ(Build(first.Get(), shader), cParser::kStatusParseFailure);
    EXPECT_EQ(Build(second.Get(), shader), cParser::kStatusParseFailure);
    EXPECT_EQ(TakeTrace(), "first red true global\nsecond -blue true own\n");
    EXPECT_EQ(parser->GetVariable("first:colour"), nullptr);
    EXPECT_EQ(parser->GetVariable("second:shine"), nullptr);
    EXPECT_STREQ(parser->GetVariable("mirrorReflectionsEnabled"), "true");

    parser->SetParameter(nullptr, "mirrorReflectionsEnabled", "false");
    parser->RemoveParameter("Second", nullptr);
    parser->SetDefinitionOverride("Second", "Other");
    Run("define Other()\n trace \"other ${shine} ${mirrorReflectionsEnabled}\"\nenddef\n");
    EXPECT_EQ(Build(second.Get(), shader), cParser::kStatusParseFailure);
    EXPECT_EQ(TakeTrace(), "other global false\n");
    parser->RemoveDefinitionOverride("Second");
    EXPECT_EQ(Build(second.Get(), shader), cParser::kStatusParseFailure);
    EXPECT_EQ(TakeTrace(), "second -blue false global\n");
}

// Hostile record values: a name with ':' and a line break stays inside one namespace, a
// property named into another scope is not set, and a value is one word of text.
TEST_F(MaterialParserTest, HostileValuesChangeNothingOutsideTheirMaterial) {
    Run("set kept safe\ndefine Show()\n trace \"[${currentMaterialName}] ${v}\"\nenddef\n");
    cKRAutoRef<cMaterialDefinition> material =
        Material("a:b\nset kept bad", "Show", {{"v", "x\nset kept bad"}, {"::kept", "bad"}, {"up:kept", "bad"}});
    cKRAutoRef<cIKRSceneGraphShader> shader;
    EXPECT_EQ(Build(material.Get(), shader), cParser::kStatusParseFailure);
    EXPECT_STREQ(parser->GetVariable("kept"), "safe");
    EXPECT_EQ(parser->GetVariable("up:kept"), nullptr);
    EXPECT_EQ(TakeTrace().find("[a_b_set kept bad]"), 0u);
}

// Without a shader from the definition the default material's is tried; a script error is a
// parse failure and leaves the parser at top level.
TEST_F(MaterialParserTest, DefaultMaterialAndScriptErrors) {
    Run("define Fallback()\n trace fallback\nenddef\ndefine Broken()\n nosuchcommand\nenddef\n");
    parser->SetDefaultMaterialName("Fallback");
    cKRAutoRef<cMaterialDefinition> plain = Material("m", "Fallback");
    cKRAutoRef<cMaterialDefinition> broken = Material("m", "Broken");
    cKRAutoRef<cIKRSceneGraphShader> shader;
    EXPECT_EQ(Build(plain.Get(), shader), cParser::kStatusParseFailure);
    EXPECT_EQ(TakeTrace(), "fallback\nfallback\n");
    EXPECT_EQ(Build(broken.Get(), shader), cParser::kStatusParseFailure);
    EXPECT_EQ(parser->GetMode(), cParser::kModeTopLevel);
    EXPECT_STREQ(parser->GetNamespace(), "");
}

// Error shaders: without their error materials defined every status still gives a shader
// (an empty one); the error material runs with only the material's name set.
TEST_F(MaterialParserTest, ErrorShadersAlwaysGiveAShader) {
    Run("define VisualizeValidationFailure()\n trace \"error ${currentMaterialName}\"\nenddef\n"
        "define VisualizeParseMaterialFailure()\n trace \"${colour}\"\nenddef\n");
    cKRAutoRef<cMaterialDefinition> material = Material("M", "X", {{"colour", "red"}});
    for (int32_t status = 0; status <= 5; ++status) {
        cKRAutoRef<cIKRSceneGraphShader> shader;
        parser->CreateErrorShader(shader.Receive(), material.Get(), nullptr, cKRRenderShaderContext{}, status);
        EXPECT_NE(shader.Get(), nullptr) << status;
    }
    // The parse-failure material reads a property that is not set for it: an error.
    EXPECT_EQ(TakeTrace(), "error m\n");
}

// Attributes: the run keeps the mode until the results are released.
TEST_F(MaterialParserTest, AttributesKeepTheModeUntilReleased) {
    Run("define Show()\n trace \"attributes ${colour}\"\nenddef\n");
    cKRAutoRef<cMaterialDefinition> material = Material("M", "Show", {{"colour", "red"}});
    const cKRMaterialAttributeResults results = parser->ParseMaterialAttributes(material.Get());
    EXPECT_TRUE(parser->IsParsingAttributes());
    EXPECT_EQ(results.attributes, nullptr);
    EXPECT_EQ(results.renderTypes, nullptr);
    EXPECT_EQ(results.lightCountSets, nullptr);
    EXPECT_EQ(TakeTrace(), "attributes red\n");
    parser->ReleaseAttributeResults();
    EXPECT_FALSE(parser->IsParsingAttributes());
}

// The scene-graph system makes the parser through the library and hands its command
// interface to the command-file parser.
TEST_F(MaterialParserTest, TheSystemMakesTheParser) {
    AddSceneGraphSystem();
    ASSERT_TRUE(mFrameWork->StartServices(1));
    cIKRSceneGraphMaterialParser* made = GetSGMaterialParser();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->GetCommandParser()->IsInitialized());
    EXPECT_TRUE(made->GetCommandParser()->IsCaseSensitive());
    cKRServiceRef<cIKRSceneGraphSystem> sceneGraph(cIKRSceneGraphSystem::kServiceID);
    ASSERT_TRUE(sceneGraph);
    cIKRCommandFileParser* files = sceneGraph->GetCommandFileParser();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->GetParser(), made->GetCommandParser());
    void* out = nullptr;
    ASSERT_TRUE(made->QueryInterface(cIKRSceneGraphMaterialParser::kIID, &out));
    made->Release();
    ASSERT_TRUE(mFrameWork->StopServices(1));
}

}  // namespace
