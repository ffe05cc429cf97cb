// Filling small triangles: the polygon filler through KRFillTriangle against cairo's
// non-antialiased fill of the same triangles, both into an 800 x 600 32-bit picture.
#include "BenchRatio.h"
#include "buffers2d/KRDrawRoutines.h"
#include "buffers2d/TovBuffer.h"
#include "BenchCairoTriangles.h"
#include "BenchTriangles.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kTriangles = 20000;
constexpr float kTriangleSize = 20.0f;  // every triangle fits a box of this side

// The same random triangles for ours and the reference.
const std::vector<float>& Triangles() {
    static const std::vector<float> triangles = BenchRandomTriangles(67, kTriangles, kTriangleSize, kWidth, kHeight);
    return triangles;
}

void BM_KRFillTriangle(benchmark::State& state) {
    cTovBuffer* buffer = new cTovBuffer;  // made directly: no component system needed
    buffer->AddRef();
    buffer->Init(kWidth, kHeight, kTovFormatX8R8G8B8, 32);
    const std::vector<float>& t = Triangles();
    uint32_t color = 0;
    for (auto _ : state) {
        ++color;
        for (size_t i = 0; i < t.size(); i += 6)
            KRFillTriangle(buffer, t[i], t[i + 1], t[i + 2], t[i + 3], t[i + 4], t[i + 5], color);
        benchmark::DoNotOptimize(buffer->GetData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
    buffer->Release();
}
BENCHMARK(BM_KRFillTriangle)->Unit(benchmark::kMillisecond);

void BM_CairoFillTriangle(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    const std::vector<float>& t = Triangles();
    uint32_t color = 0;
    for (auto _ : state) {
        ++color;
        cairo_set_source_rgb(cr, (color & 0xff) / 255.0, 0.5, 0.25);
        BenchCairoFillTriangles(cr, t);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoFillTriangle)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_KRFillTriangle", "BM_CairoFillTriangle"}});
}
