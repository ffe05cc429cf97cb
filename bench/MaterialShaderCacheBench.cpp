// The shader cache's build of 1,000 generated materials (GetShader for one context each,
// after a flush) on the stand-in device, against the same definition scripts run through
// the plain command parser with the material commands stubbed: the cost of building shaders
// beyond running their scripts. Building a shader also binds and validates it on the device
// (state block, vertex declaration, test draw), which the stubbed scripts never reach; the
// second reference adds that same device work, done by the shader class itself on the shader
// each material's script describes, so its ratio is the parser's own overhead.
#include "bench/BenchRatio.h"
#include "bench/MaterialPlainParserRun.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRNullStream.h"
#include "framework/script/KRCommandSet.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/tests/CurrentDeviceEventSystem.h"
#include "graphics/tests/FakeDevice.h"
#include "materials/KRMaterialsLibrary.h"
#include "materials/definitions/MaterialDefinition.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"
#include "materials/shaders/KRMaterialShaderSet.h"
#include "materials/shaders/ShaderControllerColor.h"
#include "materials/shaders/ShaderControllerFixedFunctionPass.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <string>
#include <vector>

namespace {

constexpr int kMaterials = 1000;
constexpr int kDefinitions = 8;
constexpr int kProperties = 4;

// Definitions with a failing first block (render type 3 required) and a fixed-function
// second one whose colour comes from the material's properties.
std::string CacheBenchScript() {
    std::string script;
    for (int d = 0; d < kDefinitions; ++d) {
        script += "define Standard" + std::to_string(d) + "()\n";
        script += " material\n  attributes\n   attribute tint float3 (${p0}, ${p1}, ${p2})\n  end\n";
        script += "  shader\n   validateRenderShaderContext -viewerRenderType 3\n";
        script += "   pass -fixedFunction\n   end\n  end\n";
        script += "  shader -layer " + std::to_string(d % 3) + "\n";
        script += "   pass -fixedFunction\n    colorScalar (${p0} / 4000, 0.5, 0.25)\n   end\n  end\n end\n";
        script += "enddef\n";
    }
    return script;
}

void CacheBenchLoad(cKRCommandParser* parser) {
    parser->SetTraceStream(new cKRNullOStream);
    std::string script = CacheBenchScript();
    parser->ParseBuffer(script.data(), static_cast<uint32_t>(script.size()), "bench");
}

// The framework, the stand-in device made current, its device state and a vertex format.
struct sCacheBenchWorld {
    nKRGraphic4::testing::StandInDirect3D standIn{64, 32};
    nKRGraphic4::testing::FakeDevice* device = nullptr;
    cKRAutoRef<nKRGraphic4::cIDevice> held;
    cKRAutoRef<nKRGraphic4::cDeviceState> state;
    cKRAutoRef<nKRGraphic4::cIVertexFormat> format;
    cKRAutoRef<cKRSceneGraphMaterialParser> parser;
    std::vector<cKRAutoRef<cMaterialDefinition>> definitions;
    std::vector<int32_t> indices;

