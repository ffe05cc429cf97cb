// Layout scripts against Expat on the equivalent XML, in one run. The script is about 1 MB
// of custom windows in groups (a parent and its children); the XML writes the same elements
// and attributes with the children nested. Ours: the markup reader tokenizing and resolving
// the script through the keyword dictionary with no element handler; and the whole reader
// building every window under the root window (and dropping them again with the result).
// The reference: Expat parsing the XML with empty element and text callbacks.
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

#include <string>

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
                                     {{"BM_LayoutTokenize", "BM_ExpatXML"}, {"BM_LayoutApply", "BM_ExpatXML"}});
}
