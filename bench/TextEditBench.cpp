// Text edit: one typed character in the middle of a 1 MB text of 20,000 lines (not
// wrapped), through the character message with undo recording, line rebuilding and the view
// following the caret, against a std::string insert of the same byte plus a memchr scan of
// the tail for the line starts.
#include "BenchRatio.h"
#include "BenchWindows.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "controls/KRWinTextEdit.h"
#include "fonts/KRFont.h"
#include "fonts/KRFontCOMDirector.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "platform/Drives.h"
#include "windows/KRWinMgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 20000;
constexpr int kLineBytes = 50;  // 49 characters and the line feed
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const std::string& BenchText() {
    static const std::string text = [] {
        std::string out;
        out.reserve(size_t(kLines) * kLineBytes);
        for (int line = 0; line < kLines; ++line) {
            for (int i = 0; i < kLineBytes - 1; ++i) out += char('a' + (line + i) % 26);
            out += '\n';
        }
        return out;
    }();
    return text;
}

// The framework with the component system, the font and buffer classes, the graphics
// application and the window manager; lives for the process.
cKRWinMgr* Manager() {
    static cKRWinMgr* const sManager = [] {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRFontCOMDirector());
        auto* manager = BenchStartWindows(framework, 792, 566, false);
        return manager;
    }();
    return sManager;
}

void BM_TextEditKeystroke(benchmark::State& state) {
    cKRWinMgr* manager = Manager();
    cKRAutoRef<cIKRFont> font;
    if (!KRCreateInstance(cKRFont::kCLSID, font.Receive())) std::abort();
    font->SetPath(cKRString(platform::ProgramPathFromHostPath(kFontPath)));
    font->SetSize(14);
    font->SetTextEncoding(8);
    if (!font->Open()) std::abort();
    auto* edit = new cKRWinTextEdit(kKRTextEditEditable | kKRTextEditAllowUndo | kKRTextEditCaretVisible |
                                    kKRTextEditOpaque | kKRTextEditNotifyOnChange);
    edit->SetArea(10, 10, 610, 410);
    manager->GetRootWindow()->AddChild(edit);
    edit->SetFont(font);
    edit->Init();
    const std::string& text = BenchText();
    edit->SetTextData(text.data(), uint32_t(text.size()), false);
    if (edit->GetLineCount() != kLines + 1) std::abort();
    edit->SetSelection(uint32_t(text.size() / 2), uint32_t(text.size() / 2));
    cKRWinMessage key{kKRWinCharacter, 'x', 0, 1};
    for (auto _ : state) {
        edit->DoMessage(&key);
        benchmark::DoNotOptimize(edit->GetLineCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    manager->GetRootWindow()->DeleteChild(edit);
    manager->FlushDeletions();
}
BENCHMARK(BM_TextEditKeystroke)->Unit(benchmark::kMicrosecond);

void BM_StringInsertAndLineScan(benchmark::State& state) {
    std::string text = BenchText();
    std::vector<uint32_t> starts;
    starts.reserve(kLines + 1);
    size_t at = text.size() / 2;
    for (auto _ : state) {
        text.insert(at, 1, 'x');
        ++at;
        // Line starts again from the line before the insertion's, as a line table would.
        const size_t line = at / kLineBytes;
        starts.resize(line > 0 ? line - 1 : 0);
        size_t start = starts.empty() ? 0 : starts.back();
        if (starts.empty()) starts.push_back(0);
        while (const void* feed = std::memchr(text.data() + start, '\n', text.size() - start)) {
            start = size_t(static_cast<const char*>(feed) - text.data()) + 1;
            starts.push_back(uint32_t(start));
        }
        benchmark::DoNotOptimize(starts.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StringInsertAndLineScan)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_TextEditKeystroke", "BM_StringInsertAndLineScan"}});
}
