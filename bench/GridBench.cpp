// Grid: a grid of 100,000 rows of mixed heights (one text cell and an explicit height per
// row) laid out and hit-tested 10,000 times at random heights, against std::partial_sum
// building a prefix-sum array of the same heights and std::upper_bound finding the same
// rows in it. Three pairs: summing the sizes again after a change, the hit tests alone,
// and a layout (scroll position changed, sizes unchanged) with the hit tests.
#include "BenchRatio.h"
#include "BenchWindows.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "controls/KRWinGrid.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRSystemService.h"
#include "windows/KRWinMgr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int32_t kRows = 100000;
constexpr int32_t kHits = 10000;

const std::vector<int32_t>& Heights() {
    static const std::vector<int32_t> heights = [] {
        std::mt19937 random(97);
        std::uniform_int_distribution<int32_t> height(8, 40);
        std::vector<int32_t> out(kRows);
        for (int32_t& h : out) h = height(random);
        return out;
    }();
    return heights;
}

int64_t TotalHeight() {
    static const int64_t total = std::accumulate(Heights().begin(), Heights().end(), int64_t(0));
    return total;
}

// Points down the whole grid, the same for ours and the reference.
const std::vector<int32_t>& HitPoints() {
    static const std::vector<int32_t> points = [] {
        std::mt19937 random(7);
        std::uniform_int_distribution<int64_t> y(0, TotalHeight() - 1);
        std::vector<int32_t> out(kHits);
        for (int32_t& p : out) p = int32_t(y(random));
        return out;
    }();
    return points;
}

// The process's framework with the buffer manager, the graphics application and the
// window manager, and one grid as tall as all its rows, so that every row is visible and
// every hit searches all of them.
cKRWinGrid* Grid() {
    static cKRWinGrid* const sGrid = [] {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        auto* manager = BenchStartWindows(framework, 800, 600, false);
        auto* grid = new cKRWinGrid;
        grid->SetStyleWord(cIKRWinGrid::kPastLastRow);
        grid->SetGutters(0, 0, 0, 0);
        grid->SetArea(0, 0, 200, int32_t(TotalHeight()));
        manager->GetRootWindow()->AddChild(grid);
        grid->Init();
        for (int32_t r = 0; r < kRows; ++r) {
            grid->SetCellText(0, r, "cell", -1, 1, false);
            grid->SetRowHeight(r, 1, Heights()[size_t(r)]);
        }
        grid->UpdateLayout();
        return grid;
    }();
    return sGrid;
}

int64_t HitAll(cKRWinGrid* grid) {
    int64_t sum = 0;
    int32_t part = 0;
    cKRWinGridPlace place{};
    for (int32_t y : HitPoints()) {
        grid->HitTest(5, y, &part, &place);
        sum += place.row;
    }
    return sum;
}

int64_t UpperBoundAll(const std::vector<int64_t>& prefix) {
    int64_t sum = 0;
    for (int32_t y : HitPoints()) sum += (std::upper_bound(prefix.begin() + 1, prefix.end(), int64_t(y)) - prefix.begin()) - 1;
    return sum;
}

void BuildPrefix(std::vector<int64_t>& prefix) {
    prefix.assign(Heights().size() + 1, 0);
    std::partial_sum(Heights().begin(), Heights().end(), prefix.begin() + 1);
}

// --- sizes summed again after a change -----------------------------------------------------

void BM_GridResumSizes(benchmark::State& state) {
    cKRWinGrid* grid = Grid();
    for (auto _ : state) {
        grid->SetDefaultColumnWidth(100);  // sizes may have changed: positions are summed again
        benchmark::DoNotOptimize(grid->GetRowsHeight(0, kRows));
    }
}
BENCHMARK(BM_GridResumSizes)->Unit(benchmark::kMicrosecond);

void BM_PartialSumPrefix(benchmark::State& state) {
    std::vector<int64_t> prefix;
    for (auto _ : state) {
        BuildPrefix(prefix);
        benchmark::DoNotOptimize(prefix.back());
    }
}
BENCHMARK(BM_PartialSumPrefix)->Unit(benchmark::kMicrosecond);

// --- hit tests -------------------------------------------------------------------------------

void BM_GridHitTests(benchmark::State& state) {
    cKRWinGrid* grid = Grid();
    grid->UpdateLayout();
    for (auto _ : state) benchmark::DoNotOptimize(HitAll(grid));
    state.SetItemsProcessed(int64_t(state.iterations()) * kHits);
}
BENCHMARK(BM_GridHitTests)->Unit(benchmark::kMicrosecond);

void BM_UpperBoundHits(benchmark::State& state) {
    std::vector<int64_t> prefix;
    BuildPrefix(prefix);
    for (auto _ : state) benchmark::DoNotOptimize(UpperBoundAll(prefix));
    state.SetItemsProcessed(int64_t(state.iterations()) * kHits);
}
BENCHMARK(BM_UpperBoundHits)->Unit(benchmark::kMicrosecond);

// --- layout and hit tests ----------------------------------------------------------------------

void BM_GridLayoutAndHitTests(benchmark::State& state) {
    cKRWinGrid* grid = Grid();
    for (auto _ : state) {
        grid->SetFirstVisible(0, 1);
        grid->SetFirstVisible(0, 0);  // the layout is dirty, the sizes are not
        grid->UpdateLayout();
        benchmark::DoNotOptimize(HitAll(grid));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHits);
}
BENCHMARK(BM_GridLayoutAndHitTests)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_GridResumSizes", "BM_PartialSumPrefix"},
                                      {"BM_GridHitTests", "BM_UpperBoundHits"},
                                      {"BM_GridLayoutAndHitTests", "BM_UpperBoundHits"}});
}
