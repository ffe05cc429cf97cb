// Text conversions, name hashes and number parsing against their standard references:
// UTF-8 -> UTF-16 against iconv, the CRC-32 against zlib's crc32 on the same bytes, number
// parsing against strtod and std::from_chars, Sprintf against snprintf, Find against
// std::string_view::find. After the runs each pair's time ratio (ours / reference; below 1
// is faster) is printed.

#include "bench/BenchRatio.h"
#include "framework/files/KRStringHash.h"
#include "framework/text/KRNumberText.h"
#include "framework/text/KRString.h"
#include "framework/text/KRTextEncoding.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Mostly ASCII with accented Latin, a euro sign and CJK, as names and descriptions are.
const std::string& MixedText() {
    // The text is built once, on the first call, which comes before the timed loop. Whole 42-byte
    // pieces are appended, so no multi-byte character is cut; 391 of them give 16,422 bytes.
    static const std::string text = [] {
        std::string piece = "Chaise longue \xC3\xA9l\xC3\xA9gante, 12 \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC - ";
        std::string all;
        while (all.size() < 16384) all += piece;
        return all;
    }();
    return text;
}

const std::string& AsciiText() {
    static const std::string text = [] {
        std::string all;
        while (all.size() < 16384) all += "Plain ASCII description of an object, version 2. ";
        return all;
    }();
    return text;
}

void ConvertOurs(benchmark::State& state, const std::string& text) {
    // One char16_t per input byte is enough: UTF-8 sequences of one to three bytes become one unit
    // and those of four bytes become two.
    std::vector<char16_t> out(text.size());
    for (auto _ : state) {
        // The capacity is counted in char16_t units, not bytes, and is set afresh on each pass so
        // that nothing the call writes there carries over.
        uint32_t length = static_cast<uint32_t>(out.size());
        benchmark::DoNotOptimize(KRConvertText(text.data(), static_cast<uint32_t>(text.size()), kKREncodingUTF8,
                                               out.data(), length, kKREncodingUTF16));
        benchmark::DoNotOptimize(out.data());
    }
    // Both converters count the UTF-8 bytes read, not the UTF-16 bytes written, so their rates
    // compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void ConvertIconv(benchmark::State& state, const std::string& text) {
    // Naming the byte order keeps iconv from writing a byte order mark, which plain UTF-16 may
    // add. Opening the handle stays outside the timing.
    iconv_t handle = iconv_open("UTF-16LE", "UTF-8");
    std::vector<char16_t> out(text.size());
    for (auto _ : state) {
        // iconv advances both pointers and lowers both counts as it goes, so all four must be set
        // again on each pass; otherwise the second pass would find no input left.
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* outBytes = reinterpret_cast<char*>(out.data());
        // iconv counts output space in bytes, hence twice the number of units.
        size_t outLeft = out.size() * 2;
        // A call with null buffers returns the handle to its initial state before the next
        // conversion.
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(iconv(handle, &in, &inLeft, &outBytes, &outLeft));
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(handle);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_UTF8ToUTF16_Mixed_KRConvertText(benchmark::State& state) { ConvertOurs(state, MixedText()); }
void BM_UTF8ToUTF16_Mixed_iconv(benchmark::State& state) { ConvertIconv(state, MixedText()); }
void BM_UTF8ToUTF16_Ascii_KRConvertText(benchmark::State& state) { ConvertOurs(state, AsciiText()); }
void BM_UTF8ToUTF16_Ascii_iconv(benchmark::State& state) { ConvertIconv(state, AsciiText()); }
BENCHMARK(BM_UTF8ToUTF16_Mixed_KRConvertText);
BENCHMARK(BM_UTF8ToUTF16_Mixed_iconv);
BENCHMARK(BM_UTF8ToUTF16_Ascii_KRConvertText);
BENCHMARK(BM_UTF8ToUTF16_Ascii_iconv);

const std::vector<unsigned char>& RandomBytes() {
    static const std::vector<unsigned char> bytes = [] {
        std::mt19937 random(7);
        std::vector<unsigned char> all(65536);
        // The remainder plus one maps to 1 to 255, so the data holds no zero byte.
        for (unsigned char& b : all) b = static_cast<unsigned char>(random() % 255 + 1);
        return all;
    }();
    return bytes;
}

void BM_CRC32_64K_KRHashBytes32(benchmark::State& state) {
    const auto& bytes = RandomBytes();
    for (auto _ : state) benchmark::DoNotOptimize(KRHashBytes32(bytes.data(), bytes.size(), false));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
void BM_CRC32_64K_zlib(benchmark::State& state) {
    const auto& bytes = RandomBytes();
    // Zero is the starting value zlib defines for a new checksum.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_CRC32_64K_KRHashBytes32);
BENCHMARK(BM_CRC32_64K_zlib);

// Resource-name sized texts, zero-terminated, hashed as the program hashes names.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        // The numbers run from 0 to 255 * 7919 = 2,019,345, so the 256 names all differ and are 24
        // to 30 characters long.
        for (int i = 0; i < 256; ++i) all.push_back("objects\\chair_" + std::to_string(i * 7919) + "_Material");
        return all;
    }();
    return names;
}

// One iteration hashes all 256 names, so the reported time is for the set and not for one name.
void BM_CRC32_Names_KRHashString32(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& name : Names()) benchmark::DoNotOptimize(KRHashString32(name.c_str(), false));
}
// strlen is timed on purpose of parity: KRHashString32 gets only a pointer and no length, so the
// reference must find the end of each name too.
void BM_CRC32_Names_zlib(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& name : Names())
            benchmark::DoNotOptimize(
                crc32(0, reinterpret_cast<const Bytef*>(name.c_str()), static_cast<uInt>(std::strlen(name.c_str()))));
}
BENCHMARK(BM_CRC32_Names_KRHashString32);
BENCHMARK(BM_CRC32_Names_zlib);

