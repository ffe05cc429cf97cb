// Runs arbitrary text as the body of a material's programmable pass: shaderProgram blocks
// with their sources, fragments and bindConstants records (no device: every build fails
// and the block falls back), then validates the pass's binding controller against 256
// registers and evaluates every record into exactly its own registers.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRNullStream.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/PersistFuzzSupport.h"
#include "materials/KRMaterialsLibrary.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"
#include "materials/shaders/KRMaterialShaderSet.h"
#include "materials/shaders/ShaderControllerBindConstants.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxLen = 1 << 12;
constexpr uint32_t kMaxRegisters = 256;

cKRSceneGraphMaterialParser* Parser() {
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

// Evaluates every record of the pass's binding controller when it validates.
void EvaluateBindings(cIKRMaterialShaderSet* set) {
    cKRAutoRef<cIShaderControllerBindConstants> found;
    if (!set->FindPassController(0, cIShaderControllerBindConstants::kIID, found.ReceiveVoid()) || !found) return;
    auto* controller = static_cast<cShaderControllerBindConstants*>(found.Get());
    if (!controller->InitDeviceResourcesAndValidate(nullptr, cKRRenderShaderContext{}, true, false)) return;
    cKRRenderContext context;
    cKRTransform transform;
    transform.SetScale(2.0f, 0.5f, 1.0f);
    cKRDisplayListEntry entry;
    entry.transform = &transform;
    for (const sShaderConstantBinding& binding : controller->Bindings()) {
        if (binding.count > kMaxRegisters) continue;
        // Exactly the binding's registers: the sanitizer sees any write past them.
        std::vector<float> floats(4 * size_t(binding.count));
        std::vector<int32_t> integers(4 * size_t(binding.count));
        ShaderConstantBindingEvaluateFloat(binding, context, entry, floats.data());
        ShaderConstantBindingEvaluateInteger(binding, context, entry, integers.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Dump and disassembly switches write files where the script says: not from a fuzzer.
    if (text.find("dumpSource") != std::string::npos || text.find("disassemble") != std::string::npos) return 0;
    cKRSceneGraphMaterialParser* parser = Parser();
    cKRAutoRef<cIKRMaterialShaderSet> set;
    if (!KRCreateInstance(cKRMaterialShaderSet::kCLSID, set.Receive()) || !set) std::abort();
    parser->SetMode(cKRSceneGraphMaterialParser::kModeShader);
    parser->SetShaderSet(set.Get());
    sKRMaterialBlockState& block = parser->BlockState();
    block = sKRMaterialBlockState{};
    block.inShader = block.inPass = true;
    block.passIndex = 0;
    try {
        parser->ParseBuffer(text.data(), static_cast<uint32_t>(text.size()), "fuzz");
    } catch (const nKRCommandParser::cError&) {
    }
    parser->RecoverAfterError();
    EvaluateBindings(set.Get());
    parser->SetShaderSet(nullptr);
    parser->SetPixelConstantTable(nullptr);
    parser->SetMode(cKRSceneGraphMaterialParser::kModeTopLevel);
    parser->BlockState() = sKRMaterialBlockState{};
    return 0;
}
