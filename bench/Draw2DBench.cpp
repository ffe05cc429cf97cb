// An interface-like 792 x 566 frame through the 2D drawer on the stand-in device (400
// outlined rectangles through the solid brush, 2,000 small blended canvas rectangles)
// against pixman compositing the same rectangles into a picture of the same size.
#include "bench/BenchDraw2DFrame.h"
#include "bench/BenchInterfaceFrame.h"
#include "bench/BenchRatio.h"
#include "buffers2d/TovBuffer.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "graphics/draw2d/KRGraphic4Draw2D.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/draw2d/KRGraphic4SolidBrush.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/QuietSystem.h"

#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace nKRGraphic4;

using namespace benchframe;

// Lets the dynamic vertex and index buffers be created by their class IDs.
class BenchClasses final : public cKRCOMDirector {
public:
    BenchClasses() : cKRCOMDirector(0x7e5d2d02) {
        AddClass(cDynamicVertexBuffer::kCLSID, &cDynamicVertexBuffer::Create);
        AddClass(cDynamicIndexBuffer::kCLSID, &cDynamicIndexBuffer::Create);
    }
};

// The drawer on a fake device over the stand-in, set up once for the process.
struct Drawer {
    // The order matters: the framework comes first because the director and the device system are
    // added to it, and the device system is in place before the drawer and the brush, which are
    // created without being given a device.
    Drawer() {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(new BenchClasses);
        device = new testing::FakeDevice(standIn.device);
        // The members are plain pointers, so the references are taken by hand. They are never
        // given back, as the Drawer lives as long as the process.
        device->AddRef();
        // Set before the cDeviceState is built from these caps.
        device->caps->limits = testing::kBothProcessingLimits;
        device->renderTargetSize = {uint32_t(kWidth), uint32_t(kHeight)};
        state = new cDeviceState(device, device->caps);
        state->AddRef();
        state->InitializeFromDevice(standIn.device);
        device->deviceState = state;
        auto* system = new OneDeviceSystem;
        system->device = device;
        framework->AddSystemService(system);
        draw2D = cDraw2D::New();
        brush = static_cast<cSolidBrush*>(static_cast<cISolidBrush*>(cSolidBrush::Create()));
        brush->AddRef();
        KRQueryInterface(cTovBuffer::Create(), &target);
        target->Init(kWidth, kHeight, kTovFormatA8R8G8B8, 32);
    }

    testing::StandInDirect3D standIn{uint32_t(kWidth), uint32_t(kHeight)};
    testing::FakeDevice* device = nullptr;
    cDeviceState* state = nullptr;
    cDraw2D* draw2D = nullptr;
    cSolidBrush* brush = nullptr;
    cITovBuffer* target = nullptr;
};

// Never deleted, so no graphics object is torn down during process exit. CompareFrames makes the
// first call, which keeps the set-up out of the timings.
Drawer& TheDrawer() {
    static Drawer* const sDrawer = new Drawer;
    return *sDrawer;
}

void DrawFrame(Drawer& d) {
    // The fake device keeps a record of every draw for tests; here it would only grow.
    d.device->indexedDraws.clear();
    DrawInterfaceFrameThrough(d.standIn.device, d.draw2D, d.brush, d.target);
}

void BM_Draw2DFrame(benchmark::State& state) {
    Drawer& d = TheDrawer();
    for (auto _ : state) DrawFrame(d);
    // Counts rectangles, not pixels; the pixman side uses the same sum, so the two rates can be
    // compared directly.
    state.SetItemsProcessed(state.iterations() * (kFills + kQuads));
}
BENCHMARK(BM_Draw2DFrame)->Unit(benchmark::kMillisecond);

// Pixman takes 16-bit channels already multiplied by alpha. The product is rounded to 8 bits first
// and then widened by 257, which maps 255 to 65535. With alpha 128, a channel of 200 becomes
// (25600 + 127) / 255 = 100, then 25700; alpha itself becomes 32896.
pixman_color_t PixmanColour(uint32_t argb) {
    const uint32_t a = argb >> 24;
    auto channel = [a](uint32_t c) { return uint16_t((c * a + 127) / 255 * 257); };
    return {channel((argb >> 16) & 0xFF), channel((argb >> 8) & 0xFF), channel(argb & 0xFF), uint16_t(a * 257)};
}

