#include "bench/BenchRatio.h"
#include "framework/log/KRDebugHelp.h"
#include "framework/log/KRMemoryReport.h"

#include <benchmark/benchmark.h>
#include <execinfo.h>

namespace {

// Allocation tracking with sites: one stack capture, the recent-stack lookup and the
// counters per allocation, repeated from one call site as allocators do.
void BM_OnAllocTrackingSites(benchmark::State& state) {
    cKRMemoryReport report;
    int32_t index = -1;
    report.Register("Bench", &index, true, false, 1024, nullptr);
    int32_t id = 0;
    for (auto _ : state) {
        report.OnAlloc(index, 64, ++id);
        report.OnFree(index, 64, id);
    }
}
BENCHMARK(BM_OnAllocTrackingSites);

// The reference: the C library's own stack capture of as many frames.
void BM_BacktraceReference(benchmark::State& state) {
    void* frames[56];
    for (auto _ : state) benchmark::DoNotOptimize(backtrace(frames, 56));
}
BENCHMARK(BM_BacktraceReference);

// Counting without sites: the cost every allocation pays.
void BM_OnAllocCountingOnly(benchmark::State& state) {
    cKRMemoryReport report;
    int32_t index = -1;
    report.Register("Bench", &index, false, false, 0, nullptr);
    int32_t id = 0;
    for (auto _ : state) {
        report.OnAlloc(index, 64, ++id);
        report.OnFree(index, 64, id);
    }
}
BENCHMARK(BM_OnAllocCountingOnly);

}  // namespace

int main(int argc, char** argv) {
    KRLoadDebugHelp();
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_OnAllocTrackingSites", "BM_BacktraceReference"}});
}
