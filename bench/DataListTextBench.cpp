// Reading data lists from text: a list of 10,000 values of six kinds read with the data
// list's text reader, against a plain sscanf loop over the same lines (keyword and name,
// then the value by its kind's format, each line cut out first) that keeps the values in
// plain arrays. Both read the same values, checked after the reference's run.
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"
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

// The values a reader keeps: names, floats (four a value), integers and strings, by line.
struct sValues {
    std::vector<std::string> names, strings;
    std::vector<float> floats;
    std::vector<int> ints;
    sValues() : names(kValues), strings(kValues), floats(4 * size_t(kValues)), ints(kValues) {}
};

// The reference: each line cut out on its own (sscanf on a pointer into the whole text
// would measure the text's length on every call), then one sscanf for keyword and name
// and one for the value. False on a line it cannot read.
bool ReadWithSscanf(const std::string& text, sValues& values) {
    const char* line = std::strchr(text.c_str(), '\n') + 1;
    const char* const end = text.c_str() + text.size();
    char copy[256];
    for (int i = 0; i < kValues; ++i) {
        const char* next = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        const size_t length = next ? size_t(next - line) : size_t(end - line);
        if (length >= sizeof copy) return false;
        std::memcpy(copy, line, length);
        copy[length] = '\0';
        char keyword[16], name[64];
        int used = 0;
        if (std::sscanf(copy, " %15s %63s = %n", keyword, name, &used) != 2) return false;
        const char* value = copy + used;
        float* out = &values.floats[4 * size_t(i)];
        if (std::strcmp(keyword, "Float32") == 0) {
            std::sscanf(value, "%f", out);
        } else if (std::strcmp(keyword, "Vector3f") == 0) {
            std::sscanf(value, "%f, %f, %f", out, out + 1, out + 2);
        } else if (std::strcmp(keyword, "Quaternionf") == 0) {
            std::sscanf(value, "%f, %f, %f, %f", out, out + 1, out + 2, out + 3);
        } else if (std::strcmp(keyword, "Sint32") == 0) {
            std::sscanf(value, "%d", &values.ints[size_t(i)]);
        } else if (std::strcmp(keyword, "Bool") == 0) {
            values.ints[size_t(i)] = std::strstr(value, "true") != nullptr;
        } else {
            const char* close = std::strchr(value + 1, '\'');
            values.strings[size_t(i)].assign(value + 1, close ? size_t(close - value - 1) : 0);
        }
        values.names[size_t(i)] = name;
        if (!next) break;
        line = next + 1;
    }
    return true;
}

// Whether line i's node holds the reference's name and value.
bool SameAsReference(cISGDataList* child, const sValues& values, int i) {
    const size_t at = size_t(i);
    const float* floats = &values.floats[4 * at];
    if (!child || !child->GetName() || values.names[at] != child->GetName()) return false;
    switch (i % 6) {
        case 0: return child->GetFloat32() == floats[0];
        case 1: {
            Vector3f v;
            child->GetVector3f(&v);
            return v == Vector3f{floats[0], floats[1], floats[2]};
        }
        case 2: return child->GetSint32() == values.ints[at];
        case 3: return child->GetBool() == (values.ints[at] != 0);
        case 4: return child->GetString() && values.strings[at] == child->GetString();
        default: {
            Quaternionf q;
            child->GetQuaternionf(&q);
            return q == Quaternionf{floats[0], floats[1], floats[2], floats[3]};
        }
    }
}

// The first line that the two readers read differently ("" when none).
std::string FirstDifference(cSGDataList& root, const sValues& values) {
    for (int i = 0; i < kValues; ++i)
        if (!SameAsReference(root.GetChild(uint32_t(i)), values, i))
            return "line " + std::to_string(i + 2) + " (" + values.names[size_t(i)] + ")";
    return {};
}

void BM_SscanfReference(benchmark::State& state) {
    const std::string& text = Text();
    sValues values;
    for (auto _ : state) {
        if (!ReadWithSscanf(text, values)) {
            state.SkipWithError("the reference could not read a line");
            break;
        }
        benchmark::DoNotOptimize(values.floats.data());
        benchmark::DoNotOptimize(values.names.data());
    }
    cKRAutoRef<cSGTextLineIStream> lines(new cSGTextLineIStream(text));
    cKRAutoRef<cSGDataList> root(new cSGDataList);
    const std::string difference = root->ReadText(lines) ? FirstDifference(*root, values) : "the text";
    if (!difference.empty()) state.SkipWithError(("ours and the reference read " + difference + " differently").c_str());
}
BENCHMARK(BM_SscanfReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_DataListReadText", "BM_SscanfReference"}});
}
