#pragma once
// A console reporter that also keeps each benchmark's time per iteration and its counters,
// so a benchmark program can print how its code compares with the reference timed in the
// same run. A pair that yields no ratio (a side failed, or did not run though every
// benchmark was selected) prints its reason instead and fails the program, so a reference
// that cannot run is never passed over in silence.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// One comparison: ours against its reference, by time per iteration or, when counter is
// given, by that counter's value (a lateness, a resident size).
struct sBenchRatio {
    std::string ours, reference;
    const char* counter = nullptr;
};

class cBenchRatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that saved output and its ratio lines stay plain text.
    cBenchRatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            sResult& result = mResults[run.benchmark_name()];
            result.failure = run.error_occurred ? "failed: " + run.error_message : std::string();
            if (run.error_occurred) mFailed = true;
            if (run.iterations > 0) result.time = run.real_accumulated_time / double(run.iterations);
            result.counters = run.counters;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // "ratio ours / reference = t(ours) / t(reference)" (below 1 is faster), or that pair's
    // reason for having none.
    void PrintRatio(const sBenchRatio& pair) {
        const char* measure = pair.counter ? pair.counter : "time";
        double ours = 0, reference = 0;
        std::string why = Value(pair.ours, pair.counter, ours);
        if (why.empty()) why = Value(pair.reference, pair.counter, reference);
        if (why.empty() && reference <= 0) why = pair.reference + "'s " + measure + " is not above 0";
        if (why == kNotSelected) return;
        if (!why.empty()) {
            mFailed = true;
            std::printf("ratio %-36s / %-28s = none: %s\n", pair.ours.c_str(), pair.reference.c_str(), why.c_str());
            return;
        }
        std::printf("ratio %-36s / %-28s = %.2f%s%s\n", pair.ours.c_str(), pair.reference.c_str(), ours / reference,
                    pair.counter ? " by " : "", pair.counter ? pair.counter : "");
    }
    // 1 when a benchmark failed or a pair had no ratio, else 0.
    int ExitCode() const { return mFailed ? 1 : 0; }

private:
    struct sResult {
        double time = 0;
        std::string failure;
        benchmark::UserCounters counters;
    };
    static constexpr const char* kNotSelected = "not selected";

    // Why the named benchmark has no value to compare (empty when it has one).
    std::string Value(const std::string& name, const char* counter, double& value) const {
        auto found = mResults.find(name);
        if (found == mResults.end()) return EverythingSelected() ? name + " did not run" : kNotSelected;
        if (!found->second.failure.empty()) return name + " " + found->second.failure;
        if (!counter) {
            value = found->second.time;
            return {};
        }
        auto count = found->second.counters.find(counter);
        if (count == found->second.counters.end()) return name + " has no counter " + counter;
        value = count->second.value;
        return {};
    }
    static bool EverythingSelected() {
        const std::string filter = benchmark::GetBenchmarkFilter();
        return filter.empty() || filter == "." || filter == "all";
    }

    std::map<std::string, sResult> mResults;
    bool mFailed = false;
};

// A benchmark program's whole entry: runs the benchmarks the command line selects, then
// prints each pair's ratio. Answers the process exit code (see cBenchRatioReporter).
inline int KRRunBenchmarksWithRatios(int argc, char** argv, const std::vector<sBenchRatio>& ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    cBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const sBenchRatio& pair : ratios) reporter.PrintRatio(pair);
    benchmark::Shutdown();
    return reporter.ExitCode();
}
