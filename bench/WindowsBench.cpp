// Windows: repainting 200 buffered windows on a 792 x 566 screen (composition only: the
// buffers are painted once and then only composed each frame) against pixman compositing
// the same buffers onto the same screen; and posting plus delivering window messages
// against a std::mutex-guarded std::deque carrying the same records.
#include "BenchRatio.h"
#include "BenchWindows.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRSystemService.h"
#include "windows/KRWin.h"
#include "windows/KRWinMgr.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <deque>
#include <mutex>
#include <random>
#include <vector>

namespace {

// The measured half of each comparison drives the real window manager, and the other half does the
// same work with pixman or standard containers. Placements() supplies both repaint benchmarks with
// the same rectangles and colours, while kMessages fixes the batch size of both message
// benchmarks. All window code shares the one manager that Manager() builds on first use, so a
// benchmark that adds windows to the root has to take them off again before it returns. main then
// names the pairs to be compared.
constexpr int kWidth = 792, kHeight = 566;
constexpr int kWindows = 200;
constexpr int kWindowWidth = 96, kWindowHeight = 72;
constexpr int kMessages = 1000;

// A window that fills itself with one colour.
class FillWin final : public cKRWin {
public:
    explicit FillWin(uint32_t colour) : mColour(colour) {}
    // Without a target canvas nothing is drawn, yet the result is still true.
    bool DrawContent() override {
        if (cITovShapeRenderer* canvas = GetTargetCanvas()) {
            canvas->SetColor0(mColour);
            canvas->FillRect(LocalRect());
        }
        return true;
    }
    // Summing a parameter gives each delivery a visible effect, and both message benchmarks end in
    // this same handler, so they differ only in the queueing.
    bool DoMessage(cKRMessage* message) override {
        sink += message->param1;
        return true;
    }
    uint64_t sink = 0;

private:
    uint32_t mColour;
};

// The windows' places and colours, the same for ours and the reference.
struct Placement {
    int left, top;
    uint32_t colour;
};
const std::vector<Placement>& Placements() {
    static const std::vector<Placement> places = [] {
        std::mt19937 random(75);
        // Both bounds are inclusive: x runs from 0 to 792 - 96 = 696 and y from 0 to 566 - 72 =
        // 494, so every window lies wholly on the screen and no clipping is needed.
        std::uniform_int_distribution<int> x(0, kWidth - kWindowWidth), y(0, kHeight - kWindowHeight);
        std::vector<Placement> out;
        // Braces evaluate left to right, so x, y and colour are drawn in a fixed order from the
        // fixed seed. The OR forces the top byte to 255, making each colour opaque.
        for (int i = 0; i < kWindows; ++i) out.push_back({x(random), y(random), 0xff000000u | uint32_t(random())});
        return out;
    }();
    return places;
}

// The process's framework with the buffer manager, the graphics application and the
// window manager; lives for the process.
cKRWinMgr* Manager() {
    // The lambda runs on the first call only. Benchmarks call Manager() before their timed loops,
    // so start-up is not measured.
    static cKRWinMgr* const sManager = [] {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        auto* manager = BenchStartWindows(framework, kWidth, kHeight, true);
        return manager;
    }();
    return sManager;
}

void BM_WindowsRepaint200Buffered(benchmark::State& state) {
    cKRWinMgr* manager = Manager();
    cIKRWin* root = manager->GetRootWindow();
    for (const Placement& p : Placements()) {
        auto* w = new FillWin(p.colour);
        w->SetFlag(kKRWinFlagPixelBuffer, true);
        w->SetArea(p.left, p.top, p.left + kWindowWidth, p.top + kWindowHeight);
        root->AddChild(w);
    }
    // Kept outside the timed loop so that the first iteration does not carry the cost of 200
    // fills.
    manager->RepaintAll();  // the buffers are painted once
    for (auto _ : state) {
        manager->RepaintAll();
        // Makes the compiler assume memory is read here, so pixel writes cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWindows);
    // The library may call this function several times while it settles the iteration count. The
    // root outlives each call, so windows left behind would pile up and a second call would
    // repaint 400.
    root->DeleteAllChildren();
}
BENCHMARK(BM_WindowsRepaint200Buffered)->Unit(benchmark::kMicrosecond);

void BM_PixmanComposite200(benchmark::State& state) {
    // With null bits pixman allocates the pixels itself and frees them at the last unref.
    pixman_image_t* screen = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, nullptr, 0);
    std::vector<pixman_image_t*> images;
    for (const Placement& p : Placements()) {
        pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWindowWidth, kWindowHeight, nullptr, 0);
        // pixman colours have 16 bits per channel. Multiplying by 257 repeats the byte in both
        // halves, so 0x80 becomes 0x8080 and 0xff becomes 0xffff, and the fill narrows back to the
        // same byte.
        const pixman_color_t colour{uint16_t((p.colour >> 16 & 0xff) * 257), uint16_t((p.colour >> 8 & 0xff) * 257),
                                    uint16_t((p.colour & 0xff) * 257), 0xffff};
        const pixman_rectangle16_t all{0, 0, kWindowWidth, kWindowHeight};
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, image, &colour, 1, &all);
        images.push_back(image);
    }
    for (auto _ : state) {
        // images was filled in the order of Placements(), so one index serves both. Later images
        // cover earlier ones where they overlap.
        for (size_t i = 0; i < images.size(); ++i)
            pixman_image_composite32(PIXMAN_OP_SRC, images[i], nullptr, screen, 0, 0, 0, 0, Placements()[i].left,
                                     Placements()[i].top, kWindowWidth, kWindowHeight);
        benchmark::DoNotOptimize(pixman_image_get_data(screen));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWindows);
    for (pixman_image_t* image : images) pixman_image_unref(image);
    pixman_image_unref(screen);
}
BENCHMARK(BM_PixmanComposite200)->Unit(benchmark::kMicrosecond);

