// The XML reader against Expat alone on the same document. The reference parses with
// empty callbacks registered for the same events; the reader hands every event to a
// content handler that does nothing.
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/readers/KRXMLReader.h"

#include <expat.h>

#include <string>

namespace {

// A manifest-like document of about 4 MB: nested elements, attributes, text, a namespace.
const std::string& Document() {
    // Built on the first call and then shared. Both benchmarks fetch it before their timed loops,
    // so they parse identical bytes and building it is not measured.
    static const std::string document = [] {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest xmlns=\"urn:content\">\n";
        // The size is tested before each whole item is added, so the text ends slightly past 4 x
        // 1048576 = 4194304 bytes, never in the middle of an item.
        for (int i = 0; text.size() < (4u << 20); ++i) {
            text += "  <item id=\"" + std::to_string(i) + "\" kind=\"object\" size=\"" + std::to_string(i * 37) +
                    "\">\n    <name>Item number " + std::to_string(i) +
                    " &amp; friends</name>\n    <file path=\"Downloads/item" + std::to_string(i) +
                    ".package\"/>\n  </item>\n";
        }
        // Closes the root element opened before the loop; without it the document is not well
        // formed and parsing fails.
        return text + "</manifest>\n";
    }();
    return document;
}

class NullHandler final : public cIKRXMLContentHandler {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // The counts are constant because the handler lives on the stack: Release must not delete it,
    // and its scope alone ends its life.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool StartElement(const char*, const char**, int32_t, int32_t) override { return true; }
    bool EndElement(const char*) override { return true; }
    bool Characters(const char*, int32_t) override { return true; }
    bool StartCDATA() override { return true; }
    bool EndCDATA() override { return true; }
    bool InternalEntityDecl(const char*, const char*) override { return true; }
    bool StartDoctypeDecl(const char*, const char*, const char*, bool) override { return true; }
};

void EmptyStart(void*, const XML_Char*, const XML_Char**) {}
void EmptyEnd(void*, const XML_Char*) {}
void EmptyText(void*, const XML_Char*, int) {}

void BM_RawExpat(benchmark::State& state) {
    const std::string& document = Document();
    for (auto _ : state) {
        // A namespace parser joins URI and local name with the separator, so item is reported as
        // urn:content@item. A finished Expat parser cannot take another document without a reset,
        // so each iteration creates and frees one inside the timing.
        XML_Parser parser = XML_ParserCreateNS("UTF-8", '@');
        XML_SetElementHandler(parser, EmptyStart, EmptyEnd);
        XML_SetCharacterDataHandler(parser, EmptyText);
        // The final 1 marks this as the last piece, so an unclosed element counts as an error. The
        // result is saved before the parser is freed.
        const bool ok = XML_Parse(parser, document.data(), int(document.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!ok) state.SkipWithError("the document did not parse");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}
BENCHMARK(BM_RawExpat)->Unit(benchmark::kMillisecond);

void BM_XMLReader(benchmark::State& state) {
    const std::string& document = Document();
    // Declared before the reader so that it is destroyed after it, since the reader is given its
    // address.
    NullHandler handler;
    cKRAutoRef<cIKRXMLReader> reader;
    reader.Adopt(static_cast<cKRXMLReader*>(cKRXMLReader::Create()));
    reader->AddRef();
    // One reader and one registration serve all iterations, leaving only Parse in the timed loop.
    reader->SetContentHandler(&handler);
    for (auto _ : state) {
        if (!reader->Parse(document.data(), uint32_t(document.size()), true))
            state.SkipWithError("the document did not parse");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}
BENCHMARK(BM_XMLReader)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_XMLReader", "BM_RawExpat"},
    });
}
