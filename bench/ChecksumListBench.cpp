// The web check's list: a 1,000,000-line checksum list read into the checksum set and
// 10,000 item checksums (half of them listed) looked up, against std::unordered_set of
// std::string filled with the same lines and probed with the same checksums, in one run.
// Goal: within 1.5x.
#include "app/ui/KPChecksumList.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kLines = 1000000;
constexpr int kItems = 10000;

struct Fixture {
    std::string body;
    std::vector<std::string> items;

    Fixture() {
        std::mt19937_64 random(95);
        std::vector<std::string> lines;
        lines.reserve(kLines);
        char text[33];
        for (int i = 0; i < kLines; ++i) {
            std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                          static_cast<unsigned long long>(random()));
            lines.emplace_back(text);
        }
        body = "VelmorCRCList\r\n";
        for (const std::string& line : lines) body += line + "\r\n";
        for (int i = 0; i < kItems; ++i) {
            if (i % 2 == 0) {
                items.push_back(lines[size_t(random() % kLines)]);
            } else {
                std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                              static_cast<unsigned long long>(random()));
                items.emplace_back(text);
            }
        }
    }
};

const Fixture& Data() {
    static const Fixture fixture;
    return fixture;
}

void BM_ChecksumSetReadAndMatch(benchmark::State& state) {
    const Fixture& data = Data();
    for (auto _ : state) {
        cKPChecksumSet set;
        if (KPReadChecksumList(data.body, set) != kKPWebCheckSuccess) state.SkipWithError("not a list");
        size_t listed = 0;
        for (const std::string& item : data.items) listed += set.Contains(item) ? 1 : 0;
        benchmark::DoNotOptimize(listed);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}
BENCHMARK(BM_ChecksumSetReadAndMatch)->Unit(benchmark::kMillisecond);

// The same lines split at CR LF into the standard set.
void BM_UnorderedSetReadAndMatch(benchmark::State& state) {
    const Fixture& data = Data();
    for (auto _ : state) {
        std::unordered_set<std::string> set;
        std::string_view text = data.body;
        size_t start = text.find("\r\n") + 2;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string_view::npos) end = text.size();
            set.emplace(text.substr(start, end - start));
            start = end + 2;
        }
        size_t listed = 0;
        for (const std::string& item : data.items) listed += set.count(item);
        benchmark::DoNotOptimize(listed);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}
BENCHMARK(BM_UnorderedSetReadAndMatch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_ChecksumSetReadAndMatch", "BM_UnorderedSetReadAndMatch"}});
}
