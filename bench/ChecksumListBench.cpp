// The web check's list: a 1,000,000-line checksum list read into the checksum set and
// 10,000 item checksums (half of them listed) looked up, against std::unordered_set of
// std::string filled with the same lines and probed with the same checksums, in one run.
// Goal: within 1.5x.
// And a list at the 64 MiB bound made of different checksums that are all equal under the
// hash h = h * 33 + byte (what a hostile service would send to a hashed set), against a
// list of random checksums of the same size and line count. Goal: within 1.5x.
#include "app/ui/KPChecksumList.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Four-digit blocks equal under h = h * 33 + byte, each writing another value: eight of them
// in a row give 8^8 different checksums that all hash alike.
constexpr const char* kCollidingBlocks[8] = {"0bbb", "0bcA", "0cAb", "0cBA", "1Abb", "1AcA", "1BAb", "1BBA"};
constexpr size_t kLineBytes = 33;  // 32 digits and LF
constexpr size_t kBoundLines = (kKPChecksumListMaxBytes - kKPChecksumListFirstLine.size() - 1) / kLineBytes;

std::string ListOf(const std::vector<std::string>& lines) {
    std::string body = std::string(kKPChecksumListFirstLine) + "\n";
    body.reserve(kKPChecksumListMaxBytes);
    for (const std::string& line : lines) body += line + "\n";
    return body;
}

struct BoundLists {
    std::string colliding;
    std::string random;

    BoundLists() {
        std::vector<std::string> lines(kBoundLines);
        for (size_t n = 0; n < kBoundLines; ++n)
            for (int block = 0; block < 8; ++block) lines[n] += kCollidingBlocks[(n >> (3 * block)) & 7];
        std::mt19937_64 shuffle(11);
        std::shuffle(lines.begin(), lines.end(), shuffle);
        colliding = ListOf(lines);
        std::mt19937_64 values(12);
        char text[33];
        for (std::string& line : lines) {
            std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(values()),
                          static_cast<unsigned long long>(values()));
            line = text;
        }
        random = ListOf(lines);
    }
};

const BoundLists& Bound() {
    static const BoundLists lists;
    return lists;
}

void ReadBoundList(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        cKPChecksumSet set;
        if (KPReadChecksumList(body, set) != kKPWebCheckSuccess || set.Size() != kBoundLines)
            state.SkipWithError("the list was not read whole");
        benchmark::DoNotOptimize(set.Size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

void BM_ChecksumListCollidingAtBound(benchmark::State& state) { ReadBoundList(state, Bound().colliding); }
BENCHMARK(BM_ChecksumListCollidingAtBound)->Unit(benchmark::kMillisecond);

void BM_ChecksumListRandomAtBound(benchmark::State& state) { ReadBoundList(state, Bound().random); }
BENCHMARK(BM_ChecksumListRandomAtBound)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_ChecksumSetReadAndMatch", "BM_UnorderedSetReadAndMatch"},
                                                  {"BM_ChecksumListCollidingAtBound", "BM_ChecksumListRandomAtBound"}});
}
