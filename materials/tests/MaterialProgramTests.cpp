// The material language's program commands on the stand-in device (vertex programs 1.1, no
// pixel programs): assembled programs and their bindings, the fallbacks of what cannot be
// built here, fragments gathered and linked by scripted tools, and the dump file names.
#include "framework/script/KRCommandError.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "materials/shaders/KRMaterialShaderSet.h"
#include "materials/shaders/KRSceneGraphShader.h"
#include "materials/shaders/ShaderControllerBindConstants.h"
#include "materials/tests/MaterialScriptFixture.h"
#include "materials/tests/ScriptedProgramTools.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/tests/BackBufferPixels.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/ShaderAssembler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

using namespace materialtest;

namespace materialprogramtest {

using cParser = cKRSceneGraphMaterialParser;

// A vertex program 1.1 as raw source lines.
constexpr char kVertexSource[] = " shaderSource\nvs_1_1\ndcl_position0 v0\nm4x4 oPos, v0, c0\n endShaderSource\n";

// Adds to the script fixture what program blocks need: device limits that admit vertex programs, a
// way to put the parser inside a pass without running the enclosing blocks, and scripted assembler
// tools for the tests that link fragments. A test that wants those tools builds scriptedManager
// from them and hands it to the parser. The other tests run with the parser's own tools.
class MaterialProgramTest : public MaterialScriptFixture {
protected:
    void SetUp() override {
        // The base set-up creates the device whose limits are changed below. An ASSERT that fails
        // in there returns from that function alone, so the fatal-failure check is what stops this
        // one from touching a device that may not exist.
        MaterialScriptFixture::SetUp();
        if (HasFatalFailure()) return;
        // This assigns the whole limits table, so it has to come before the single entries below,
        // which it would otherwise overwrite.
        device->caps->limits = nKRGraphic4::testing::kBothProcessingLimits;
        // The stand-in device processes vertices in software: programs 1.1 run there.
        device->caps->limits[nKRGraphic4::kLimitSWVertexShaderMajor] = 1;
        device->caps->limits[nKRGraphic4::kLimitSWVertexShaderMinor] = 1;
        // The stride limit of 255 leaves room for the 20-byte vertices drawn in the last test. The
        // largest index, 0xffff, is the most a 16-bit index buffer can address.
        for (int32_t limit : {nKRGraphic4::kLimitHWStreamStride, nKRGraphic4::kLimitSWStreamStride})
            device->caps->limits[limit] = 255;
        for (int32_t limit : {nKRGraphic4::kLimitHWMaxVertexIndex, nKRGraphic4::kLimitSWMaxVertexIndex})
            device->caps->limits[limit] = 0xffff;
    }
    void TearDown() override {
        // The parser holds a plain pointer to scriptedManager, so it is detached first, then the
        // base drops the parser, and the manager is destroyed last. Another order would leave the
        // parser with a pointer to a destroyed manager.
        parser->SetProgramsManager(nullptr);
        MaterialScriptFixture::TearDown();
        scriptedManager.reset();
    }
    // Opens pass 0 of a programmable pass in a new shader set.
    cKRAutoRef<cIKRMaterialShaderSet> OpenPass() {
        // The caller keeps the returned reference, so that it can look at the set's passes and
        // controllers after the script has run. Mode and block state are written directly, which
        // lets a test's text start at "shaderProgram" with no material, shader or pass around it.
        cKRAutoRef<cIKRMaterialShaderSet> set;
        EXPECT_TRUE(KRCreateInstance(cKRMaterialShaderSet::kCLSID, set.Receive()));
        parser->SetMode(cParser::kModeShader);
        parser->SetShaderSet(set.Get());
        // This is a reference into the parser, so the assignments change the parser itself. The
        // state is cleared as a whole first: a program recorded by an earlier pass would otherwise
        // still count against the new one.
        sKRMaterialBlockState& block = parser->BlockState();
        block = sKRMaterialBlockState{};
        block.inShader = block.inPass = true;
        block.passIndex = 0;
        return set;
    }
    // The message of the error the text raises ("" when it runs through).
    std::string ErrorOf(const std::string& text) {
        // The parser is told to recover whether or not the text raised an error. Mode and shader
        // set are left as they are, so a caller that goes on with other text resets them itself.
        std::string message;
        try {
            Run(text);
        } catch (const nKRCommandParser::cError& error) {
            message = error.GetMessage();
        }
        parser->RecoverAfterError();
        return message;
    }
    // Looks up the binding controller of pass 0 by its interface and returns a copy of its
    // records, which stays valid after the controller reference is dropped. A pass without such a
    // controller gives an empty list, so callers assert the size before they index.
    static std::vector<sShaderConstantBinding> Bindings(cIKRMaterialShaderSet* set) {
        cKRAutoRef<cIShaderControllerBindConstants> found;
        if (!set->FindPassController(0, cIShaderControllerBindConstants::kIID, found.ReceiveVoid()) || !found) return {};
        return static_cast<cShaderControllerBindConstants*>(found.Get())->Bindings();
    }

