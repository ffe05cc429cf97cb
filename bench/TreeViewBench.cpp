// Tree view: laying out and drawing 10,000 expanded nodes (every text measured, the rows that
// fit the window drawn into the content buffer and copied to the screen) against measuring
// the same 10,000 texts with the font alone.
#include "BenchRatio.h"
#include "BenchWindows.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "controls/IKRWinTreeView.h"
#include "controls/KRCtrlCOMDirector.h"
#include "controls/KRWinTreeView.h"
#include "fonts/IKRFont.h"
#include "fonts/KRFont.h"
#include "fonts/KRFontCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRSystemService.h"
#include "platform/Drives.h"
#include "windows/KRWinCtrlMgr.h"
#include "windows/KRWinMgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Both benchmarks work on one sSetup, which is built by the first call to Setup and then shared.
// The tree benchmark times layout and drawing through the tree's window, while the font benchmark
// measures the kept node texts with the same font object. Setup's order matters: the framework and
// class directors come first, then the managers, then the font, and last the tree with its nodes.
constexpr int kScreenWidth = 792, kScreenHeight = 566;
constexpr int kParents = 100, kChildrenEach = 99;  // 100 + 100 x 99 = 10,000 nodes
constexpr uint32_t kFontSize = 12;
// Debian's DejaVu Sans, as the other font benchmarks use.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The tree and win pointers lead to the same control: win is the window that tree returns, cast to
// its concrete class so that the layout and drawing methods can be called directly.
struct sSetup {
    cKRAutoRef<cIKRFont> font;
    cIKRWinTreeView* tree = nullptr;
    cKRWinTreeView* win = nullptr;
    // Holds one string per node, each folder followed by its children. Its size is also the row
    // count the layout is checked against.
    std::vector<std::string> texts;
};

// The framework with the buffer manager, the graphics application, the window and control
// managers and a tree of 10,000 expanded nodes, once per process.
sSetup& Setup() {
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count. The static keeps the tree from being built again on each call.
    static sSetup setup = [] {
        sSetup s;
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        // The directors are added before the KRCreateInstance calls below ask for a font and a
        // tree by class ID.
        KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRFontCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRCtrlCOMDirector());
        auto* manager = BenchStartWindows(framework, kScreenWidth, kScreenHeight, true);
        auto* controls = static_cast<cKRWinCtrlMgr*>(static_cast<cIKRSystemService*>(cKRWinCtrlMgr::Create()));
        framework->AddSystemService(controls);
        controls->Init();

        if (!KRCreateInstance(cKRFont::kCLSID, s.font.Receive())) std::abort();
        s.font->SetPath(cKRString(platform::ProgramPathFromHostPath(kFontPath)));
        s.font->SetSize(kFontSize);
        s.font->SetRenderMode(1);
        s.font->SetTextEncoding(8);
        if (!s.font->Open()) std::abort();
        // Done before the tree is created. BM_FontMeasure10kTexts measures with this same font
        // object.
        controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, s.font);

        if (!KRCreateInstance(cIKRWinTreeView::kCLSID, &s.tree) || !s.tree) std::abort();
        cIKRWin* window = s.tree->GetWin();
        window->SetArea(20, 20, 420, 540);
        manager->GetRootWindow()->AddChild(window);
        s.win = static_cast<cKRWinTreeView*>(window);
        for (int p = 0; p < kParents; ++p) {
            s.texts.push_back("Folder " + std::to_string(p) + " of downloaded content");
            const int32_t parent = s.tree->AddNodeWithData(0, kKRTreeLast, s.texts.back().c_str(), 0);
            // A collapsed folder would hide its 99 children and leave the row count short of the
            // 10,000 that the tree benchmark checks for.
            s.tree->SetExpanded(uint32_t(parent), true);
            for (int c = 0; c < kChildrenEach; ++c) {
                // The numbers run on across folders without repeating: folder 1 starts at item 99,
                // and the last child of folder 99 is item 9899.
                s.texts.push_back("Item " + std::to_string(p * kChildrenEach + c) + ".package");
                s.tree->AddNodeWithData(uint32_t(parent), kKRTreeLast, s.texts.back().c_str(), 0);
            }
        }
        // Loading these glyphs now keeps their first-use cost out of whichever benchmark runs
        // first.
        s.font->PreloadGlyphs("Folder0123456789 ofdwnlacte.Ipkg", 33);
        return s;
    }();
    return setup;
}

void BM_TreeViewLayoutAndDraw10k(benchmark::State& state) {
    sSetup& s = Setup();
    for (auto _ : state) {
        s.tree->SetGutters(3, 3);  // the layout is made again
        // Relies on the SetGutters call just above; without it, later passes would find the layout
        // current and time little more than the drawing.
        s.win->EnsureLayout();
        s.win->DrawContent();
        benchmark::DoNotOptimize(s.win->RowCount());
    }
    // Checked after the loop so that it costs no measured time. With fewer rows than texts, the
    // two benchmarks would not be covering the same nodes.
    if (s.win->RowCount() != s.texts.size()) state.SkipWithError("not every node was laid out");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.texts.size()));
}
BENCHMARK(BM_TreeViewLayoutAndDraw10k)->Unit(benchmark::kMicrosecond);

void BM_FontMeasure10kTexts(benchmark::State& state) {
    sSetup& s = Setup();
    for (auto _ : state) {
        // Taking the maximum makes the result depend on every measured width, so the compiler has
        // no reason to drop a call.
        int64_t widest = 0;
        for (const std::string& text : s.texts)
            widest = std::max<int64_t>(widest, s.font->MeasureText(text.data(), uint32_t(text.size())));
        benchmark::DoNotOptimize(widest);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.texts.size()));
}
BENCHMARK(BM_FontMeasure10kTexts)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_TreeViewLayoutAndDraw10k", "BM_FontMeasure10kTexts"}});
}
