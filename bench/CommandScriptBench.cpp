// The command language against plain C++: a typical configuration condition and colour
// evaluated from text against the same arithmetic compiled (the floor no interpreter can
// reach), and a configuration line parsed and dispatched against a bare split of the same
// line at its blanks. Ratio = ours / reference in time per item.
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/script/KRCommandParser.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

// A device condition and a colour as configuration scripts write them once their
// variables are expanded (each value in parentheses).
constexpr const char* kCondition = "(1024) * (768) >= 640 * 480 and (32) != 16 or not (0)";
constexpr const char* kColour = "(0.5 * 0.8, 0.25 + 0.1, 1 - 0.2, 1)";
constexpr const char* kLine = "logFilter Default -level warning -groups Render Script -enable  # set-up";

class cSwitchCommand final : public cKRCommand {
public:
    int32_t Execute(cKRCommandArgs& args) override {
        uint32_t count = 0;
        benchmark::DoNotOptimize(args.GetSwitchArgs("groups", &count, 1, 4));
        benchmark::DoNotOptimize(args.GetSwitchArgs("level", 1));
        benchmark::DoNotOptimize(args.TakeSwitch("enable"));
        args.CheckUnhandledSwitches();
        benchmark::DoNotOptimize(args.GetArgs(1));
        return 0;
    }
    const char* GetName() override { return "logFilter"; }
};

cKRAutoRef<cKRCommandParser> MakeParser() {
    cKRAutoRef<cKRCommandParser> parser(new cKRCommandParser);
    parser->Init(false);
    parser->AddCommand(new cSwitchCommand);
    return parser;
}

void BM_Condition_EvalBool(benchmark::State& state) {
    cKRAutoRef<cKRCommandParser> parser = MakeParser();
    for (auto _ : state) benchmark::DoNotOptimize(parser->EvalBool(kCondition));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Condition_EvalBool);

void BM_Condition_Compiled(benchmark::State& state) {
    float width = 1024, height = 768, depth = 32, off = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(width);
        benchmark::DoNotOptimize(height);
        benchmark::DoNotOptimize(depth);
        benchmark::DoNotOptimize(off);
        bool result = (width * height >= 640.0f * 480.0f && depth != 16.0f) || off == 0.0f;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Condition_Compiled);

void BM_Colour_EvalColor(benchmark::State& state) {
    cKRAutoRef<cKRCommandParser> parser = MakeParser();
    float colour[4];
    for (auto _ : state) {
        parser->EvalColor(colour, kColour);
        benchmark::DoNotOptimize(colour);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Colour_EvalColor);

void BM_Colour_Compiled(benchmark::State& state) {
    float a = 0.5f, b = 0.8f, c = 0.25f, d = 0.1f, e = 1.0f, f = 0.2f;
    float colour[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(e);
        colour[0] = a * b;
        colour[1] = c + d;
        colour[2] = e - f;
        colour[3] = e;
        benchmark::DoNotOptimize(colour);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Colour_Compiled);

void BM_Line_ParseLine(benchmark::State& state) {
    cKRAutoRef<cKRCommandParser> parser = MakeParser();
    for (auto _ : state) parser->ParseLine(kLine);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Line_ParseLine);

// The least any dispatcher does: cut the line at its comment and blanks.
void BM_Line_SplitAtBlanks(benchmark::State& state) {
    std::vector<std::string_view> tokens;
    tokens.reserve(16);
    for (auto _ : state) {
        std::string_view line(kLine);
        line = line.substr(0, line.find('#'));
        tokens.clear();
        for (size_t at = 0; at < line.size();) {
            size_t end = line.find(' ', at);
            if (end == std::string_view::npos) end = line.size();
            if (end > at) tokens.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Line_SplitAtBlanks);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_Condition_EvalBool", "BM_Condition_Compiled"},
        {"BM_Colour_EvalColor", "BM_Colour_Compiled"},
        {"BM_Line_ParseLine", "BM_Line_SplitAtBlanks"},
    });
}