    // Declared before the manager, which is given its address: members are destroyed in reverse
    // order, so the tools outlive the manager.
    ProgramTestTools tools;
    std::unique_ptr<nKRGraphic4::cShaderProgramsManager> scriptedManager;
};

// Covers mistakes in the choice of target, method and version, in the arguments of bindConstants,
// and in mixing fragments with plain source. Fragments belong to the top level while the other
// programs belong to a pass, so each case says where its text runs.
TEST_F(MaterialProgramTest, ScriptMisuseIsRefused) {
    struct sCase {
        bool inPass;
        const char* text;
        const char* message;
    } cases[] = {
        {false, "shaderProgram -target vertexProgram\nend\n", "Expecting fragments target"},
        {false, "shaderProgram -target fragments -method compile\nend\n", "Illegal compile method for chosen target"},
        {true, "shaderProgram -method compile\nend\n", "Missing version for compile"},
        {true, "shaderProgram\nbindConstants 4\nend\n", "BindConstants: immediate data needs a -data switch or a second argument"},
        {true, "shaderProgram\nbindConstants 4 1 -startChannel q\nend\n",
         "BindConstants: Couldn't parse start channel, must be a number (0-3) or Channel (x, y, z, w)"},
        {true, "shaderProgram\nbindConstants\nend\n", "Missing base register argument"},
        {true, "shaderProgram\nshaderFragment a\nend\n", "Not in a link block"},
        {true, "shaderProgram -method link\nshaderSource x\nend\n", "Cannot mix fragment linking with shader source"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        cKRAutoRef<cIKRMaterialShaderSet> set;
        // Without a pass the set stays null and the parser stays in top-level mode, which is where
        // the first two cases expect their errors.
        if (c.inPass) set = OpenPass();
        // A text that runs through gives "", in which no expected message can be found, so a
        // missing error fails the case just as a wrong one does.
        EXPECT_NE(ErrorOf(c.text).find(c.message), std::string::npos);
        // The set's reference ends with this turn of the loop, so the parser lets go of it here.
        // The mode goes back to top level for a following case that opens no pass.
        parser->SetShaderSet(nullptr);
        parser->SetMode(cParser::kModeTopLevel);
    }
}

// An assembled vertex program goes on the pass; a second one is refused; bindConstants
// records land in the pass's one binding controller ("w" with two values writes only w).
TEST_F(MaterialProgramTest, AssembledProgramAndBindings) {
    cKRAutoRef<cIKRMaterialShaderSet> set = OpenPass();
    // No -target switch is given, and the program lands on the pass as its vertex program. The
    // three bindConstants lines cover immediate floats, a value bound by name, and a boolean
    // constant.
    Run(std::string("shaderProgram\n") + kVertexSource +
        " bindConstants 4 (1, 2) -startChannel w\n bindConstants 5 -bindingID geomToClip -constantCount 4\n"
        " bindConstants 0 -data 1 -constantType bool\nend\n");
    EXPECT_EQ(parser->GetMode(), cParser::kModeShader);
    // Asserted rather than expected, because the next line indexes the first pass.
    ASSERT_FALSE(set->GetDescription().passes.empty());
    EXPECT_TRUE(set->GetDescription().passes[0].vertexProgram);
    const std::vector<sShaderConstantBinding> bindings = Bindings(set.Get());
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0].kind, kBindImmediateData);
    // "-startChannel w" puts the first value, 1, at index 3. The second value, 2, would belong at
    // index 4, past the end of the register, and is dropped. The channels before w stay 0.
    EXPECT_EQ(bindings[0].data, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(bindings[1].kind, kBindGeomToClip);
    // Four registers from base 5, c5 to c8, hold the four rows of the matrix.
    EXPECT_EQ(bindings[1].count, 4u);
    // The script says just "bool". That it is the vertex register file follows from the program
    // block the binding stands in.
    EXPECT_EQ(bindings[2].registerFile, sShaderConstantBinding::kVertexBoolean);
    // The pass has not been reopened, so it still carries the program assembled above, and an
    // empty block is enough to be refused.
    EXPECT_NE(ErrorOf("shaderProgram\nend\n").find("Multiple vertex programs"), std::string::npos);
}

// Linked fragments (scripted tools): "export_gGeomToClipMatrix" binds kind 9 by itself; an
// "export_" name not in the table is an error.
TEST_F(MaterialProgramTest, LinkedProgramsBindTheirExports) {
    // The manager works with the scripted tools instead of the platform's, so the test decides
    // which constants a linked program reports.
    scriptedManager = std::make_unique<nKRGraphic4::cShaderProgramsManager>(&tools);
    parser->SetProgramsManager(scriptedManager.get());
    // A fragments block belongs to the top level, so it runs before a pass is opened. The text
    // before "=" is the name that shaderFragment uses below to pick the fragment.
    Run("shaderProgram -target fragments\n shaderSource \"clip=vs_1_1|dcl_position0 v0|m4x4 oPos, v0, c0\"\nend\n");
    EXPECT_EQ(parser->GetMode(), cParser::kModeTopLevel);
    // Set before the link, since it is the link that reads the constants' names. The script has no
    // bindConstants line, so the binding found below can come from this name alone.
    tools.constants = {"export_gGeomToClipMatrix"};
    cKRAutoRef<cIKRMaterialShaderSet> set = OpenPass();
    Run("shaderProgram -method link\n shaderFragment clip\nend\n");
    EXPECT_EQ(parser->GetMode(), cParser::kModeShader);
    const std::vector<sShaderConstantBinding> bindings = Bindings(set.Get());
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].kind, kBindGeomToClip);
    EXPECT_EQ(bindings[0].count, 4u);
    EXPECT_EQ(bindings[0].registerFile, sShaderConstantBinding::kVertexFloat);

    tools.constants = {"export_gNoSuchMatrix"};
    // A new pass is needed: the old one already has a vertex program, and a second would be
    // refused as a duplicate before its exports were looked at.
    set = OpenPass();
    // The fragment is the same as in the link that worked and just the exported name differs, so
    // the failure is due to the name lookup.
    EXPECT_NE(ErrorOf("shaderProgram -method link\n shaderFragment clip\nend\n")
                  .find("Could not auto-bind variable definition 'export_gNoSuchMatrix' to a constant register"),
              std::string::npos);
    parser->SetProgramsManager(nullptr);
}

