// List box: sorting 100,000 random items with the locale's case-sensitive comparison
// against std::sort of the same texts with the same comparison. Filling the list and
// copying the texts are outside the timing.
#include "BenchRatio.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "controls/KRWinListBox.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/readers/KRLocaleService.h"
#include "framework/text/KRString.h"
#include "windows/KRWinMgr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 100000;

// Words of 3 to 12 letters of either case, the same in every run.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = [] {
        std::mt19937 random(81);
        std::uniform_int_distribution<int> length(3, 12), letter(0, 51);
        std::vector<std::string> out;
        out.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            std::string word;
            for (int n = length(random); n > 0; --n) {
                const int l = letter(random);
                word += char(l < 26 ? 'a' + l : 'A' + l - 26);
            }
            out.push_back(word);
        }
        return out;
    }();
    return texts;
}

// The process's framework with the window manager (which every window needs) and the locale
// service (the sort's comparison); lives for the process.
cIKRLocale* Locale() {
    static cIKRLocale* const sLocale = [] {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->AddSystemService(new PlainGraphicsApp(1499998));
        auto* manager = static_cast<cKRWinMgr*>(static_cast<cIKRSystemService*>(cKRWinMgr::Create()));
        framework->AddSystemService(manager);
        manager->Init();
        auto* locale = new cKRLocaleService;
        framework->AddSystemService(locale);
        locale->Init();
        return KRGetLocaleService()->GetLocale(0);
    }();
    return sLocale;
}

void BM_ListBoxSort(benchmark::State& state) {
    Locale();
    cKRAutoRef<cKRWinListBox> list(new cKRWinListBox);
    for (auto _ : state) {
        state.PauseTiming();
        list->RemoveAllItems();
        uint32_t data = 0;
        for (const std::string& text : Texts()) list->InsertItem(text.c_str(), cIKRWinListBox::kAtEnd, data++);
        state.ResumeTiming();
        list->Sort();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_ListBoxSort)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StdSortSameTexts(benchmark::State& state) {
    cIKRLocale* locale = Locale();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<cKRString> texts(Texts().begin(), Texts().end());
        state.ResumeTiming();
        std::sort(texts.begin(), texts.end(),
                  [locale](const cKRString& a, const cKRString& b) { return locale->Compare(a, b, true) < 0; });
        benchmark::DoNotOptimize(texts.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_StdSortSameTexts)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_ListBoxSort/iterations:5", "BM_StdSortSameTexts/iterations:5"}});
}