void BM_WindowsPostAndDeliver(benchmark::State& state) {
    cKRWinMgr* manager = Manager();
    auto* w = new FillWin(0);
    manager->GetRootWindow()->AddChild(w);
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) manager->PostMessage(w, kKRWinCommand, uintptr_t(i), 0, 0);
        manager->DeliverPostedMessages();
    }
    // Read while the window is still a child of the root, before DeleteChild ends its use here.
    benchmark::DoNotOptimize(w->sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
    manager->GetRootWindow()->DeleteChild(w);
}
BENCHMARK(BM_WindowsPostAndDeliver);

void BM_MutexDequePostAndDeliver(benchmark::State& state) {
    struct Entry {
        cIKRWinMessageReceiver* target;
        cKRMessage message;
    };
    Manager();  // windows register with it
    std::mutex lock;
    std::deque<Entry> queue;
    auto* w = new FillWin(0);
    // This window is never added to the root, so the reference held here keeps it alive for the
    // bare target pointers in the queue.
    cKRAutoRef<cIKRWin> hold(w);
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            std::lock_guard guard(lock);
            queue.push_back({w, {kKRWinCommand, uintptr_t(i), 0, 0}});
        }
        for (;;) {
            Entry entry;
            {
                // The guard covers only this inner block, so DoMessage runs unlocked. A handler
                // that posted under the lock would deadlock, as std::mutex is not recursive.
                // Draining 1000 entries takes 1001 locks, the last one finding the queue empty.
                std::lock_guard guard(lock);
                if (queue.empty()) break;
                // Copied out first, because pop_front destroys the front entry.
                entry = queue.front();
                queue.pop_front();
            }
            entry.target->DoMessage(&entry.message);
        }
    }
    benchmark::DoNotOptimize(w->sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
}
BENCHMARK(BM_MutexDequePostAndDeliver);

}  // namespace

int main(int argc, char** argv) {
    // BENCHMARK registers a function under its own name, so renaming one means changing its string
    // here. The measured benchmark stands first, its reference second.
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_WindowsRepaint200Buffered", "BM_PixmanComposite200"},
                                      {"BM_WindowsPostAndDeliver", "BM_MutexDequePostAndDeliver"}});
}