// A pixel program's sampler names its registers for the sampler block (register 3 is
// taken, register 20 refused); the table goes with the pass.
TEST_F(MaterialProgramTest, SamplerBlocksFindThePixelProgramsSamplers) {
    // The fragment below is ps_2_0, so the device has to report pixel programs 2.0 before the
    // scripts run.
    device->caps->limits[nKRGraphic4::kLimitPixelShaderMajor] = 2;
    device->caps->limits[nKRGraphic4::kLimitPixelShaderMinor] = 0;
    scriptedManager = std::make_unique<nKRGraphic4::cShaderProgramsManager>(&tools);
    parser->SetProgramsManager(scriptedManager.get());
    Run("shaderProgram -target fragments\n shaderSource \"tint=ps_2_0|mov oC0, c0\"\nend\n");
    // Two samplers of the linked pixel program: gDiffuse sits at register 3 and gFar at register
    // 20, beyond the 16 pixel samplers that Direct3D 9 has.
    tools.constants = {"sampler:gDiffuse", "farsampler:gFar"};
    // The text stops inside the open pass. Each use below adds a sampler block and four "end"
    // lines, which close the sampler, the pass, the shader and the material in turn. The vertex
    // program is there because a programmable pass without one is an error of its own.
    const std::string pass = std::string("material\nshader\npass\nshaderProgram\n") + kVertexSource +
                             "end\nshaderProgram -target pixelProgram -method link\n shaderFragment tint\nend\n";
    parser->SetMode(cParser::kModeCreatingShader);
    EXPECT_EQ(ErrorOf(pass + "sampler gDiffuse\nend\nend\nend\nend\n"), "");
    // The constant table belongs to the pass being read. Once the pass is closed, a later sampler
    // block must not find the names of its pixel program.
    EXPECT_EQ(parser->GetPixelConstantTable(), nullptr);
    parser->SetMode(cParser::kModeCreatingShader);
    // gFar is found by name, so the error concerns its register number and not an unknown sampler.
    // It is raised with the blocks still open, hence the clean-up that follows.
    EXPECT_NE(ErrorOf(pass + "sampler gFar\nend\nend\nend\nend\n").find("Bad sampler #"), std::string::npos);
    parser->SetShaderSet(nullptr);
    parser->SetMode(cParser::kModeTopLevel);
}

