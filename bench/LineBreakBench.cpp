// Finding every place where a long mixed-script text may break a line: our word lengths
// against ICU's line break iterator on the same UTF-16 text, both finding the same places
// (checked after ICU's run). The text holds the scripts where the two rules agree: Latin
// and Han with kana. Hangul and Thai are left out on purpose: our rule breaks them only at
// spaces and after the Thai repetition mark, while ICU breaks between Hangul syllables and
// splits Thai words by dictionary.

#include "bench/BenchRatio.h"
#include "framework/text/KRLineBreak.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::u16string& MixedText() {
    static const std::u16string text = [] {
        const std::u16string piece =
            u"The chair (blue, 12 $) fits the room. Der Stuhl passt ins Zimmer! "
            u"椅子は部屋に合います。这把椅子很适合房间。";
        std::u16string all;
        while (all.size() < (1u << 20) / 2) all += piece;
        return all;
    }();
    return text;
}

// Every place where a line may start after the first, the text's end included.
std::vector<int32_t> OurBreaks(const std::u16string& text) {
    std::vector<int32_t> breaks;
    for (size_t at = 0; at < text.size(); breaks.push_back(int32_t(at)))
        at += KRWordLength(text.data() + at, uint32_t(text.size() - at));
    return breaks;
}

std::vector<int32_t> ICUBreaks(UBreakIterator* breaker) {
    std::vector<int32_t> breaks;
    ubrk_first(breaker);
    for (int32_t at; (at = ubrk_next(breaker)) != UBRK_DONE;) breaks.push_back(at);
    return breaks;
}

// The text around a unit as UTF-8 (the text has no surrogates), with "|" at the unit.
std::string Around(const std::u16string& text, size_t at) {
    std::string out;
    for (size_t i = at >= 12 ? at - 12 : 0; i < std::min(text.size(), at + 12); ++i) {
        if (i == at) out += '|';
        const char16_t u = text[i];
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += {char(0xC0 | u >> 6), char(0x80 | (u & 0x3F))};
        } else {
            out += {char(0xE0 | u >> 12), char(0x80 | (u >> 6 & 0x3F)), char(0x80 | (u & 0x3F))};
        }
    }
    return out;
}

// "" when both found the same places; else the first place only one of them found.
std::string FirstDifference(const std::u16string& text, const std::vector<int32_t>& ours,
                            const std::vector<int32_t>& icu) {
    const auto [o, i] = std::mismatch(ours.begin(), ours.end(), icu.begin(), icu.end());
    if (o == ours.end() && i == icu.end()) return {};
    const bool oursFirst = i == icu.end() || (o != ours.end() && *o < *i);
    const int32_t at = oursFirst ? *o : *i;
    return std::string("only ") + (oursFirst ? "ours" : "ICU") + " breaks at unit " + std::to_string(at) + ": \"" +
           Around(text, size_t(at)) + "\"";
}

void BM_LineBreaks_KRWordLength(benchmark::State& state) {
    const std::u16string& text = MixedText();
    for (auto _ : state) {
        size_t breaks = 0;
        for (size_t at = 0; at < text.size(); ++breaks)
            at += KRWordLength(text.data() + at, uint32_t(text.size() - at));
        benchmark::DoNotOptimize(breaks);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

void BM_LineBreaks_ICU(benchmark::State& state) {
    const std::u16string& text = MixedText();
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* breaker = ubrk_open(UBRK_LINE, "en", reinterpret_cast<const UChar*>(text.data()),
                                        int32_t(text.size()), &status);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU line break iterator unavailable");
        return;
    }
    for (auto _ : state) {
        size_t breaks = 0;
        ubrk_first(breaker);
        while (ubrk_next(breaker) != UBRK_DONE) ++breaks;
        benchmark::DoNotOptimize(breaks);
    }
    const std::vector<int32_t> icu = ICUBreaks(breaker);
    ubrk_close(breaker);
    const std::string difference = FirstDifference(text, OurBreaks(text), icu);
    if (difference.empty()) {
        state.SetLabel("the same " + std::to_string(icu.size()) + " breaks as ours");
    } else {
        state.SkipWithError(difference.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

BENCHMARK(BM_LineBreaks_KRWordLength);
BENCHMARK(BM_LineBreaks_ICU);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_LineBreaks_KRWordLength", "BM_LineBreaks_ICU"},
    });
}
