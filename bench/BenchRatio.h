#pragma once
// A console reporter that also keeps each benchmark's time per iteration, so a benchmark
// program can print how its code compares with the reference timed in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class cBenchRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                mTimes[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    // "ratio ours / reference = t(ours) / t(reference)"; below 1 is faster. Nothing when
    // either did not run.
    void PrintRatio(const char* ours, const char* reference) const {
        auto a = mTimes.find(ours);
        auto b = mTimes.find(reference);
        if (a == mTimes.end() || b == mTimes.end() || b->second <= 0) return;
        std::printf("ratio %-36s / %-28s = %.2f\n", ours, reference, a->second / b->second);
    }

private:
    std::map<std::string, double> mTimes;
};

// A benchmark program's whole entry: runs the benchmarks the command line selects, then
// prints each (ours, reference) pair's ratio. Answers the process exit code.
inline int KRRunBenchmarksWithRatios(int argc, char** argv,
                                     const std::vector<std::pair<const char*, const char*>>& ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    cBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [ours, reference] : ratios) reporter.PrintRatio(ours, reference);
    benchmark::Shutdown();
    return 0;
}
