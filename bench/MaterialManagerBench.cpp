// Materials by name: the material manager's AcquireMaterial of 100,000 registered names
// written in mixed case, against std::unordered_map<std::string, int> look-ups of the
// same names lower-cased (the folding done per look-up, as the manager must).
#include "bench/BenchRatio.h"
#include "materials/definitions/MaterialDefinition.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The numbers in the names reach 99,999 * 7919 = 791,892,081, which fits an int; a count above
// 271,182 would overflow the product.
constexpr int kNames = 100000;

// Mixed case: every other letter upper-cased.
const std::vector<std::string>& Names() {
    // Built on the first call and then shared, so both benchmarks look up identical strings in the
    // same order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        out.reserve(kNames);
        for (int i = 0; i < kNames; ++i) {
            std::string name = "wood-panel_" + std::to_string(i * 7919) + "_material";
            // Even positions are raised, so i = 1 gives "WoOd-pAnEl_7919_MaTeRiAl"; the cast
            // matters because toupper is undefined for negative char values.
            for (size_t c = 0; c < name.size(); c += 2) name[c] = char(std::toupper(static_cast<unsigned char>(name[c])));
            out.push_back(name);
        }
        return out;
    }();
    return names;
}

std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The library may call this function several times while choosing an iteration count, so each call
// sets up and shuts down the registry and manager itself; only the state loop is timed.
void BM_AcquireMaterial(benchmark::State& state) {
    cKRSceneGraphNameRegistry::Get()->Init();
    cKRSceneGraphMaterialManager* manager = GetKRSceneGraphMaterialManager();
    manager->Init();
    const std::vector<std::string>& names = Names();
    for (const std::string& name : names) {
        cKRAutoRef<cIMaterialDefinition> definition(static_cast<cIMaterialDefinition*>(new cMaterialDefinition));
        definition->SetName(name.c_str());
        manager->RegisterDefinition(definition.Get(), cKRSceneGraphMaterialManager::kLoadedFlags);
    }
    int64_t sum = 0;
    for (auto _ : state) {
        for (const std::string& name : names) sum += manager->AcquireMaterial(name.c_str());
    }
    benchmark::DoNotOptimize(sum);
    manager->Shutdown();
    cKRSceneGraphNameRegistry::Get()->Shutdown();
}
// One iteration is 100,000 look-ups, so 1 ms reported means 10 ns per name.
BENCHMARK(BM_AcquireMaterial)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapReference(benchmark::State& state) {
    const std::vector<std::string>& names = Names();
    std::unordered_map<std::string, int> indices;
    for (int i = 0; i < kNames; ++i) indices.emplace(Lower(names[size_t(i)]), i);
    // One pass adds 0 to 99,999, or 4,999,950,000, which needs 64 bits.
    int64_t sum = 0;
    for (auto _ : state) {
        // The result is dereferenced without an end check because every name was inserted above
        // under the same folding.
        for (const std::string& name : names) sum += indices.find(Lower(name))->second;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_UnorderedMapReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_AcquireMaterial", "BM_UnorderedMapReference"}});
}
