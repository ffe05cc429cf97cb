// An 800 x 600 32-bit buffer uploaded again into the 2D drawer's texture pages (cut into
// bordered tiles on the stand-in device's managed textures) after each change, against
// memcpy of the same bytes.
#include "bench/BenchRatio.h"
#include "buffers2d/TovBuffer.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "graphics/draw2d/KRGraphic4Draw2D.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/QuietSystem.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace nKRGraphic4;

constexpr int32_t kWidth = 800, kHeight = 600;
// 800 * 600 * 4 = 1,920,000 bytes, the amount both benchmarks report per iteration.
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

// Registers just the four classes this benchmark needs to have created by class ID.
class BenchClasses final : public cKRCOMDirector {
public:
    BenchClasses() : cKRCOMDirector(0x7e5d2d03) {
        AddClass(cDynamicVertexBuffer::kCLSID, &cDynamicVertexBuffer::Create);
        AddClass(cDynamicIndexBuffer::kCLSID, &cDynamicIndexBuffer::Create);
        AddClass(cTexture::kCLSID, &cTexture::Create);
        AddClass(cTovBuffer::kCLSID, &cTovBuffer::Create);
    }
};

// The drawer on a fake device over the stand-in and the image's buffer, made once.
struct Pages {
    // The order matters: the framework and the class director come first, then the device and its
    // state, then the system service that holds the device, and only then the drawer.
    Pages() {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(new BenchClasses);
        device = new testing::FakeDevice(standIn.device);
        device->AddRef();
        // The limits are filled in before the device state is built from the same caps.
        device->caps->limits = testing::kBothProcessingLimits;
        device->renderTargetSize = {64, 64};
        state = new cDeviceState(device, device->caps);
        state->AddRef();
        state->InitializeFromDevice(standIn.device);
        device->deviceState = state;
        auto* system = new OneDeviceSystem;
        system->device = device;
        framework->AddSystemService(system);
        draw2D = cDraw2D::New();
        KRQueryInterface(cTovBuffer::Create(), &buffer);
        buffer->Init(kWidth, kHeight, kTovFormatA8R8G8B8, 32);
        std::mt19937 random(61);
        for (int32_t y = 0; y < kHeight; ++y) {
            // Rows are found through the buffer's pitch, which need not equal width * 4. The
            // offset is computed in 64 bits.
            auto* row = reinterpret_cast<uint32_t*>(buffer->GetData() + int64_t(y) * buffer->GetPitch());
            for (int32_t x = 0; x < kWidth; ++x) row[x] = uint32_t(random());
        }
    }

    // A member with an initializer, so it exists before the constructor body hands its device on.
    testing::StandInDirect3D standIn{64, 64};
    testing::FakeDevice* device = nullptr;
    cDeviceState* state = nullptr;
    cDraw2D* draw2D = nullptr;
    cITovBuffer* buffer = nullptr;
};

Pages& ThePages() {
    // Allocated and never deleted, so no destructor of the drawer or device runs at exit.
    static Pages* const sPages = new Pages;
    return *sPages;
}

void BM_UploadIntoPages(benchmark::State& state) {
    Pages& p = ThePages();
    cDraw2DImages& images = p.draw2D->GetImages();
    uint32_t tick = 0;
    // This first selection places the image before timing starts, so the loop measures repeated
    // uploads and not the first placement. It uses tick 1; the loop goes on from 2.
    if (!images.SelectSourceBuffer(p.buffer, ++tick)) {
        state.SkipWithError("the image was not placed");
        return;
    }
    // The pixels themselves aren't altered between passes, so each iteration uploads the same
    // content.
    for (auto _ : state) {
        // A write lock moves the change stamp: the next refresh uploads every tile.
        p.buffer->Lock(kTovLockWrite);
        p.buffer->Unlock(kTovLockWrite);
        benchmark::DoNotOptimize(images.SelectSourceBuffer(p.buffer, ++tick));
    }
    // Counts the image's own bytes, without the tile borders, so the rate compares directly with
    // the memcpy one.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_UploadIntoPages)->Unit(benchmark::kMillisecond);

void BM_MemcpyImage(benchmark::State& state) {
    // Both vectors are filled here, so their memory has already been touched when the timed copies
    // begin.
    std::vector<uint8_t> source(kBytes, 0x5A), destination(kBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kBytes);
        benchmark::DoNotOptimize(destination.data());
        // Makes the compiler assume the copied bytes are read, so it can't drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The upload is the measured side and memcpy the reference.
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_UploadIntoPages", "BM_MemcpyImage"}});
}