// With the platform's tools a fragments block fails alone: the definition after it exists.
TEST_F(MaterialProgramTest, PlatformFragmentsFailWithoutBreakingTheFile) {
    // No scripted manager is set here, so the parser uses its own tools. The text goes through Run
    // and not ErrorOf: an error that escaped from the block would end the test as a failure.
    Run("shaderProgram -target fragments\n shaderSource\n  float4 VertexMain() : POSITION { return 0; }\n"
        " endShaderSource\nend\ndefine AfterFragments()\n material\n end\nenddef\n");
    EXPECT_EQ(parser->GetMode(), cParser::kModeTopLevel);
    // The definition stands after the failed block in the same text, so its existence shows that
    // parsing went on.
    EXPECT_TRUE(parser->DefinitionExists("AfterFragments"));
}

// What cannot be built here falls back: a compile block to the next shader block; a
// compile-only or pixel-program material to the validation-failure error material.
TEST_F(MaterialProgramTest, UnbuildableProgramsFallBack) {
    // Each shader block that can be built has its own layer: 3 for the fallback block, 5 for the
    // plain vertex program and 1 for the error material. The layer of a finished shader therefore
    // tells which block it came from.
    Run("define CompileThenFixed()\n material\n  shader\n   pass\n    shaderProgram -method compile -version 2_0\n"
        "     shaderSource x\n    end\n   end\n  end\n"
        "  shader -layer 3\n   pass -fixedFunction\n   end\n  end\n end\nenddef\n"
        "define CompileOnly()\n material\n  shader\n   pass\n    shaderProgram -method compile -version 2_0\n"
        "     shaderSource x\n    end\n   end\n  end\n end\nenddef\n"
        "define PixelOnly()\n material\n  shader\n   pass\n    shaderProgram\n" +
        std::string(kVertexSource) +
        "    end\n    shaderProgram -target pixelProgram\n shaderSource\nps_1_1\nmov r0, v0\n endShaderSource\n"
        "    end\n   end\n  end\n end\nenddef\n"
        "define VertexOnly()\n material\n  shader -layer 5\n   pass\n    shaderProgram\n" +
        std::string(kVertexSource) + "    end\n   end\n  end\n end\nenddef\n"
        "define VisualizeValidationFailure()\n material\n  shader -layer 1\n   pass -fixedFunction\n   end\n"
        "  end\n end\nenddef\n");
    cKRAutoRef<cIKRSceneGraphShader> shader;
    ASSERT_EQ(Build(Material("a", "CompileThenFixed").Get(), shader), cParser::kStatusOK);
    EXPECT_EQ(shader->GetRenderInfo().layer, 3);
    // This is the control for PixelOnly: the same vertex program builds by itself, so PixelOnly
    // fails because of its pixel program.
    ASSERT_EQ(Build(Material("v", "VertexOnly").Get(), shader), cParser::kStatusOK);
    EXPECT_EQ(shader->GetRenderInfo().layer, 5);
    for (const char* type : {"CompileOnly", "PixelOnly"}) {
        SCOPED_TRACE(type);
        cKRAutoRef<cMaterialDefinition> material = Material("b", type);
        EXPECT_EQ(Build(material.Get(), shader), cParser::kStatusValidationFailed);
        // Build reports the failure and leaves the error material to the caller. The status passed
        // here chooses which one, and for a validation failure it is VisualizeValidationFailure at
        // layer 1.
        parser->CreateErrorShader(shader.Receive(), material.Get(), buffers, Context(), cParser::kStatusValidationFailed);
        ASSERT_TRUE(shader);
        EXPECT_EQ(shader->GetRenderInfo().layer, 1);
    }
}

