// Reading a property set of 10,000 properties from its XML file against Expat parsing the
// same bytes with empty handlers, in one run; the binary form's read and the XML write are
// timed for comparison.
#include "properties/KRPropertySetSerializer.h"
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/text/KRPropertySet.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace {

// Stores one set of 10,000 properties as XML and as binary, then times reading each form back.
// Expat parses the same XML with handlers that do nothing, which gives the cost of parsing alone.
// Document() and Binary() make their bytes on first use through Stored(), which also runs Setup(),
// so the read benchmarks need no setup call of their own. The XML write is timed separately on a
// set built before its loop.
constexpr int kProperties = 10000;

// Does its work once, however many benchmarks call it. The framework is put in place before the
// XML reader's director is added, and it is not deleted here.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    KRSetFrameWork(new cKRFrameWork);
    KRGetCOMDirector()->AddDirector(KRGetXMLReaderCOMDirector());
}

// A set as configuration files hold them: every kind, names of a dozen characters.
cKRAutoRef<cKRPropertySetString> MakeSet() {
    // Six kinds of value take turns by i % 6. The names are all different, so the finished set
    // holds exactly kProperties entries, which the read benchmark checks.
    cKRAutoRef<cKRPropertySetString> set(new cKRPropertySetString);
    for (int i = 0; i < kProperties; ++i) {
        const std::string name = "property" + std::to_string(i);
        switch (i % 6) {
            case 0: set->SetProperty(name, AnyUint32(uint32_t(i) * 7919u)); break;
            case 1: set->SetProperty(name, AnySint32(-i)); break;
            case 2: set->SetProperty(name, AnyFloat32(float(i) / 7.0f)); break;
            // i is odd here, so i % 4 is 1 or 3 and the values alternate: 3 gives true, 9 false,
            // 15 true.
            case 3: set->SetProperty(name, AnyBoolean(i % 4 == 3)); break;
            case 4: set->SetProperty(name, AnyString(("text value " + std::to_string(i)).c_str())); break;
            default: {
                AnyStringSet members;
                // Neighbouring numbers make three distinct members: i = 5 gives member5, member6
                // and member7.
                for (int m = 0; m < 3; ++m) members.Add("member" + std::to_string(i + m));
                set->SetProperty(name, members);
            }
        }
    }
    return set;
}

// The set's bytes in one form.
std::string Stored(bool binary) {
    Setup();
    cKRAutoRef<cKRPropertySetStringSerializer> serializer(new cKRPropertySetStringSerializer);
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    auto set = MakeSet();
    // A failed write gives an empty string, which Expat then rejects for having no root element.
    if (!serializer->Write(stream->GetOStream(), set.Get(), binary)) return std::string();
    // Copied by length, so zero bytes in the binary form survive and the result outlives the
    // stream.
    return std::string(reinterpret_cast<const char*>(stream->GetData()), stream->GetSize());
}

const std::string& Document() {
    static const std::string document = Stored(false);
    return document;
}

const std::string& Binary() {
    static const std::string bytes = Stored(true);
    return bytes;
}

// Registered rather than left out, so that Expat still prepares names, attributes and text and
// makes the calls.
void EmptyStart(void*, const XML_Char*, const XML_Char**) {}
void EmptyEnd(void*, const XML_Char*) {}
void EmptyText(void*, const XML_Char*, int) {}

void BM_ExpatEmptyHandlers(benchmark::State& state) {
    const std::string& document = Document();
    for (auto _ : state) {
        // A parser that has been given its final piece cannot take another document without a
        // reset, so each pass makes a new one. Creating and freeing it is part of the time.
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetElementHandler(parser, EmptyStart, EmptyEnd);
        XML_SetCharacterDataHandler(parser, EmptyText);
        // The last argument marks this as the only and final piece, so an unfinished document
        // counts as an error.
        const bool ok = XML_Parse(parser, document.data(), int(document.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!ok) state.SkipWithError("the document did not parse");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}
BENCHMARK(BM_ExpatEmptyHandlers)->Unit(benchmark::kMillisecond);

// Reads the stored bytes into a fresh set with the serializer of the form.
template <bool binary>
void BM_PropertySetRead(benchmark::State& state) {
    const std::string& bytes = binary ? Binary() : Document();
    cKRAutoRef<cKRPropertySetStringSerializer> serializer(new cKRPropertySetStringSerializer);
    // The casts give both branches the same base type, so one loop can read either form.
    cIKRPropertySetSerializer& form = binary ? static_cast<cIKRPropertySetSerializer&>(serializer->GetBinary())
                                             : static_cast<cIKRPropertySetSerializer&>(serializer->GetXML());
    for (auto _ : state) {
        cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
        // Filling the stream is timed along with the read.
        stream->WriteBytes(bytes.data(), uint32_t(bytes.size()));
        cKRAutoRef<cKRPropertySetString> set(new cKRPropertySetString);
        // The count also catches a read that reports success but returns too few properties.
        if (!form.Read(stream->GetIStream(), set.Get()) || set->Count() != kProperties)
            state.SkipWithError("the set did not read back");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
// Plain functions give the template's two versions simple benchmark names, which main uses for its
// pair.
void BM_PropertySetXMLRead(benchmark::State& state) { BM_PropertySetRead<false>(state); }
void BM_PropertySetBinaryRead(benchmark::State& state) { BM_PropertySetRead<true>(state); }
BENCHMARK(BM_PropertySetXMLRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertySetBinaryRead)->Unit(benchmark::kMillisecond);

void BM_PropertySetXMLWrite(benchmark::State& state) {
    // Called directly because this benchmark does not go through Stored() and may be the only one
    // selected.
    Setup();
    auto set = MakeSet();
    cKRAutoRef<cKRPropertySetStringSerializer> serializer(new cKRPropertySetStringSerializer);
    for (auto _ : state) {
        // A fresh stream for each pass, so output does not build up from one write to the next.
        cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
        if (!serializer->Write(stream->GetOStream(), set.Get(), false)) state.SkipWithError("the set did not write");
    }
}
BENCHMARK(BM_PropertySetXMLWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Only the XML read has a reference; the other two are timed without a ratio.
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_PropertySetXMLRead", "BM_ExpatEmptyHandlers"}});
}
