// Reading data lists from text: a list of 10,000 values of six kinds read with the data
// list's text reader, against a plain sscanf loop over the same lines (keyword and name,
// then the value by its kind's format) that keeps the values in plain arrays.
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "scenegraph/extensions/SGDataList.h"
#include "scenegraph/extensions/SGTextLineIStream.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kValues = 10000;

const std::string& Text() {
    static const std::string text = [] {
        std::string out = "List root " + std::to_string(kValues) + "\r\n";
        char line[160];
        for (int i = 0; i < kValues; ++i) {
            const float f = float(i) * 0.37f - 1000.0f;
            switch (i % 6) {
                case 0: std::snprintf(line, sizeof line, "   Float32 speed%d = %g\r\n", i, f); break;
                case 1: std::snprintf(line, sizeof line, "   Vector3f pos%d = %g, %g, %g\r\n", i, f, f * 0.5f, -f); break;
                case 2: std::snprintf(line, sizeof line, "   Sint32 count%d = %d\r\n", i, i * 31 - 5000); break;
                case 3: std::snprintf(line, sizeof line, "   Bool on%d = %s\r\n", i, i % 4 ? "true" : "false"); break;
                case 4: std::snprintf(line, sizeof line, "   String label%d = 'item_%d'\r\n", i, i); break;
                default:
                    std::snprintf(line, sizeof line, "   Quaternionf turn%d = 0, %g, 0.6, 0.8\r\n", i, f * 0.001f);
                    break;
            }
            out += line;
        }
        return out;
    }();
    return text;
}

void BM_DataListReadText(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        cKRAutoRef<cSGTextLineIStream> lines(new cSGTextLineIStream(text));
        cKRAutoRef<cSGDataList> root(new cSGDataList);
        if (!root->ReadText(lines) || root->GetChildCount() != kValues) state.SkipWithError("the text did not read");
        benchmark::DoNotOptimize(root.Get());
    }
}
BENCHMARK(BM_DataListReadText)->Unit(benchmark::kMillisecond);

// The reference: the same lines, one sscanf for keyword and name and one for the value.
void BM_SscanfReference(benchmark::State& state) {
    const std::string& text = Text();
    std::vector<std::string> names(kValues), strings(kValues);
    std::vector<float> floats(4 * size_t(kValues));
    std::vector<int> ints(kValues);
    for (auto _ : state) {
        const char* line = std::strchr(text.c_str(), '\n') + 1;
        for (int i = 0; i < kValues; ++i) {
            char keyword[16], name[64];
            int used = 0;
            if (std::sscanf(line, " %15s %63s = %n", keyword, name, &used) != 2) state.SkipWithError("bad line");
            const char* value = line + used;
            float* out = &floats[4 * size_t(i)];
            if (std::strcmp(keyword, "Float32") == 0) {
                std::sscanf(value, "%f", out);
            } else if (std::strcmp(keyword, "Vector3f") == 0) {
                std::sscanf(value, "%f, %f, %f", out, out + 1, out + 2);
            } else if (std::strcmp(keyword, "Quaternionf") == 0) {
                std::sscanf(value, "%f, %f, %f, %f", out, out + 1, out + 2, out + 3);
            } else if (std::strcmp(keyword, "Sint32") == 0) {
                std::sscanf(value, "%d", &ints[size_t(i)]);
            } else if (std::strcmp(keyword, "Bool") == 0) {
                ints[size_t(i)] = std::strstr(value, "true") != nullptr;
            } else {
                const char* close = std::strchr(value + 1, '\'');
                strings[size_t(i)].assign(value + 1, close ? size_t(close - value - 1) : 0);
            }
            names[size_t(i)] = name;
            line = std::strchr(line, '\n') + 1;
        }
        benchmark::DoNotOptimize(floats.data());
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_SscanfReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_DataListReadText", "BM_SscanfReference"}});
}