// The same frame composited by pixman into a picture of the same size.
struct PixmanFrame {
    PixmanFrame() : pixels(size_t(kWidth) * kHeight) {
        // The picture draws straight into the vector's memory without owning it, so pixels must
        // not be resized while dest exists. The last argument is the row length in bytes.
        dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
        // Each rectangle takes four values in Quads(), of which the first two are its left and
        // top; the size is 7 x 11 for all of them.
        for (size_t i = 0; i < Quads().size(); i += 4)
            quads.push_back({int16_t(Quads()[i]), int16_t(Quads()[i + 1]), 7, 11});
    }
    ~PixmanFrame() { pixman_image_unref(dest); }
    void Draw() {
        // SRC overwrites the whole picture, so nothing of the previous frame shows through;
        // everything after it is blended with OVER and therefore depends on the drawing order.
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, dest, &background, 1, &whole);
        for (const Fill& f : Fills()) {
            const pixman_color_t fill = PixmanColour(f.fill), line = PixmanColour(f.line);
            const pixman_rectangle16_t body = {int16_t(f.x), int16_t(f.y), uint16_t(f.w), uint16_t(f.h)};
            pixman_image_fill_rectangles(PIXMAN_OP_OVER, dest, &fill, 1, &body);
            // One-pixel bands for the top, right, bottom and left edges, drawn over the body and
            // inside its bounds: with x = 5 and w = 10 the right band is column 14. The bands
            // overlap at the corners.
            const pixman_rectangle16_t band[4] = {{int16_t(f.x), int16_t(f.y), uint16_t(f.w), 1},
                                                  {int16_t(f.x + f.w - 1), int16_t(f.y), 1, uint16_t(f.h)},
                                                  {int16_t(f.x), int16_t(f.y + f.h - 1), uint16_t(f.w), 1},
                                                  {int16_t(f.x), int16_t(f.y), 1, uint16_t(f.h)}};
            pixman_image_fill_rectangles(PIXMAN_OP_OVER, dest, &line, 4, band);
        }
        // All the small rectangles share one colour, so a single call takes the whole list.
        pixman_image_fill_rectangles(PIXMAN_OP_OVER, dest, &quadColour, int(quads.size()), quads.data());
    }

    std::vector<uint32_t> pixels;
    pixman_image_t* dest = nullptr;
    const pixman_color_t background = PixmanColour(kBackground);
    const pixman_rectangle16_t whole = {0, 0, uint16_t(kWidth), uint16_t(kHeight)};
    std::vector<pixman_rectangle16_t> quads;
    const pixman_color_t quadColour = PixmanColour(kQuadColour);
};

void BM_PixmanFrame(benchmark::State& state) {
    // Allocation and the building of the rectangle list stay outside the timed loop.
    PixmanFrame frame;
    for (auto _ : state) {
        frame.Draw();
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * (kFills + kQuads));
}
BENCHMARK(BM_PixmanFrame)->Unit(benchmark::kMillisecond);

// Both sides draw the same frame; say how far apart their pixels are once, beside the timings.
void CompareFrames() {
    Drawer& d = TheDrawer();
    DrawFrame(d);
    PixmanFrame reference;
    reference.Draw();
    IDirect3DSurface9* back = nullptr;
    D3DLOCKED_RECT locked{};
    // Without a back buffer the comparison is left out, and the benchmarks still run.
    if (KRD3DFailed(d.standIn.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return;
    size_t differing = 0;
    int32_t largest = 0;
    if (KRD3DSucceeded(back->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint32_t ours;
                // Rows are found through Pitch, since a locked surface's rows may be longer than
                // width x 4 bytes.
                std::memcpy(&ours, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                const uint32_t theirs = reference.pixels[size_t(y) * kWidth + x];
                int32_t most = 0;
                // Shifts 0, 8 and 16 compare blue, green and red; alpha is left out. 0xFF204060
                // against 0xFF214062 differs by 1 in red and 2 in blue, so most becomes 2.
                for (int shift = 0; shift < 24; shift += 8)
                    most = std::max(most, std::abs(int32_t((ours >> shift) & 0xFF) - int32_t((theirs >> shift) & 0xFF)));
                // Adds one per pixel, however many of its channels differ.
                differing += most != 0;
                largest = std::max(largest, most);
            }
        back->UnlockRect();
    }
    // Gives back the reference that GetBackBuffer handed out.
    back->Release();
    std::printf("frames compared: %zu of %d pixels differ, by at most %d per channel\n", differing, kWidth * kHeight,
                largest);
}

}  // namespace

int main(int argc, char** argv) {
    CompareFrames();
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_Draw2DFrame", "BM_PixmanFrame"}});
}
