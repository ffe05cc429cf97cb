// The preview's cubic resize of ARGB pictures (1024 x 1024 -> 256 x 256 and 64 x 64 ->
// 256 x 256) against Pillow's BICUBIC resize of the same pictures, timed in one run through
// an embedded Python. Pillow resizes a picture of mode "RGBa" (four 8-bit channels, no
// premultiplying step around the resize), the same work as ours. Items are destination
// pixels, so items per second read as pixels per second.
#include <Python.h>

#include "app/ui/KPResample.h"
#include "bench/BenchRatio.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Resizes the same generated picture to 256 x 256 with KPResampleRows and with Pillow, once
// shrinking and once enlarging. Picture() keeps one ARGB source for each size, which Ours() reads
// directly and PillowResize() repacks for Python. The interpreter must be running before a Pillow
// benchmark starts, so main starts it first and shuts it down after all runs.
constexpr uint32_t kDestSide = 256;

// Gradients, waves and noise, partly transparent.
const std::vector<uint32_t>& Picture(uint32_t side) {
    // One slot for side 64 and one for side 1024. A filled slot is returned as it is, so another
    // side would need a slot of its own.
    static std::vector<uint32_t> pictures[2];
    std::vector<uint32_t>& picture = pictures[side > 64 ? 1 : 0];
    if (picture.empty()) {
        std::mt19937 random(side);
        picture.resize(size_t(side) * side);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                // Red climbs from 0 to 254 at side 1024, green swings between 28 and 228, and
                // alpha is 128 in every third diagonal of 16-pixel squares, 255 elsewhere. No
                // channel exceeds 8 bits, so the shifts below cannot overlap.
                const uint32_t r = x * 255 / side, g = uint32_t(128 + 100 * std::sin(double(x + 2 * y) / 17.0)),
                               b = random() & 0xff, a = (x / 16 + y / 16) % 3 ? 255 : 128;
                picture[size_t(y) * side + x] = a << 24 | r << 16 | g << 8 | b;
            }
    }
    return picture;
}

void Ours(benchmark::State& state, uint32_t side) {
    const std::vector<uint32_t>& source = Picture(side);
    std::vector<uint32_t> dest(size_t(kDestSide) * kDestSide);
    for (auto _ : state) {
        // Pitches are in bytes, four for each pixel: 1024 for the destination, 4096 for the larger
        // source.
        KPResampleRows(reinterpret_cast<uint8_t*>(dest.data()), int32_t(kDestSide * 4),
                       reinterpret_cast<const uint8_t*>(source.data()), int32_t(side * 4), kDestSide, kDestSide,
                       side, side, nullptr, nullptr, true);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDestSide * kDestSide);
}

// A Python callable that resizes the picture once; null (with the error printed) when
// Pillow is missing.
PyObject* PillowResize(uint32_t side) {
    // The caller owns the returned reference and must release it.
    const std::vector<uint32_t>& argb = Picture(side);
    std::vector<uint8_t> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        // Shifts make the byte order independent of the machine: 0x80102030 becomes 10 20 30 80.
        rgba[4 * i] = uint8_t(argb[i] >> 16), rgba[4 * i + 1] = uint8_t(argb[i] >> 8);
        rgba[4 * i + 2] = uint8_t(argb[i]), rgba[4 * i + 3] = uint8_t(argb[i] >> 24);
    }
    PyObject* globals = PyDict_New();
    // The script's import statement needs the builtins, which a new dictionary lacks.
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(rgba.data()), Py_ssize_t(rgba.size()));
    PyDict_SetItemString(globals, "data", bytes);
    // The dictionary holds its own reference to the bytes.
    Py_DECREF(bytes);
    // The picture is built once, when the script runs, so calls to resize() time the resize
    // without the conversion from bytes.
    const std::string code = "from PIL import Image\n"
                             "picture = Image.frombytes('RGBa', (" + std::to_string(side) + ", " +
                             std::to_string(side) + "), data)\n"
                             "def resize():\n"
                             "    return picture.resize((" + std::to_string(kDestSide) + ", " +
                             std::to_string(kDestSide) + "), Image.BICUBIC)\n";
    // The same dictionary serves as globals and locals, so that resize() can find picture when
    // called later.
    PyObject* result = PyRun_String(code.c_str(), Py_file_input, globals, globals);
    if (!result) {
        PyErr_Print();
        Py_DECREF(globals);
        return nullptr;
    }
    Py_DECREF(result);
    PyObject* resize = PyDict_GetItemString(globals, "resize");
    // PyDict_GetItemString only lends its result, so a reference is taken before the dictionary is
    // let go. The function itself keeps its globals, and with them the picture, alive.
    Py_XINCREF(resize);
    Py_DECREF(globals);
    return resize;
}

void Pillow(benchmark::State& state, uint32_t side) {
    PyObject* resize = PillowResize(side);
    if (!resize) {
        state.SkipWithError("Pillow is not there (python3-pil)");
        return;
    }
    for (auto _ : state) {
        PyObject* picture = PyObject_CallNoArgs(resize);
        if (!picture) {
            PyErr_Print();
            state.SkipWithError("Pillow's resize failed");
            break;
        }
        // Frees the result within the pass, so results do not pile up.
        Py_DECREF(picture);
    }
    Py_DECREF(resize);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDestSide * kDestSide);
}

void BM_Ours_1024To256(benchmark::State& state) { Ours(state, 1024); }
void BM_Pillow_1024To256(benchmark::State& state) { Pillow(state, 1024); }
void BM_Ours_64To256(benchmark::State& state) { Ours(state, 64); }
void BM_Pillow_64To256(benchmark::State& state) { Pillow(state, 64); }

BENCHMARK(BM_Ours_1024To256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pillow_1024To256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_64To256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pillow_64To256)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Py_Initialize();
    const int code = KRRunBenchmarksWithRatios(argc, argv,
                                               {{"BM_Ours_1024To256", "BM_Pillow_1024To256"},
                                                {"BM_Ours_64To256", "BM_Pillow_64To256"}});
    // Runs after the last benchmark has dropped its Python objects; the exit code is kept until
    // then.
    Py_FinalizeEx();
    return code;
}
