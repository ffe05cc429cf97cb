// The span canvas: 20,000 small anti-aliased triangles against cairo's anti-aliased OVER
// fill of the same triangles, and a whole-picture rectangle through the canvas against the
// 32-bit filler's FillSolid alone; all into 800 x 600 32-bit pictures.
#include "BenchRatio.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/TovSpanCanvas.h"
#include "buffers2d/canvas/TovSpanMaker.h"
#include "buffers2d/spans/TovSpanFiller8888.h"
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
    // Made once and shared, so both sides fill identical shapes and neither times their creation.
    // The floats are x, y pairs: 20,000 triangles of three points make 120,000 floats.
    static const std::vector<float> triangles = BenchRandomTriangles(70, kTriangles, kTriangleSize, kWidth, kHeight);
    return triangles;
}

// A canvas on a fresh 32-bit picture with the whole picture as its clip.
struct CanvasOnPicture {
    // Both objects are reference counted, so they live on the heap and are let go with Release,
    // never deleted directly.
    cTovBuffer* buffer = new cTovBuffer;
    cTovSpanCanvas* canvas = new cTovSpanCanvas;
    CanvasOnPicture() {
        buffer->AddRef();
        buffer->Init(kWidth, kHeight, kTovFormatX8R8G8B8, 32);
        canvas->AddRef();
        canvas->SetTarget(static_cast<cITovBuffer*>(buffer));
        const cKRRect clip{0, 0, kWidth, kHeight};
        canvas->SetClip(&clip);
    }
    ~CanvasOnPicture() {
        // The canvas lets go of the picture before either reference is dropped, so it never holds
        // a target that is already gone.
        canvas->ReleaseTarget();
        canvas->Release();
        buffer->Release();
    }
};

void BM_SpanCanvasAntiAliasedTriangles(benchmark::State& state) {
    CanvasOnPicture p;
    p.canvas->SetAntiAlias(true);
    const std::vector<float>& t = Triangles();
    uint32_t color = 0xFF000000;
    for (auto _ : state) {
        // A new colour for each pass, so that a pass doesn't just rewrite the pixels already
        // there. Counting up from 0xFF000000 changes the low colour bytes and leaves the top byte
        // at 0xFF for the first 16,777,215 passes.
        ++color;
        p.canvas->SetColors(0, 1, &color);
        // The count is in points, not floats or triangles: 120,000 / 2 = 60,000.
        p.canvas->DrawPrimitive(kTovPrimitiveTriangles, t.data(), uint32_t(t.size() / 2));
        benchmark::DoNotOptimize(p.buffer->GetData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
}
BENCHMARK(BM_SpanCanvasAntiAliasedTriangles)->Unit(benchmark::kMillisecond);

void BM_CairoAntiAliasedTriangles(benchmark::State& state) {
    // RGB24 also stores 32 bits a pixel with the top byte unused, so cairo writes pixels of the
    // same size as the canvas's X8R8G8B8 picture.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const std::vector<float>& t = Triangles();
    uint32_t color = 0;
    for (auto _ : state) {
        ++color;
        // Only red changes, repeating after 256 passes; a low byte of 51 gives 0.2. The source is
        // opaque, so OVER has to blend only where an edge covers part of a pixel.
        cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, 0.5, 0.25);
        BenchCairoFillTriangles(cr, t);
        // Cairo may hold drawing back; the flush makes sure it has reached the picture's memory
        // within the timed pass.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoAntiAliasedTriangles)->Unit(benchmark::kMillisecond);

void BM_SpanCanvasFillRectangle(benchmark::State& state) {
    CanvasOnPicture p;
    cTovSpanMaker maker;
    // The maker clips by itself, apart from the canvas's clip, so it needs the picture's bounds as
    // well.
    maker.SetClip(cKRRect{0, 0, kWidth, kHeight});
    const float rect[4] = {0, 0, kWidth, kHeight};
    uint32_t color = 0xFF000000;
    for (auto _ : state) {
        ++color;
        p.canvas->SetColors(0, 1, &color);
        // Without this the spans of earlier passes would stay in the list and each pass would fill
        // more than the last. Making the spans is part of the time measured here.
        maker.Clear();
        // Two points, the opposite corners, describe the one rectangle.
        maker.Rectangles(rect, 2);
        p.canvas->FillSpans(maker.GetSpans().data(), uint32_t(maker.GetSpans().size()));
        benchmark::DoNotOptimize(p.buffer->GetData());
    }
}
BENCHMARK(BM_SpanCanvasFillRectangle)->Unit(benchmark::kMicrosecond);

void BM_FillSolidRectangle(benchmark::State& state) {
    cTovBuffer* buffer = new cTovBuffer;
    buffer->AddRef();
    buffer->Init(kWidth, kHeight, kTovFormatX8R8G8B8, 32);
    // The lock is held across the whole loop because dest keeps the data pointer and pitch read
    // under it. Locking therefore stays out of the timing.
    buffer->Lock(kTovLockWrite);
    const TovSurfaceDesc dest{buffer->GetData(), buffer->GetPitch(), kWidth, kHeight, kTovFormatX8R8G8B8, 4};
    std::vector<TovSpan> spans;
    // One full-width span for each row, 600 in all covering 480,000 pixels, built once so that the
    // loop times the filler alone.
    for (uint32_t row = 0; row < uint32_t(kHeight); ++row) spans.push_back(TovMakeSpan(row, 0, kWidth));
    cTovSpanFiller8888 filler;
    uint32_t color = 0xFF000000;
    for (auto _ : state) {
        ++color;
        filler.FillSolid(spans.data(), uint32_t(spans.size()), dest, color);
        benchmark::DoNotOptimize(buffer->GetData());
    }
    buffer->Unlock(kTovLockWrite);
    buffer->Release();
}
BENCHMARK(BM_FillSolidRectangle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The second pair shows what span making and the canvas add to the bare fill.
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_SpanCanvasAntiAliasedTriangles", "BM_CairoAntiAliasedTriangles"},
                                      {"BM_SpanCanvasFillRectangle", "BM_FillSolidRectangle"}});
}