    sCacheBenchWorld() {
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRLinkMaterialsLibrary();
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRGraphic4DXCOMDirector());
        device = new nKRGraphic4::testing::FakeDevice(standIn.device);
        held = device;
        standIn.device->GetDeviceCaps(&device->caps->currentCaps);
        device->caps->hasCurrentCaps = true;
        device->caps->hardwareCaps = device->caps->softwareCaps = &device->caps->currentCaps;
        auto* system = new CurrentDeviceEventSystem;
        system->device = device;
        framework->AddSystemService(system);
        state = new nKRGraphic4::cDeviceState(device, device->caps);
        state->InitializeFromDevice(standIn.device);
        device->deviceState = state;
        cKRSceneGraphNameRegistry::Get()->Init();
        nKRGraphic4::cIVertexFormatRegistry* registry = nKRGraphic4::GetVertexFormatRegistry();
        registry->BeginFormat();
        registry->AddElement(0, nKRGraphic4::kElementFloat3, nKRGraphic4::kComponentPos, 0);
        registry->CommitFormat(format.Receive());
        parser = static_cast<cKRSceneGraphMaterialParser*>(
            static_cast<cIKRCommandParser*>(cKRSceneGraphMaterialParser::Create()));
        parser->Init(true);
        CacheBenchLoad(parser.Get());
        cKRSceneGraphMaterialManager* manager = GetKRSceneGraphMaterialManager();
        manager->SetMaterialParser(parser.Get());
        manager->Init();
        for (int i = 0; i < kMaterials; ++i) {
            cKRAutoRef<cMaterialDefinition> d(new cMaterialDefinition);
            static_cast<cIMaterialDefinition*>(d.Get())->SetName(("material_" + std::to_string(i)).c_str());
            d->SetMaterialType(("Standard" + std::to_string(i % kDefinitions)).c_str());
            for (int p = 0; p < kProperties; ++p)
                d->SetProperty(("p" + std::to_string(p)).c_str(), std::to_string(i * 31 + p).c_str());
            indices.push_back(manager->RegisterDefinition(d.Get(), 0));
            definitions.push_back(d);
        }
    }
    cKRRenderShaderContext Context() const {
        cKRRenderShaderContext context;
        context.words[2] = cKRRenderShaderContext::MakeFlagsWord(0, uint32_t(format->GetId()), 0, 0, 0);
        return context;
    }
};

sCacheBenchWorld& CacheBenchWorld() {
    static sCacheBenchWorld* const world = new sCacheBenchWorld;  // lives for the process
    return *world;
}

void BM_ShaderCacheGetShader(benchmark::State& state) {
    sCacheBenchWorld& world = CacheBenchWorld();
    cKRSceneGraphMaterialManager* manager = GetKRSceneGraphMaterialManager();
    const cKRRenderShaderContext context = world.Context();
    for (auto _ : state) {
        manager->FlushShaders(nullptr, 0);
        for (int32_t index : world.indices)
            if (manager->GetShader(index, context, false, 0, 0) == nullptr) state.SkipWithError("no shader");
    }
}
BENCHMARK(BM_ShaderCacheGetShader)->Unit(benchmark::kMillisecond);

// A command that does nothing; a block command that only opens its block.
class cCacheBenchStub final : public cKRCommand {
public:
    explicit cCacheBenchStub(const char* name) : mName(name) {}
    const char* GetName() override { return mName; }
    int32_t Execute(cKRCommandArgs&) override { return 0; }

private:
    const char* mName;
};
class cCacheBenchBlock final : public cKRCommandSet {
public:
    explicit cCacheBenchBlock(const char* name) : mName(name) {}
    const char* GetName() override { return mName; }
    int32_t Execute(cKRCommandArgs&) override {
        GetParser()->PushCommandSet(this);
        return 0;
    }

private:
    const char* mName;
};

// The plain parser with the material commands stubbed and the benchmark's scripts loaded.
cKRAutoRef<cKRCommandParser> StubbedParser() {
    cKRAutoRef<cKRCommandParser> parser(
        static_cast<cKRCommandParser*>(static_cast<cIKRCommandParser*>(cKRCommandParser::Create())));
    parser->Init(true);
    for (const char* name : {"material", "attributes", "shader", "pass"}) {
        cKRAutoRef<cIKRCommand> block(new cCacheBenchBlock(name));
        parser->AddCommand(block.Get());
    }
    for (const char* name : {"attribute", "validateRenderShaderContext", "colorScalar"}) {
        cKRAutoRef<cIKRCommand> stub(new cCacheBenchStub(name));
        parser->AddCommand(stub.Get());
    }
    CacheBenchLoad(parser.Get());
    return parser;
}

