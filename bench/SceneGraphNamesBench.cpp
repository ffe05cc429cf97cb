// Interning names: the scene graph's name registry (intern with a reference, then
// release, under its lock) against a std::unordered_map from text to a count doing the
// same work on 100,000 names.
#include "bench/BenchRatio.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Both benchmarks take each name through the same life in four passes over the whole list: enter
// it with one reference, add a second, then drop both. The names come from one shared list built
// on first use, and the handles found in the first pass (indices or map iterators) serve the other
// three, so text is looked up once per name and iteration.
constexpr int kNames = 100000;

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        out.reserve(kNames);
        // The multiplier spreads the numbers out while keeping the names distinct; the largest
        // product, 99,999 * 7,919 = 791,892,081, still fits an int.
        for (int i = 0; i < kNames; ++i) out.push_back("object-part_" + std::to_string(i * 7919) + "_txmt");
        return out;
    }();
    return names;
}

void BM_NameRegistry(benchmark::State& state) {
    cKRSceneGraphNameRegistry* registry = cKRSceneGraphNameRegistry::Get();
    // Init comes before the first intern and Shutdown after the last release, both outside the
    // timed loop.
    registry->Init();
    const std::vector<std::string>& names = Names();
    std::vector<int32_t> indices(names.size());
    for (auto _ : state) {
        for (size_t i = 0; i < names.size(); ++i) indices[i] = registry->InternReferenced(names[i].c_str(), true);
        for (int32_t index : indices) registry->AddRefIndex(index);
        for (int32_t index : indices) registry->ReleaseIndex(index);
        for (int32_t index : indices) registry->ReleaseIndex(index);
    }
    benchmark::DoNotOptimize(indices.data());
    registry->Shutdown();
}
BENCHMARK(BM_NameRegistry)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapReference(benchmark::State& state) {
    const std::vector<std::string>& names = Names();
    std::unordered_map<std::string, int> counts;
    std::vector<std::unordered_map<std::string, int>::iterator> entries(names.size());
    for (auto _ : state) {
        for (size_t i = 0; i < names.size(); ++i) {
            entries[i] = counts.try_emplace(names[i], 0).first;
            ++entries[i]->second;
        }
        for (auto entry : entries) ++entry->second;
        for (auto entry : entries) --entry->second;
        // A name's count goes 1, 2, 1, 0 over the four loops. Erasing at 0 empties the map, so the
        // next iteration has to insert all names again.
        for (auto entry : entries)
            if (--entry->second == 0) counts.erase(entry);
    }
    benchmark::DoNotOptimize(counts.size());
}
BENCHMARK(BM_UnorderedMapReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_NameRegistry", "BM_UnorderedMapReference"}});
}
