// The fixed-size block allocator against glibc malloc and the framework heap in the same
// run, on the churn it is made for: bursts of small objects made and dropped in mixed order.
#include "bench/BenchRatio.h"
#include "framework/com/KRMemory.h"
#include "graphics/base/KRFixedSizeAllocator.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr int kBurst = 64;
constexpr size_t kObjectSize = 32;

// Allocates a burst, frees every other block, refills, then frees all.
template <class Allocate, class Free>
void Churn(benchmark::State& state, Allocate allocate, Free release) {
    std::vector<void*> blocks(kBurst);
    for (auto _ : state) {
        for (void*& block : blocks) block = allocate();
        for (int i = 0; i < kBurst; i += 2) release(blocks[i]);
        for (int i = 0; i < kBurst; i += 2) blocks[i] = allocate();
        for (void* block : blocks) release(block);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * kBurst * 3 / 2);
}

void BM_FixedSizeAllocator(benchmark::State& state) {
    cKRFixedSizeAllocator pool(kObjectSize);
    Churn(state, [&] { return pool.Allocate(); }, [&](void* block) { pool.Free(block); });
}
BENCHMARK(BM_FixedSizeAllocator);

void BM_SystemMalloc(benchmark::State& state) {
    Churn(state, [] { return std::malloc(kObjectSize); }, [](void* block) { std::free(block); });
}
BENCHMARK(BM_SystemMalloc);

void BM_FrameworkHeap(benchmark::State& state) {
    Churn(state, [] { return KRMemoryAllocate(kObjectSize); }, [](void* block) { KRMemoryFree(block); });
}
BENCHMARK(BM_FrameworkHeap);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_FixedSizeAllocator", "BM_SystemMalloc"},
        {"BM_FixedSizeAllocator", "BM_FrameworkHeap"},
    });
}
