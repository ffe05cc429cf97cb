// Runs arbitrary lines of the material language's render-state, texture, render-target and
// texture-transform commands inside a pass (fixed-function or not, chosen by the first
// byte) and inside a default state, then builds the material's shader. Only lines whose
// first word is one of those commands (or opens or ends a stage) are kept, so that the
// general language (macros, loops) stays out. Nothing may crash, and the parser must come
// back to top level with no default state left over.
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRNullStream.h"
#include "framework/script/KRCommandError.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/PersistFuzzSupport.h"
#include "materials/KRMaterialsLibrary.h"
#include "materials/definitions/MaterialDefinition.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr size_t kMaxLen = 1 << 12;
constexpr size_t kMaxLines = 64;

const std::set<std::string>& StateScriptCommands() {
    static const std::set<std::string> sCommands = {
        "cullmode", "fillmode", "shading", "colorWriteEnable", "alphaBlend", "alphaTest", "alphaTestFunction",
        "depthTest", "depthTestFunction", "stencil", "stencilFunction", "stencilOperation", "fog", "addSpecular",
        "texCoordInterpolation", "ffPerVertexColor", "renderTarget", "textureAddressing", "texture",
        "textureFilter", "textureFilterHint", "textureMIPFilter", "textureMIPFilterHint", "ffTextureCoordsSource",
        "textureTransformType", "textureBlend", "ffTextureMatrix", "textureTileAnimation",
        "textureMatrixAnimation", "outVertexFormat", "stage", "end"};
    return sCommands;
}

cKRSceneGraphMaterialParser* StateScriptParser() {
    static cKRSceneGraphMaterialParser* const sParser = [] {
        PersistFuzzReader([] { KRLinkMaterialsLibrary(); });
        cKRSceneGraphNameRegistry::Get()->Init();
        auto* parser = static_cast<cKRSceneGraphMaterialParser*>(
            static_cast<cIKRCommandParser*>(cKRSceneGraphMaterialParser::Create()));
        parser->AddRef();  // lives for the process
        parser->Init(true);
        parser->SetTraceStream(new cKRNullOStream);
        return parser;
    }();
    return sParser;
}

// The kept lines: printable bytes only, first word a command of the set.
std::string StateScriptLines(const uint8_t* data, size_t size) {
    std::string kept, line;
    size_t lines = 0;
    for (size_t i = 0; i <= size && lines < kMaxLines; ++i) {
        if (i < size && data[i] != '\n') {
            if (data[i] >= 0x20 && data[i] < 0x7f) line.push_back(static_cast<char>(data[i]));
            continue;
        }
        const size_t start = line.find_first_not_of(' ');
        const std::string word = start == std::string::npos ? "" : line.substr(start, line.find(' ', start) - start);
        if (StateScriptCommands().count(word) != 0) {
            kept += line + "\n";
            ++lines;
        }
        line.clear();
    }
    return kept;
}

// A line's error ends the buffer (the parser logged it).
void StateScriptRun(cKRSceneGraphMaterialParser* parser, std::string script) {
    try {
        parser->ParseBuffer(script.data(), static_cast<uint32_t>(script.size()), "fuzz");
    } catch (const nKRCommandParser::cError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cKRSceneGraphMaterialParser* parser = StateScriptParser();
    if (size == 0) return 0;
    const bool fixedFunction = (data[0] & 1) != 0;
    const std::string lines = StateScriptLines(data + 1, size - 1);
    StateScriptRun(parser, "defaultState 0\n" + lines + "end\n");
    StateScriptRun(parser, "define Fuzzed()\n material\n  shader\n   pass" +
                               std::string(fixedFunction ? " -fixedFunction\n" : "\n") + lines +
                               "   end\n  end\n end\nenddef\n");
    cKRAutoRef<cMaterialDefinition> material(new cMaterialDefinition);
    cIMaterialDefinition* face = material.Get();
    face->SetMaterialType("Fuzzed");
    face->SetName("fuzzed");
    cKRAutoRef<cIKRSceneGraphShader> shader;
    parser->CreateShader(shader.Receive(), face, nullptr, cKRRenderShaderContext{});
    parser->ClearDefaultStates();
    if (parser->GetMode() != cKRSceneGraphMaterialParser::kModeTopLevel || parser->GetShaderSet() != nullptr)
        std::abort();
    return 0;
}
