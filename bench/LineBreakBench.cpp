// Finding every place where a long mixed-script text may break a line: our word lengths
// against ICU's line break iterator on the same UTF-16 text. The ratio (ours / ICU; below
// 1 is faster) is printed after the runs.

#include "bench/BenchRatio.h"
#include "framework/text/KRLineBreak.h"

#include <benchmark/benchmark.h>
#include <unicode/ubrk.h>

#include <string>

namespace {

const std::u16string& MixedText() {
    static const std::u16string text = [] {
        const std::u16string piece =
            u"The chair (blue, 12 $) fits the room. Der Stuhl passt ins Zimmer! "
            u"椅子は部屋に合います。这把椅子很适合房间。의자가 방에 맞습니다. "
            u"เก้าอี้ตัวนี้เหมาะกับห้อง ";
        std::u16string all;
        while (all.size() < (1u << 20) / 2) all += piece;
        return all;
    }();
    return text;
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
    ubrk_close(breaker);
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
