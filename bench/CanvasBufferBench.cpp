// Canvas buffers: 10,000 16 x 16 rectangles a frame into an 800 x 600 32-bit canvas buffer
// made by the buffer manager, through its renderer (one colour a frame) and through its
// buffer face (a colour per rectangle), against pixman_image_fill_rectangles of the same
// rectangles.
#include "BenchRatio.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

namespace {

// Draws one fixed list of rectangles by three routes and compares the time of a frame. Both canvas
// routes take their buffer from a manager that is started on first use and kept, and pixman fills
// an image of the same size and 32-bit layout. Buffers and rectangle lists are ready before the
// timed loops, so an iteration holds only the frame itself, including its begin and end or its
// lock and unlock.
constexpr int kWidth = 800, kHeight = 600;
constexpr int kRects = 10000;
constexpr int kSide = 16;

// The process's framework with the buffer manager running; lives for the process.
cITovBufferManager* Manager() {
    // The static initialiser runs once, on the first call. The graphics application is registered
    // before the buffer manager is initialised, and nothing here is released again.
    static cITovBufferManager* const sManager = [] {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        auto* graphics = new PlainGraphicsApp;
        graphics->screenFormat = cTovBufferFormat(kTovFormatX8R8G8B8, 32);
        framework->AddSystemService(graphics);
        auto* manager = static_cast<cIKRSystemService*>(cTovBufferManager::Create());
        framework->AddSystemService(manager);
        manager->Init();
        cITovBufferManager* face = nullptr;
        manager->QueryInterface(cITovBufferManager::kIID, reinterpret_cast<void**>(&face));
        return face;
    }();
    return sManager;
}

// The same rectangles for ours and the reference.
const std::vector<cKRRect>& Rects() {
    static const std::vector<cKRRect> rects = [] {
        std::mt19937 random(71);
        // Left stays in 0..784 and top in 0..584, so every rectangle lies wholly inside the buffer
        // and no route has one to clip.
        std::uniform_int_distribution<int> x(0, kWidth - kSide), y(0, kHeight - kSide);
        std::vector<cKRRect> out;
        for (int i = 0; i < kRects; ++i) {
            const int left = x(random), top = y(random);
            out.push_back({left, top, left + kSide, top + kSide});
        }
        return out;
    }();
    return rects;
}

// A new buffer for one benchmark, held through two interfaces of the same object. Members are
// destroyed in reverse order, so canvas is released before buffer.
struct CanvasBufferPicture {
    cKRAutoRef<cITovBuffer> buffer;
    cKRAutoRef<cITovBufferCanvas> canvas;
    CanvasBufferPicture() {
        Manager()->CreateCanvasBuffer(buffer.Receive(), kWidth, kHeight, kTovFormatX8R8G8B8);
        KRQueryInterface(buffer.Get(), canvas.Receive());
    }
};

void BM_CanvasBufferRendererFillRects(benchmark::State& state) {
    CanvasBufferPicture p;
    const std::vector<cKRRect>& rects = Rects();
    // Raised before each frame, so the first colour is 0xff000001 and a frame differs from the one
    // before it.
    uint32_t color = 0xff000000;
    for (auto _ : state) {
        // The renderer is asked for anew each frame and used only until EndCanvas, so the cost of
        // opening and closing the canvas is in the measured time.
        cITovShapeRenderer* renderer = p.canvas->BeginCanvas();
        renderer->SetColor0(++color);
        for (const cKRRect& r : rects) renderer->FillRect(&r);
        p.canvas->EndCanvas();
        benchmark::DoNotOptimize(p.buffer->GetChangeStamp());
    }
    // Items are rectangles, so the reported rate is rectangles per second in all three benchmarks.
    state.SetItemsProcessed(int64_t(state.iterations()) * kRects);
}
BENCHMARK(BM_CanvasBufferRendererFillRects)->Unit(benchmark::kMillisecond);

void BM_CanvasBufferFillRects(benchmark::State& state) {
    CanvasBufferPicture p;
    const std::vector<cKRRect>& rects = Rects();
    uint32_t color = 0;
    for (auto _ : state) {
        // One lock covers all 10,000 fills, so its cost is spread over the frame. The Unlock below
        // passes the same flag.
        p.buffer->Lock(kTovLockWrite);
        ++color;
        for (const cKRRect& r : rects) p.buffer->FillRect(color, &r, nullptr);
        p.buffer->Unlock(kTovLockWrite);
        benchmark::DoNotOptimize(p.buffer->GetChangeStamp());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRects);
}
BENCHMARK(BM_CanvasBufferFillRects)->Unit(benchmark::kMillisecond);

void BM_PixmanFillRectangles(benchmark::State& state) {
    // With null bits pixman allocates the pixels and picks the stride itself, and the unref at the
    // end frees them.
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, nullptr, 0);
    std::vector<pixman_rectangle16_t> rects;
    for (const cKRRect& r : Rects())
        rects.push_back({int16_t(r.left), int16_t(r.top), uint16_t(r.right - r.left), uint16_t(r.bottom - r.top)});
    uint16_t shade = 0;
    for (auto _ : state) {
        // Channels are 16 bits wide, so this red step reaches the stored 8 bits only about once in
        // 256 frames. The counter wraps to 0 after 65535.
        const pixman_color_t color{uint16_t(++shade), 0x8000, 0x4000, 0xffff};
        // One call takes the whole list, while our two routes make a call per rectangle, so their
        // ratios include that call overhead.
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, image, &color, int(rects.size()), rects.data());
        benchmark::DoNotOptimize(pixman_image_get_data(image));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRects);
    pixman_image_unref(image);
}
BENCHMARK(BM_PixmanFillRectangles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Both routes share one pixman result, which runs once and is looked up by name for each pair.
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_CanvasBufferRendererFillRects", "BM_PixmanFillRectangles"},
                                      {"BM_CanvasBufferFillRects", "BM_PixmanFillRectangles"}});
}