void RunStubbedScript(cKRCommandParser* parser, cIMaterialDefinition* material) {
    parser->PurgeNamespace((std::string(material->GetName()) + ":").c_str());
    KRBenchRunMaterialOnPlainParser(parser, material);
}

// The same scripts in the materials' namespaces with their variables, on the plain parser.
void BM_PlainParserStubbedReference(benchmark::State& state) {
    sCacheBenchWorld& world = CacheBenchWorld();
    cKRAutoRef<cKRCommandParser> parser = StubbedParser();
    for (auto _ : state)
        for (const auto& material : world.definitions) RunStubbedScript(parser.Get(), material.Get());
}
BENCHMARK(BM_PlainParserStubbedReference)->Unit(benchmark::kMillisecond);

// What material i's script describes once its first shader block is refused (the context
// lacks render type 3): the second block's layer and one fixed-function pass coloured from
// the material's first property. Made before timing: describing is the parser's work.
cKRAutoRef<cIKRMaterialShaderSet> DescribedShader(int i) {
    cKRAutoRef<cIKRMaterialShaderSet> set;
    cKRAutoRef<cIShaderController> fixed;
    cKRAutoRef<cIShaderController> colour;
    if (!KRCreateInstance(cKRMaterialShaderSet::kCLSID, set.Receive()) ||
        !KRCreateInstance(cShaderControllerFixedFunctionPass::kCLSID, fixed.Receive()) ||
        !KRCreateInstance(cShaderControllerTextureLightColor::kCLSID, colour.Receive()))
        return {};
    set->SetLayer((i % kDefinitions) % 3);
    set->AddPassController(0, fixed.Get());
    set->SetVertexProgram(0, nullptr);
    cKRAutoRef<cIShaderControllerTextureLightColor> colourSetter;
    colour->QueryInterface(cIShaderControllerTextureLightColor::kIID, colourSetter.ReceiveVoid());
    sShaderColorSource rgb;
    rgb.rgb[0] = float(i * 31) / 4000.0f;
    rgb.rgb[1] = 0.5f;
    rgb.rgb[2] = 0.25f;
    colourSetter->SetColor(rgb, sShaderScalarSource{});
    set->AddPassController(0, colour.Get());
    return set;
}

// The device's share of building a shader: a new shader bound and validated on the device
// with the validation buffers the shader cache uses, as the shader block's end does.
bool BindAndValidate(cIKRMaterialShaderSet* set, const cKRRenderShaderContext& context) {
    cKRAutoRef<cIKRSceneGraphShader> shader;
    if (!KRCreateInstance(cIKRSceneGraphShader::kCLSID, shader.Receive()) || !shader) return false;
    return shader->InitDeviceResourcesAndValidate(nKRGraphic4::GetCurrentDevice(), set->GetDescription(),
                                                  GetKRSceneGraphMaterialManager()->GetValidationBuffers(), context,
                                                  false);
}

// The stubbed scripts, each followed by the device work its shader costs.
void BM_PlainParserStubbedWithDeviceWork(benchmark::State& state) {
    sCacheBenchWorld& world = CacheBenchWorld();
    cKRAutoRef<cKRCommandParser> parser = StubbedParser();
    const cKRRenderShaderContext context = world.Context();
    std::vector<cKRAutoRef<cIKRMaterialShaderSet>> described;
    for (int i = 0; i < kMaterials; ++i) described.push_back(DescribedShader(i));
    for (auto _ : state) {
        for (int i = 0; i < kMaterials; ++i) {
            RunStubbedScript(parser.Get(), world.definitions[size_t(i)].Get());
            if (!described[size_t(i)] || !BindAndValidate(described[size_t(i)].Get(), context))
                state.SkipWithError("the described shader did not validate");
        }
    }
}
BENCHMARK(BM_PlainParserStubbedWithDeviceWork)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_ShaderCacheGetShader", "BM_PlainParserStubbedReference"},
                                                   {"BM_ShaderCacheGetShader", "BM_PlainParserStubbedWithDeviceWork"}});
}