// A disassembly written under a hostile material name stays in the folder it was given.
TEST_F(MaterialProgramTest, DumpFilesStayInTheirFolder) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kr_program_dump_" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by an earlier process could add files to the
    // listing below.
    std::filesystem::remove_all(folder);
    // The dumps are sent one level down. A file that climbed a single level would still be in the
    // listing, and one that went further would be missing from "inner", so the comparison fails in
    // both cases.
    std::filesystem::create_directories(folder / "inner");
    Run("define Dumped()\n material\n  shader\n   pass\n    shaderProgram -disassemble " + (folder / "inner").string() +
        "/ -dumpSource " + (folder / "inner").string() + "/\n" + kVertexSource +
        "    end\n   end\n  end\n end\nenddef\n");
    cKRAutoRef<cIKRSceneGraphShader> shader;
    ASSERT_EQ(Build(Material("../../Evil/x", "Dumped").Get(), shader), cParser::kStatusOK);
    std::vector<std::string> written;
    // Paths are taken relative to the folder, so the expected names depend on neither the
    // temporary directory nor the process id.
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        if (item.is_regular_file()) written.push_back(std::filesystem::relative(item.path(), folder).string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(written.begin(), written.end());
    // Dots and slashes become underscores and letters become lower case. "../../" gives six
    // underscores, "Evil" gives "evil", the next slash gives one more and "x" stays, which makes
    // "______evil_x" for both files.
    EXPECT_EQ(written, (std::vector<std::string>{"inner/______evil_x.shaderAsm", "inner/______evil_x.source"}));
    std::filesystem::remove_all(folder);
}

// One part drawn straight from the test's buffers through the context's device state.
class ProgramTestGeometry final : public cIGeometryParts {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // The object lives on the test's stack, so the counts are constant and Release must not delete
    // it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool PrepareForDevice(bool) override { return true; }
    uint32_t GetCreationSerial() override { return 0; }
    const sGeometryDescription* GetDescription() override { return nullptr; }
    const sGeometryPart* GetPart(uint32_t) override { return nullptr; }
    // No vertices are processed ahead of the draw, so this and DrawProcessedPart just return -1.
    // The triangles come from DrawPart.
    int32_t ProcessPartVertices(uint32_t, cKRRenderContext*, nKRGraphic4::cIVertexDeclaration*, bool) override {
        return -1;
    }
    int32_t DrawProcessedPart(uint32_t, cKRRenderContext*, int32_t) override { return -1; }
    int32_t DrawPart(uint32_t, cKRRenderContext* context, bool, bool) override {
        // Declaration, stream and indices go through the context's device state and not straight
        // to the device, the same route the shader's own state takes.
        nKRGraphic4::cIDeviceState* state = context->deviceState;
        state->SetVertexDeclaration(declaration);
        state->SetStreamSource(0, vertices, kStride, 0);
        state->SetIndices(indices);
        // This call counts primitive types from one below Direct3D's values: D3DPT_TRIANGLELIST is
        // 4, so a triangle list is 3 here. The other arguments match the direct draw in the test:
        // four vertices and two triangles from index 0.
        context->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST - 1, 0, 0, 4, 0, 2);
        return 0;
    }
    // Three position floats and two texture coordinate floats: 12 + 8 = 20 bytes, the layout of
    // the fixture's vertex format.
    static constexpr uint32_t kStride = 20;
    // Plain pointers that the geometry does not own. The test has to keep the declaration and both
    // buffers alive until the draw is done.
    nKRGraphic4::cIVertexDeclaration* declaration = nullptr;
    nKRGraphic4::cIBuffer* vertices = nullptr;
    nKRGraphic4::cIBuffer* indices = nullptr;
};

