// Runs a material definition's script from arbitrary "_txmt" values: the input splits at
// NUL bytes into the material type, the material name and property (name, value) pairs.
// The script defines a few definitions that read the properties, some through the
// material blocks (attributes, preCreate, shader blocks with passes and controllers) and a
// material definition block; attributes, shaders and error shaders are built from the
// material, and the global variables must come out untouched.
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRNullStream.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/PersistFuzzSupport.h"
#include "materials/KRMaterialsLibrary.h"
#include "materials/definitions/MaterialDefinition.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxLen = 1 << 12;
constexpr size_t kMaxProperties = 64;

constexpr char kScript[] =
    "set guard safe\n"
    "define Show()\n"
    " trace \"${currentMaterialName}\"\n"
    " if ${colour} == 1\n"
    "  trace one\n"
    " endif\n"
    "enddef\n"
    "define Echo()\n"
    " trace \"${name} ${value}\"\n"
    "enddef\n"
    "define Empty()\n"
    "enddef\n"
    "define Blocks()\n"
    " material\n"
    "  attributes\n"
    "   attribute ${name} float2 ${value}\n"
    "   attribute tint ${colour}\n"
    "  end\n"
    "  preCreate -viewerRenderType ${value} -lights ${name} ${colour}\n"
    "  shader -layer ${value}\n"
    "   validateRenderShaderContext -vertexFormat ${name} ${value} required -numLights point ${colour}\n"
    "   supportedRenderShaderContexts -lightCounts ${name} ${value}\n"
    "   pass -fixedFunction\n"
    "    colorScalar @${name} ${value} -applyShapeColor ${colour}\n"
    "    ffMatCoef -amb ${value} -specPow @${name}\n"
    "   end\n"
    "  end\n"
    " end\n"
    "enddef\n"
    "materialDefinition fuzzed\n"
    " setDefinition Blocks\n"
    " addParam value 1\n"
    "end\n";

cKRSceneGraphMaterialParser* Parser() {
    static cKRSceneGraphMaterialParser* const sParser = [] {
        // The component system with the material classes: the blocks make their tables,
        // shader sets and controllers by class id.
        PersistFuzzReader([] { KRLinkMaterialsLibrary(); });
        cKRSceneGraphNameRegistry::Get()->Init();  // definitions intern their names
        auto* parser = static_cast<cKRSceneGraphMaterialParser*>(
            static_cast<cIKRCommandParser*>(cKRSceneGraphMaterialParser::Create()));
        parser->AddRef();  // lives for the process
        parser->Init(true);
        parser->SetTraceStream(new cKRNullOStream);
        std::string script = kScript;
        parser->ParseBuffer(script.data(), static_cast<uint32_t>(script.size()), "fuzz");
        return parser;
    }();
    return sParser;
}

std::vector<std::string> Fields(const uint8_t* data, size_t size) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (fields.size() >= 2 + 2 * kMaxProperties) break;
            fields.emplace_back();
        } else {
            fields.back().push_back(static_cast<char>(data[i]));
        }
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cKRSceneGraphMaterialParser* parser = Parser();
    const std::vector<std::string> fields = Fields(data, size);
    cKRAutoRef<cMaterialDefinition> material(new cMaterialDefinition);
    cIMaterialDefinition* face = material.Get();
    face->SetMaterialType(fields[0].c_str());
    face->SetName(fields.size() > 1 ? fields[1].c_str() : "");
    for (size_t i = 2; i + 1 < fields.size(); i += 2) face->SetProperty(fields[i].c_str(), fields[i + 1].c_str());

    parser->ParseMaterialAttributes(face);
    parser->ReleaseAttributeResults();
    cKRAutoRef<cIKRSceneGraphShader> shader;
    parser->CreateShader(shader.Receive(), face, nullptr, cKRRenderShaderContext{});
    shader.Reset();
    parser->CreateErrorShader(shader.Receive(), face, nullptr, cKRRenderShaderContext{}, 3);
    // Nothing a material holds may reach outside its own namespace.
    const char* guard = parser->GetVariable("guard");
    if (guard == nullptr || std::strcmp(guard, "safe") != 0 || parser->GetNamespace()[0] != '\0') std::abort();
    return 0;
}
