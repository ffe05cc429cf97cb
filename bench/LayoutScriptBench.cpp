// Layout scripts against Expat on the equivalent XML, in one run. The script is about 1 MB
// of custom windows in groups (a parent and its children); the XML writes the same elements
// and attributes with the children nested. Ours: the markup reader tokenizing and resolving
// the script through the keyword dictionary with no element handler; and the whole reader
// building every window under the root window (and dropping them again with the result).
// The references: Expat parsing the XML with empty element and text callbacks; and Expat
// building the equivalent plain tree (a node per element with its id, area, colour, caption
// and flag read from the attributes, children in order) and dropping it again, as a fair
// match for the whole reader.
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/readers/KRMarkupReader.h"
#include "windows/IKRWin.h"
#include "windows/KRWinCOMDirector.h"
#include "windows/KRWinMgr.h"
#include "windows/layout/KRWinKeywords.h"
#include "windows/layout/KRWinLegacyHandler.h"
#include "windows/layout/KRWinScriptCOMDirector.h"
#include "windows/layout/KRWinScriptReader.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kScriptBytes = 1u << 20;
constexpr int kChildrenPerGroup = 4;

struct sDocuments {
    std::string script;
    std::string xml;
    int windows = 0;
};

// One window's attributes: the script form and the XML form.
void AddWindow(sDocuments& documents, int id, int left, int top, bool nested) {
    const std::string n = std::to_string(id);
    const std::string area = "(" + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(left + 40) +
                             "," + std::to_string(top + 20) + ")";
    const std::string color = "(" + std::to_string(id % 256) + "," + std::to_string(id * 7 % 256) + ",200)";
    documents.script += std::string(nested ? "  " : "") + "<LEGACY clsid=KRWinCustom id=" + n + " area=" + area +
                        " fillcolor=" + color + " caption=\"Window " + n + " &amp; co\" winflag_acceptfocus=no>\n";
    documents.xml += std::string(nested ? "  " : "") + "<LEGACY clsid=\"KRWinCustom\" id=\"" + n + "\" area=\"" + area +
                     "\" fillcolor=\"" + color + "\" caption=\"Window " + n +
                     " &amp; co\" winflag_acceptfocus=\"no\"" + (nested ? "/>\n" : ">\n");
    ++documents.windows;
}

const sDocuments& Documents() {
    static const sDocuments documents = [] {
        sDocuments made;
        made.xml = "<?xml version=\"1.0\"?>\n<layout>\n";
        for (int id = 1; made.script.size() < kScriptBytes;) {
            AddWindow(made, id, id % 500, id % 300, false);
            ++id;
            made.script += "<children>\n";
            for (int child = 0; child < kChildrenPerGroup; ++child) AddWindow(made, id++, child * 10, child * 5, true);
            made.script += "</children>\n";
            made.xml += "</LEGACY>\n";
        }
        made.xml += "</layout>\n";
        return made;
    }();
    return documents;
}

// The framework with the window manager and the layout reader, for the whole run.
cKRWinScriptReader* Reader() {
    static cKRWinScriptReader* const sReader = [] {
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        KRGetCOMDirector()->AddDirector(KRGetMarkupReaderCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRWinCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRWinScriptCOMDirector());
        auto* manager = static_cast<cKRWinMgr*>(static_cast<cIKRSystemService*>(cKRWinMgr::Create()));
        framework->AddSystemService(manager);
        manager->Init();
        manager->GetRootWindow()->SetArea(0, 0, 800, 600);
        auto* reader = static_cast<cKRWinScriptReader*>(static_cast<cIKRSystemService*>(cKRWinScriptReader::Create()));
        framework->AddSystemService(static_cast<cIKRSystemService*>(reader));
        reader->Init();
        return reader;
    }();
    return sReader;
}

void EmptyStart(void*, const XML_Char*, const XML_Char**) {}
void EmptyEnd(void*, const XML_Char*) {}
void EmptyText(void*, const XML_Char*, int) {}

void BM_ExpatXML(benchmark::State& state) {
    const std::string& xml = Documents().xml;
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, EmptyStart, EmptyEnd);
        XML_SetCharacterDataHandler(parser, EmptyText);
        const bool ok = XML_Parse(parser, xml.data(), int(xml.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!ok) state.SkipWithError("the XML did not parse");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_ExpatXML)->Unit(benchmark::kMillisecond);

// The plain tree of the second reference.
struct sPlainWindow {
    uint32_t classId = 0, id = 0;  // the class as a number, 1 for the custom window
    int32_t area[4] = {};
    uint8_t color[3] = {};
    bool acceptFocus = true;
    std::string caption;
    std::vector<std::unique_ptr<sPlainWindow>> children;
};