void* ProgramTestD3DObject(cIKRUnknown* object, uint32_t query) {
    void* raw = nullptr;
    // Gives null both for a null object and for one that does not answer the query.
    return object != nullptr && object->QueryInterface(query, &raw) ? raw : nullptr;
}

// A vertex-program 1.1 material (position through the bound geometry-to-clip matrix, colour
// from an immediate constant) draws into the back buffer as the same triangles drawn with
// the same program and constants straight on the Direct3D device.
TEST_F(MaterialProgramTest, VertexProgramMaterialDrawsLikeTheSameTrianglesDrawnDirectly) {
    // The matrix takes c0 to c3 and the colour c4, so the two bindConstants lines below must use
    // base registers 0 and 4. The same text is assembled again for the direct draw.
    constexpr char kProgram[] = "vs_1_1\ndcl_position0 v0\nm4x4 oPos, v0, c0\nmov oD0, c4\n";
    Run(std::string("define Tinted()\n material\n  shader\n   pass\n    shaderProgram\n     shaderSource\n") +
        kProgram +
        "     endShaderSource\n     bindConstants 0 -bindingID geomToClip -constantCount 4\n"
        "     bindConstants 4 (1, 0.5, 0.25, 1)\n    end\n   end\n  end\n end\nenddef\n");
    cKRAutoRef<cIKRSceneGraphShader> shader;
    ASSERT_EQ(Build(Material("tinted", "Tinted").Get(), shader), cParser::kStatusOK);

    // A quad over the middle, moved right and shrunk by the entry's transform.
    constexpr float kQuad[] = {-0.5f, -0.5f, 0.5f, 0, 1, -0.5f, 0.5f, 0.5f, 0, 0,
                               0.5f,  0.5f,  0.5f, 1, 0, 0.5f,  -0.5f, 0.5f, 1, 1};
    // Two triangles that share the diagonal from vertex 0 to vertex 2.
    constexpr uint16_t kIndices[] = {0, 2, 1, 0, 3, 2};
    std::memcpy(vertices->Lock(true, 0, sizeof kQuad), kQuad, sizeof kQuad);
    vertices->Unlock();
    std::memcpy(indices->Lock(true, 0, sizeof kIndices), kIndices, sizeof kIndices);
    indices->Unlock();
    cKRAutoRef<nKRGraphic4::cIVertexDeclaration> declaration;
    // Built from the fixture's vertex format and used by both draws, so they read the vertices in
    // the same way.
    ASSERT_TRUE(nKRGraphic4::GetVertexDeclarationTable()->CreateDeclaration(device, format, declaration.Receive()));
    ProgramTestGeometry geometry;
    geometry.declaration = declaration;
    geometry.vertices = vertices;
    geometry.indices = indices;
    cKRTransform placed;
    placed.SetScale(0.75f, 0.5f, 1.0f);
    placed.translation = {0.25f, 0.125f, 0.0f};
    // The translation is assigned as a plain field, so its flag is raised by hand.
    placed.flags |= cKRTransform::kTranslated;
    cKRDisplayListEntry entry;
    // The entry holds pointers to locals of this test, which therefore have to live until Render
    // has returned.
    entry.geometry = &geometry;
    entry.transform = &placed;
    entry.context = Context();
    cKRRenderContext renderContext;
    renderContext.deviceState = state;
    renderContext.device = device;

    IDirect3DDevice9* d3d = standIn.device;
    constexpr uint32_t kClearColour = 0xff203040;
    ASSERT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0), D3D_OK);
    d3d->BeginScene();
    shader->Render(&renderContext, &entry);
    d3d->EndScene();
    // Read now, because the direct draw clears and reuses the same back buffer.
    const std::vector<uint32_t> drawn = ReadBackBufferPixels(d3d);

    // The same program and constants straight on the device.
    std::vector<uint32_t> tokens;
    std::string messages;
    ASSERT_TRUE(KRAssembleShader(std::string(kProgram), nullptr, &tokens, &messages)) << messages;
    IDirect3DVertexShader9* program = nullptr;
    ASSERT_EQ(d3d->CreateVertexShader(tokens.data(), &program), D3D_OK);
    Matrix4f geomToClip;
    // The render context was given no view or projection, so the transform's own matrix is used as
    // the geometry-to-clip matrix.
    placed.GetMatrix4(geomToClip);
    const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    ASSERT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0), D3D_OK);
    // From here on state is set on the Direct3D device itself, past the engine's device state, so
    // that nothing of the material path takes part in the reference image.
    d3d->SetVertexShader(program);
    d3d->SetPixelShader(nullptr);
    d3d->SetVertexShaderConstantF(0, geomToClip.m.data(), 4);
    d3d->SetVertexShaderConstantF(4, colour, 1);
    d3d->SetRenderState(D3DRS_ZENABLE, 0);
    d3d->SetVertexDeclaration(declaration->GetD3DDeclaration());
    d3d->SetStreamSource(0,
                         static_cast<IDirect3DVertexBuffer9*>(
                             ProgramTestD3DObject(vertices.Get(), nKRGraphic4::kD3DVertexBufferQuery)),
                         0, ProgramTestGeometry::kStride);
    d3d->SetIndices(static_cast<IDirect3DIndexBuffer9*>(
        ProgramTestD3DObject(indices.Get(), nKRGraphic4::kD3DIndexBufferQuery)));
    d3d->BeginScene();
    ASSERT_EQ(d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    d3d->EndScene();
    // The program is unbound from the device before the reference that CreateVertexShader returned
    // is given up.
    d3d->SetVertexShader(nullptr);
    program->Release();
    const std::vector<uint32_t> direct = ReadBackBufferPixels(d3d);
    EXPECT_EQ(drawn, direct);
    // Equal images would also result if neither draw produced anything, so the pixels that differ
    // from the clear colour are counted as well. The mask leaves out alpha.
    size_t covered = 0;
    for (uint32_t pixel : drawn) covered += (pixel & 0xffffff) != (kClearColour & 0xffffff);
    // The quad covers 0.75 x 0.5 of a quarter of the target, in the program's colour.
    EXPECT_GT(covered, drawn.size() / 14);
    // The unit quad shrinks to 0.75 x 0.5 = 0.375 of a clip space area of 2 x 2 = 4, which is
    // about 0.094 of the target. The bounds 1/14 (0.071) and 1/8 (0.125) lie on either side and
    // leave room for edge pixels. Moved by (0.25, 0.125), the quad spans -0.125 to 0.625 across
    // and -0.125 to 0.375 up, so none of it is clipped.
    EXPECT_LT(covered, drawn.size() / 8);
    // The colour (1, 0.5, 0.25) becomes ff, 80 and 40 in eight bits per channel. Alpha may read
    // back as ff or 00, so both are accepted.
    EXPECT_TRUE(std::set<uint32_t>(drawn.begin(), drawn.end()).count(0xffff8040u) ||
                std::set<uint32_t>(drawn.begin(), drawn.end()).count(0x00ff8040u))
        << std::hex << *std::set<uint32_t>(drawn.begin(), drawn.end()).begin();
}

}  // namespace materialprogramtest
