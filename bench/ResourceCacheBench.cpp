// The ageing resource cache against std::unordered_map with the same keys: finding and
// inserting 100,000 resources, and one scheduled ageing step over a cache of 100,000
// entries against one full walk of the map (what an unbounded ageing pass would cost).
#include "bench/BenchRatio.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/managers/KRResourceCache.h"

#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kEntries = 100000;

class BenchResource final : public cKRPersistResource {};

// Keys shaped like a game's: a few types, a few hundred groups, scattered instances.
const std::vector<cKRResKey>& Keys() {
    static const std::vector<cKRResKey> keys = [] {
        std::mt19937 random(7);
        std::vector<cKRResKey> out;
        out.reserve(kEntries);
        for (uint32_t i = 0; i < kEntries; ++i)
            out.emplace_back(0x53545223 + i % 7, 0x7f000000 | (random() % 300), random(), 0);
        return out;
    }();
    return keys;
}

// One resource per key, held by the benchmark for the whole run.
const std::vector<cIKRPersistResource*>& Resources() {
    static const std::vector<cIKRPersistResource*> resources = [] {
        std::vector<cIKRPersistResource*> out;
        for (uint32_t i = 0; i < kEntries; ++i) {
            auto* resource = new BenchResource;
            resource->AddRef();
            out.push_back(resource);
        }
        return out;
    }();
    return resources;
}

cKRResourceCache* FilledCache() {
    auto* cache = new cKRResourceCache;
    cache->AddRef();
    for (uint32_t i = 0; i < kEntries; ++i) cache->Insert(Keys()[i], Resources()[i]);
    return cache;
}

using tReferenceMap = std::unordered_map<cKRResKey, cIKRPersistResource*, cKRResKeyHash>;

// Builds the keys and resources before timing starts.
void Prepare() {
    Keys();
    Resources();
}

void BM_CacheInsert(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        auto* cache = new cKRResourceCache;
        cache->AddRef();
        for (uint32_t i = 0; i < kEntries; ++i) cache->Insert(Keys()[i], Resources()[i]);
        state.PauseTiming();
        cache->Clear();
        cache->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_UnorderedMapInsert(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        tReferenceMap map(100);
        for (uint32_t i = 0; i < kEntries; ++i) {
            Resources()[i]->AddRef();
            map.emplace(Keys()[i], Resources()[i]);
        }
        state.PauseTiming();
        for (auto& entry : map) entry.second->Release();
        map.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_CacheFind(benchmark::State& state) {
    Prepare();
    cKRResourceCache* cache = FilledCache();
    for (auto _ : state) {
        for (const cKRResKey& key : Keys()) {
            cIKRPersistResource* found = nullptr;
            cache->Find(key, &found);
            found->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    cache->Clear();
    cache->Release();
}

void BM_UnorderedMapFind(benchmark::State& state) {
    tReferenceMap map(100);
    for (uint32_t i = 0; i < kEntries; ++i) map.emplace(Keys()[i], Resources()[i]);
    for (auto _ : state) {
        for (const cKRResKey& key : Keys()) {
            cIKRPersistResource* found = map.find(key)->second;
            found->AddRef();
            found->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// The entries are held elsewhere, so steps examine and promote but never evict: the
// cache stays at 100,000 entries. Timed over the first 1,000 steps of a freshly filled
// cache, while entries still spread over all four lists (later, all of them sit on
// list 3 and a step costs even less).
constexpr int kStepsPerFill = 1000;

void BM_CacheAgeStep(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        state.PauseTiming();
        cKRResourceCache* cache = FilledCache();
        state.ResumeTiming();
        for (int step = 0; step < kStepsPerFill; ++step) benchmark::DoNotOptimize(cache->AdvanceSchedule(false));
        state.PauseTiming();
        state.counters["entries"] = cache->GetEntryCount();
        cache->Clear();
        cache->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kStepsPerFill);
}

void BM_FullWalkReference(benchmark::State& state) {
    Prepare();
    tReferenceMap map(100);
    for (uint32_t i = 0; i < kEntries; ++i) map.emplace(Keys()[i], Resources()[i]);
    for (auto _ : state) {
        uint64_t held = 0;
        for (auto& entry : map) held += entry.second->GetRefCount() > 1;
        benchmark::DoNotOptimize(held);
    }
}

BENCHMARK(BM_CacheInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheAgeStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullWalkReference)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_CacheInsert", "BM_UnorderedMapInsert"},
        {"BM_CacheFind", "BM_UnorderedMapFind"},
        {"BM_CacheAgeStep", "BM_FullWalkReference"},
    });
}
