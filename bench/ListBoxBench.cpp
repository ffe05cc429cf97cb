// The application's list: sorting 10,000 rows by their name column (a case-blind key)
// against std::stable_sort of the same names with the same case-blind compare; and filling
// the list with 10,000 rows of five cells (without a font, so no text is fitted) on its own,
// and as one fill against that.
#include "BenchRatio.h"
#include "BenchWindows.h"
#include "app/ui/KPWinListBox.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "windows/KRWinMgr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 10000;

// Names such as content files carry: mixed case, shared prefixes.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        static const char* const kWords[] = {"Bench", "arch", "Carpet", "eave", "Ferns", "gable", "Hat", "window",
                                             "Zebra", "roof", "Lamp", "sofa"};
        std::mt19937 random(93);
        std::vector<std::string> out;
        for (int i = 0; i < kRows; ++i)
            out.push_back(std::string(kWords[random() % 12]) + " " + kWords[random() % 12] + " " +
                          std::to_string(random() % 100000));
        return out;
    }();
    return names;
}

int CompareFolded(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : (unsigned char)c; };
        const int d = fold(a[i]) - fold(b[i]);
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

cKRWinMgr* Manager() {
    static cKRWinMgr* const sManager = [] {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        auto* manager = BenchStartWindows(framework, 792, 566, false);
        return manager;
    }();
    return sManager;
}

// The windows start before the list, whose text cells take the control manager's font.
cKPWinListBox* NewList() {
    cKRWinMgr* manager = Manager();
    auto* list = new cKPWinListBox;
    list->SetArea(0, 0, 776, 260);
    manager->GetRootWindow()->AddChild(list);
    list->SetRowHeight(18);
    list->SetVisibleRows(14);
    for (int32_t width : {3, 200, 350, 110, 113}) list->AddColumn(width);
    return list;
}

void Fill(cKPWinListBox* list) {
    const std::vector<std::string>& names = Names();
    for (int i = 0; i < kRows; ++i) {
        list->AddRow("", nullptr, 0, i + 1);
        list->AddCell(i, "Object", nullptr, 0);
        list->AddCell(i, names[size_t(i)].c_str(), nullptr, i);
        list->AddCell(i, "Not checked", nullptr, 0);
        list->AddCell(i, "Enabled", nullptr, 0);
    }
}

void FillRun(benchmark::State& state, bool oneFill) {
    cKPWinListBox* list = NewList();
    for (auto _ : state) {
        if (oneFill) list->BeginFill();
        Fill(list);
        if (oneFill) list->EndFill();
        state.PauseTiming();
        list->RemoveAllRows(false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
    Manager()->GetRootWindow()->DeleteChild(list);
}

void BM_ListFill10k(benchmark::State& state) {
    FillRun(state, false);
}
BENCHMARK(BM_ListFill10k)->Unit(benchmark::kMillisecond);

// The same rows as one fill, against the rows added one by one.
void BM_ListFill10kAsOneFill(benchmark::State& state) {
    FillRun(state, true);
}
BENCHMARK(BM_ListFill10kAsOneFill)->Unit(benchmark::kMillisecond);

// Each run sorts the other way, so every run reverses the rows.
void BM_ListSortByName10k(benchmark::State& state) {
    cKPWinListBox* list = NewList();
    Fill(list);
    bool ascending = true;
    for (auto _ : state) {
        list->ClearSortKeys();
        list->AddSortKey(2, ascending, nullptr);
        list->Sort();
        ascending = !ascending;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
    Manager()->GetRootWindow()->DeleteChild(list);
}
BENCHMARK(BM_ListSortByName10k)->Unit(benchmark::kMillisecond);

void BM_StableSortNames10k(benchmark::State& state) {
    std::vector<std::string> names = Names();
    bool ascending = true;
    for (auto _ : state) {
        std::stable_sort(names.begin(), names.end(), [ascending](const std::string& a, const std::string& b) {
            const int order = CompareFolded(a, b);
            return ascending ? order < 0 : order > 0;
        });
        ascending = !ascending;
        benchmark::DoNotOptimize(names.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_StableSortNames10k)->Unit(benchmark::kMillisecond);

// The list's name column after a sort each way holds the names in the order the reference's
// sort gives them, so the two sides do the same work.
bool SameOrderAsReference() {
    cKPWinListBox* list = NewList();
    Fill(list);
    std::vector<std::string> names = Names();
    bool same = true;
    for (const bool ascending : {true, false}) {
        list->ClearSortKeys();
        list->AddSortKey(2, ascending, nullptr);
        list->Sort();
        std::stable_sort(names.begin(), names.end(), [ascending](const std::string& a, const std::string& b) {
            const int order = CompareFolded(a, b);
            return ascending ? order < 0 : order > 0;
        });
        for (int row = 0; row < kRows && same; ++row) {
            const char* text = nullptr;
            same = list->GetCellText(row, 2, &text) && text && names[size_t(row)] == text;
            if (!same)
                std::fprintf(stderr, "ListBoxBench: row %d holds \"%s\" where the reference has \"%s\"\n", row,
                             text ? text : "", names[size_t(row)].c_str());
        }
    }
    Manager()->GetRootWindow()->DeleteChild(list);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (!SameOrderAsReference()) return 1;
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_ListSortByName10k", "BM_StableSortNames10k"}, {"BM_ListFill10kAsOneFill", "BM_ListFill10k"}});
}
