// The material parser's own overhead: the definitions of 1,000 generated materials (six
// properties each) run through the parser's attribute pass, which enters the material's
// namespace, sets its variables and runs its definition macro, then releases the results,
// against the same steps done by hand on a plain command parser with the same script.
#include "bench/BenchRatio.h"
#include "bench/MaterialPlainParserRun.h"
#include "framework/files/KRNullStream.h"
#include "materials/definitions/MaterialDefinition.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <string>
#include <vector>

namespace {

constexpr int kMaterials = 1000;
constexpr int kProperties = 6;
constexpr int kDefinitions = 8;

std::string Script() {
    std::string script;
    for (int d = 0; d < kDefinitions; ++d) {
        script += "define Standard" + std::to_string(d) + "()\n";
        script += " seti level \"${p0} + ${p1} * 2\"\n";
        script += " if (${level} > 100)\n  set tone high\n else\n  set tone low\n endif\n";
        script += "enddef\n";
    }
    return script;
}

void Load(cKRCommandParser* parser) {
    parser->Init(true);
    parser->SetTraceStream(new cKRNullOStream);
    std::string script = Script();
    parser->ParseBuffer(script.data(), static_cast<uint32_t>(script.size()), "bench");
}

const std::vector<cKRAutoRef<cMaterialDefinition>>& Materials() {
    static const std::vector<cKRAutoRef<cMaterialDefinition>> materials = [] {
        cKRSceneGraphNameRegistry::Get()->Init();  // definitions intern their names
        std::vector<cKRAutoRef<cMaterialDefinition>> out;
        for (int i = 0; i < kMaterials; ++i) {
            cKRAutoRef<cMaterialDefinition> d(new cMaterialDefinition);
            static_cast<cIMaterialDefinition*>(d.Get())->SetName(("material_" + std::to_string(i)).c_str());
            d->SetMaterialType(("Standard" + std::to_string(i % kDefinitions)).c_str());
            for (int p = 0; p < kProperties; ++p)
                d->SetProperty(("p" + std::to_string(p)).c_str(), std::to_string(i * 31 + p).c_str());
            out.push_back(d);
        }
        return out;
    }();
    return materials;
}

void BM_MaterialParser(benchmark::State& state) {
    cKRAutoRef<cKRSceneGraphMaterialParser> parser(static_cast<cKRSceneGraphMaterialParser*>(
        static_cast<cIKRCommandParser*>(cKRSceneGraphMaterialParser::Create())));
    Load(parser.Get());
    const auto& materials = Materials();
    for (auto _ : state) {
        for (const auto& material : materials) {
            benchmark::DoNotOptimize(parser->ParseMaterialAttributes(material.Get()));
            parser->ReleaseAttributeResults();
        }
    }
}
BENCHMARK(BM_MaterialParser)->Unit(benchmark::kMillisecond);

// The same namespace, variables and macro run on the plain parser.
void BM_PlainParserReference(benchmark::State& state) {
    cKRAutoRef<cKRCommandParser> parser(
        static_cast<cKRCommandParser*>(static_cast<cIKRCommandParser*>(cKRCommandParser::Create())));
    Load(parser.Get());
    const auto& materials = Materials();
    for (auto _ : state) {
        for (const auto& material : materials) {
            cIMaterialDefinition* face = material.Get();
            KRBenchRunMaterialOnPlainParser(parser.Get(), face);
        }
    }
}
BENCHMARK(BM_PlainParserReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_MaterialParser", "BM_PlainParserReference"}});
}