// Four notations alternate, 256 texts of each: fixed point, integer, short exponent form and 17
// significant digits, enough to identify a double exactly. The fixed seed gives all three parsers
// the same list.
const std::vector<std::string>& NumberTexts() {
    static const std::vector<std::string> texts = [] {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> value(-1e6, 1e6);
        std::vector<std::string> all;
        char text[64];
        for (int i = 0; i < 1024; ++i) {
            switch (i % 4) {
            case 0: std::snprintf(text, sizeof text, "%.6f", value(random)); break;
            // The cast drops the fraction, and values within a million of zero fit an int.
            case 1: std::snprintf(text, sizeof text, "%d", static_cast<int>(value(random))); break;
            case 2: std::snprintf(text, sizeof text, "%.3e", value(random)); break;
            default: std::snprintf(text, sizeof text, "%.17g", value(random) / 1000); break;
            }
            all.push_back(text);
        }
        return all;
    }();
    return texts;
}

void BM_ParseDouble_KRParseDouble(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& text : NumberTexts()) benchmark::DoNotOptimize(KRParseDouble(text.c_str()));
}
void BM_ParseDouble_strtod(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& text : NumberTexts()) benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
}
void BM_ParseDouble_from_chars(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& text : NumberTexts()) {
            // from_chars leaves the value alone when it fails, so it starts from zero for each
            // text. Unlike the other two parsers it takes an end pointer instead of relying on the
            // terminator.
            double value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            benchmark::DoNotOptimize(value);
        }
}
BENCHMARK(BM_ParseDouble_KRParseDouble);
BENCHMARK(BM_ParseDouble_strtod);
BENCHMARK(BM_ParseDouble_from_chars);

void BM_Format_KRStringSprintf(benchmark::State& state) {
    cKRString text;
    int i = 0;
    for (auto _ : state) {
        // The increment happens before the mask, so the number runs 1 to 1023, then 0, and stays
        // within four digits. The first text is texture_0001.png, 16 characters. The same string
        // object is reused on every pass.
        text.Sprintf("%s_%04d.%s", "texture", ++i & 1023, "png");
        benchmark::DoNotOptimize(text.CStr());
    }
}
void BM_Format_snprintf(benchmark::State& state) {
    // The formatted text needs 17 bytes with its terminator, so it is never cut short.
    char text[256];
    int i = 0;
    for (auto _ : state) {
        std::snprintf(text, sizeof text, "%s_%04d.%s", "texture", ++i & 1023, "png");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_Format_KRStringSprintf);
BENCHMARK(BM_Format_snprintf);

// Searching a description for a word near its end.
void BM_Find_KRStringFindCString(benchmark::State& state) {
    // The repeated sentence does not contain the word, so the single match lies at offset 16,415
    // and each search crosses the whole text.
    cKRString text(AsciiText().c_str());
    text += "needle";
    for (auto _ : state) benchmark::DoNotOptimize(text.FindCString("needle", 0, true));
}
void BM_Find_string_view(benchmark::State& state) {
    std::string text = AsciiText() + "needle";
    // The view only points into text, which therefore has to stay alive and unchanged through the
    // loop.
    std::string_view view(text);
    for (auto _ : state) benchmark::DoNotOptimize(view.find("needle"));
}
BENCHMARK(BM_Find_KRStringFindCString);
BENCHMARK(BM_Find_string_view);

}  // namespace

// The strings must match the registered function names. KRParseDouble is listed twice, as it is
// measured against two references.
int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_UTF8ToUTF16_Mixed_KRConvertText", "BM_UTF8ToUTF16_Mixed_iconv"},
        {"BM_UTF8ToUTF16_Ascii_KRConvertText", "BM_UTF8ToUTF16_Ascii_iconv"},
        {"BM_CRC32_64K_KRHashBytes32", "BM_CRC32_64K_zlib"},
        {"BM_CRC32_Names_KRHashString32", "BM_CRC32_Names_zlib"},
        {"BM_ParseDouble_KRParseDouble", "BM_ParseDouble_strtod"},
        {"BM_ParseDouble_KRParseDouble", "BM_ParseDouble_from_chars"},
        {"BM_Format_KRStringSprintf", "BM_Format_snprintf"},
        {"BM_Find_KRStringFindCString", "BM_Find_string_view"},
    });
}