struct sPlainBuild {
    sPlainWindow root;
    std::vector<sPlainWindow*> open{&root};
    size_t windows = 0;
};

// Up to count numbers of a "(a,b,...)" text.
void ReadNumbers(const char* text, int32_t* out, int count) {
    for (int i = 0; i < count && *text; ++i) {
        while (*text && *text != '-' && (*text < '0' || *text > '9')) ++text;
        char* end = nullptr;
        out[i] = int32_t(std::strtol(text, &end, 10));
        text = end;
    }
}

void PlainStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* build = static_cast<sPlainBuild*>(user);
    if (std::strcmp(name, "LEGACY") != 0) return;
    auto window = std::make_unique<sPlainWindow>();
    for (const XML_Char** a = attributes; a[0]; a += 2) {
        const char *key = a[0], *value = a[1];
        if (!std::strcmp(key, "clsid")) window->classId = std::strcmp(value, "KRWinCustom") == 0 ? 1 : 0;
        else if (!std::strcmp(key, "id")) window->id = uint32_t(std::strtoul(value, nullptr, 10));
        else if (!std::strcmp(key, "area")) ReadNumbers(value, window->area, 4);
        else if (!std::strcmp(key, "fillcolor")) {
            int32_t rgb[3] = {};
            ReadNumbers(value, rgb, 3);
            for (int i = 0; i < 3; ++i) window->color[i] = uint8_t(rgb[i]);
        } else if (!std::strcmp(key, "caption")) window->caption = value;
        else if (!std::strcmp(key, "winflag_acceptfocus")) window->acceptFocus = std::strcmp(value, "no") != 0;
    }
    sPlainWindow* made = window.get();
    build->open.back()->children.push_back(std::move(window));
    build->open.push_back(made);
    ++build->windows;
}

void PlainEnd(void* user, const XML_Char* name) {
    auto* build = static_cast<sPlainBuild*>(user);
    if (std::strcmp(name, "LEGACY") == 0 && build->open.size() > 1) build->open.pop_back();
}

void BM_ExpatTree(benchmark::State& state) {
    const std::string& xml = Documents().xml;
    for (auto _ : state) {
        auto build = std::make_unique<sPlainBuild>();
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, build.get());
        XML_SetElementHandler(parser, PlainStart, PlainEnd);
        XML_SetCharacterDataHandler(parser, EmptyText);
        const bool ok = XML_Parse(parser, xml.data(), int(xml.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!ok || build->windows != size_t(Documents().windows)) state.SkipWithError("the XML did not build every node");
        build.reset();  // the tree goes again, as the layout's windows do
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_ExpatTree)->Unit(benchmark::kMillisecond);

// Tokenizing and resolving alone: the reader's words below the keyword dictionary.
void BM_LayoutTokenize(benchmark::State& state) {
    const cKRString script(Documents().script);
    Reader();
    cKRAutoRef<cIKRMarkupReader> markup;
    markup.Adopt(static_cast<cKRMarkupReader*>(cKRMarkupReader::Create()));
    markup->AddRef();
    for (const char* word : {"LEGACY", "children", "/children"}) markup->SetNumber(word, 1);
    cKRAutoRef<cIKRWinScriptElement> keywordOwner;
    keywordOwner.Adopt(static_cast<cIKRWinScriptElement*>(cKRWinLegacyHandler::Create()));
    keywordOwner->AddRef();
    markup->PushDictionary(keywordOwner->GetKeywords());
    for (auto _ : state)
        if (!markup->ParseText(script)) state.SkipWithError("the script did not parse");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(script.Length()));
}
BENCHMARK(BM_LayoutTokenize)->Unit(benchmark::kMillisecond);

// The whole reader: every element becomes a custom window in the tree, and goes again.
void BM_LayoutApply(benchmark::State& state) {
    const cKRString script(Documents().script);
    cKRWinScriptReader* reader = Reader();
    for (auto _ : state) {
        cKRAutoRef<cIKRWinScriptResult> result;
        result.Adopt(reader->ParseText(script));
        if (!result || result->GetCount() != uint32_t(Documents().windows))
            state.SkipWithError("the script did not build every window");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(script.Length()));
    state.counters["windows"] = double(Documents().windows);
}
BENCHMARK(BM_LayoutApply)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_LayoutTokenize", "BM_ExpatXML"},
                                      {"BM_LayoutApply", "BM_ExpatXML"},
                                      {"BM_LayoutApply", "BM_ExpatTree"}});
}
