// The main menu with 5,000 items answering input: a click on a row, on a sort header and on
// a filter button, each a press and a release handed to the window manager as the device
// window hands it the mouse, then the posted messages delivered and every window painted
// onto the screen canvas, the frame that shows the click's effect and is presented. Each is
// printed against the frame interval (16 ms), the time it must fit in, and against a frame
// painted without input. The filter step alone (the list filled again for a filter, without
// the frame) is printed against a plain reference: the same rows' cell texts copied from the
// items the filter shows into row records.
#include "BenchRatio.h"
#include "app/ui/tests/MainMenuFixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kItems = 5000;
constexpr double kFrameIntervalMs = 16.0;

// Window points of the program's main menu (its layout at 792 x 566): the second row, the
// display-name and kind headers, the objects and the all filter buttons.
struct sPoint {
    int32_t x, y;
};
constexpr sPoint kSecondRow{150, 85};
constexpr sPoint kNameHeader{321, 46};
constexpr sPoint kKindHeader{111, 46};
constexpr sPoint kObjectsFilter{132, 531};
constexpr sPoint kAllFilter{48, 531};

// The main-menu fixture of the tests, run by hand: set up once for the process.
class cMenuBench final : public mainmenutest::MainMenu {
public:
    void TestBody() override {}

    void Start() {
        SetUp();
        static const char* const kWords[] = {"Bench", "arch", "Carpet", "eave", "Ferns", "gable",
                                             "Hat",   "window", "Zebra", "roof", "Lamp", "sofa"};
        static const int32_t kKinds[] = {kKPItemObject, kKPItemCharacter, kKPItemCatalog, 4};
        items.clear();
        for (size_t i = 0; i < kItems; ++i) {
            const std::string name = std::string(kWords[i % 12]) + " " + kWords[(i * 7 + 3) % 12] + " " +
                                     std::to_string((i * 7919) % kItems);
            items.push_back(mainmenutest::Item("", "", kKinds[i % 4], i % 3 != 0, i % 5 == 0));
            items.back().fileName = "Downloads/" + name + ".package";
            items.back().displayName = name;
        }
        mMenu = Open(layout);
        manager->SetFocus(mMenu);
        Frame();
    }

    // A press and a release at the window point, then the frame.
    void Click(sPoint at) {
        for (uint32_t kind : {kKRWinLeftDown, kKRWinLeftUp}) {
            cKRWinMessage message = Mouse(kind, at.x, at.y);
            manager->ProcessMouseMessage(&message);
        }
        Frame();
    }
    void Frame() {
        Deliver();
        manager->RepaintAll();
    }
    int32_t Rows() { return mMenu ? List(mMenu)->GetRowCount() : 0; }
    // The filter step alone: the list filled again for the mode.
    void Filter(uint32_t mode) { mMenu->UpdateListBox(mode); }
    const std::vector<sKPItemRecord>& Items() const { return items; }

private:
    cKPUIMainMenu* mMenu = nullptr;
};

cMenuBench& Menu() {
    static cMenuBench* const sMenu = [] {
        auto* menu = new cMenuBench;
        menu->Start();
        return menu;
    }();
    return *sMenu;
}

void BM_FrameWithoutInput(benchmark::State& state) {
    cMenuBench& menu = Menu();
    for (auto _ : state) menu.Frame();
}
BENCHMARK(BM_FrameWithoutInput)->Unit(benchmark::kMillisecond);

void BM_ClickRowToFrame(benchmark::State& state) {
    cMenuBench& menu = Menu();
    for (auto _ : state) menu.Click(kSecondRow);
    state.counters["rows"] = menu.Rows();
}
BENCHMARK(BM_ClickRowToFrame)->Unit(benchmark::kMillisecond);

// Each click sorts: a repeat on the same header reverses.
void BM_ClickSortHeaderToFrame(benchmark::State& state) {
    cMenuBench& menu = Menu();
    bool byName = false;
    for (auto _ : state) {
        menu.Click((byName = !byName) ? kNameHeader : kKindHeader);
    }
    state.counters["rows"] = menu.Rows();
}
BENCHMARK(BM_ClickSortHeaderToFrame)->Unit(benchmark::kMillisecond);

// Objects, then all again: each click fills the list anew.
void BM_ClickFilterToFrame(benchmark::State& state) {
    cMenuBench& menu = Menu();
    bool objects = false;
    for (auto _ : state) menu.Click((objects = !objects) ? kObjectsFilter : kAllFilter);
    state.counters["rows"] = menu.Rows();
}
BENCHMARK(BM_ClickFilterToFrame)->Unit(benchmark::kMillisecond);

// Objects, then all again, as the buttons do, without painting.
void BM_FilterStep(benchmark::State& state) {
    cMenuBench& menu = Menu();
    bool objects = false;
    for (auto _ : state) menu.Filter((objects = !objects) ? kKPListObjects : kKPListAll);
    state.counters["rows"] = menu.Rows();
}
BENCHMARK(BM_FilterStep)->Unit(benchmark::kMillisecond);

// The reference: the rows the same filters show, as plain records of their cell texts.
struct sRowRecord {
    std::string kind, name, web, enabled;
    int32_t index;
};

void BM_CopyRowRecords(benchmark::State& state) {
    const std::vector<sKPItemRecord>& items = Menu().Items();
    std::vector<sRowRecord> rows;
    bool objects = false;
    for (auto _ : state) {
        const uint32_t mode = (objects = !objects) ? kKPListObjects : kKPListAll;
        rows.clear();
        for (size_t i = 0; i < items.size(); ++i)
            if (KPListModeShows(mode, items[i]))
                rows.push_back({items[i].kindLabel, items[i].fileName, items[i].webStatus, items[i].enabledStatus,
                                int32_t(i)});
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_CopyRowRecords)->Unit(benchmark::kMillisecond);

// Each benchmark's time per iteration against the frame interval.
class cFrameReporter : public cBenchRatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                mMs[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations) * 1000.0;
        cBenchRatioReporter::ReportRuns(runs);
    }
    void PrintFrameRatios() const {
        for (const auto& [name, ms] : mMs)
            std::printf("ratio %-36s / frame interval (%.0f ms) = %.2f\n", name.c_str(), kFrameIntervalMs,
                        ms / kFrameIntervalMs);
    }

private:
    std::map<std::string, double> mMs;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    cFrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintFrameRatios();
    for (const char* ours : {"BM_ClickRowToFrame", "BM_ClickSortHeaderToFrame", "BM_ClickFilterToFrame"})
        reporter.PrintRatio({ours, "BM_FrameWithoutInput"});
    reporter.PrintRatio({"BM_FilterStep", "BM_CopyRowRecords"});
    benchmark::Shutdown();
    return reporter.ExitCode();
}
