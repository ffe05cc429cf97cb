/*
 * Runs a frame from its first announcement to the present, with the colour and clear-flag
 * arithmetic that goes with it. RunFrameStages opens and closes the scene through cSceneNesting,
 * whose count lets only the outermost pair reach Direct3D. Failed scene calls travel as
 * cD3DException up to RunFrameStages, which abandons a scene still open and returns the code; a
 * failed present is returned without a throw.
 */
#include "graphics/device/KRGraphic4DeviceFrame.h"

#include "graphics/base/KRGraphic4Error.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "platform/d3d9/D3D9Device.h"

#include <atomic>
#include <cmath>

namespace nKRGraphic4 {
namespace {

// Adding it can carry between bytes: after 0xF8F8F8F8 comes 0x01010100, not 0.
constexpr uint32_t kFlushColorStep = 0x08080808u;
std::atomic<uint32_t> gFlushColor{0};

uint32_t ColorByte(float value) {
    if (!(value >= 0.0f)) return 0;  // negative (or not a number) gives 0
    // 0.5 gives 128, and 1.0 gives 256, which the limit turns into 255. Limiting before the cast
    // keeps huge values from overflowing the integer conversion.
    const double scaled = std::round(static_cast<double>(value) * 256.0);
    return scaled >= 255.0 ? 255u : static_cast<uint32_t>(scaled);
}

int32_t StencilBits(cIPixelFormat* format) {
    void* out = nullptr;
    if (!format->QueryInterface(cIDepthStencilPixelFormat::kIID, &out)) return 0;
    return static_cast<cIDepthStencilPixelFormat*>(out)->GetStencilBits();
}

}  // namespace

// Alpha 1, red 0.25, green 0.25 and blue 0.5 give 0xFF404080.
uint32_t ColorFromFloats(float alpha, float red, float green, float blue) {
    return ColorByte(alpha) << 24 | ColorByte(red) << 16 | ColorByte(green) << 8 | ColorByte(blue);
}

uint32_t ReduceClearFlags(uint32_t flags, cIPixelFormat* depthStencilFormat) {
    uint32_t result = (flags & kClearTarget) ? D3DCLEAR_TARGET : 0;
    if (!depthStencilFormat) return result;
    if (flags & kClearDepth) result |= D3DCLEAR_ZBUFFER;
    if ((flags & kClearStencil) && StencilBits(depthStencilFormat) > 0) result |= D3DCLEAR_STENCIL;
    return result;
}

HRESULT cSceneNesting::Begin(const std::function<HRESULT()>& open) {
    if (mCount++ == 0) {
        const HRESULT result = open();
        if (KRD3DFailed(result)) {
            // Back to 0 so that Abandon will not close a scene that never opened.
            mCount = 0;
            throw nBQGraphic4::cD3DException(result);
        }
    }
    return static_cast<HRESULT>(mCount);
}

HRESULT cSceneNesting::End(const std::function<HRESULT()>& close) {
    if (mCount == 0) return 0;  // an unmatched End must not wrap the count
    // The count drops before the close, so if closing throws, Abandon sees 0 and does not close a
    // second time.
    if (--mCount == 0) nBQGraphic4::ThrowIfFailed(close());
    return static_cast<HRESULT>(mCount);
}

void cSceneNesting::Abandon(const std::function<HRESULT()>& close) {
    if (mCount == 0) return;
    mCount = 0;
    close();  // the frame already failed; its result is the one reported
}

uint32_t TakeFlushColor() { return gFlushColor.fetch_add(kFlushColorStep); }

HRESULT RunFrameStages(cSceneNesting& scene, const std::function<HRESULT()>& openScene,
                       const std::function<HRESULT()>& closeScene, const sFrameSteps& steps) {
    try {
        steps.announce(0);
        scene.Begin(openScene);
        steps.announce(1);
        scene.End(closeScene);
        steps.announce(2);
        const HRESULT result = steps.present();
        // Runs after a failed present too, since that only returned its code.
        if (steps.waitForGPU) steps.waitForGPU();
        return result;
    } catch (const nBQGraphic4::cD3DException& failure) {
        scene.Abandon(closeScene);
        return failure.GetResult();
    }
}

HRESULT PresentFirstFrames(IDirect3DDevice9* device, uint32_t backBufferCount) {
    HRESULT result = D3D_OK;
    // One back buffer gives two passes, 0 and 1.
    for (uint32_t i = 0; i <= backBufferCount; ++i) {
        nBQGraphic4::ThrowIfFailed(device->Clear(0, nullptr, D3DCLEAR_TARGET, kFirstFrameColor, 1.0f, 0));
        result = device->Present(nullptr, nullptr, nullptr, nullptr);
        if (KRD3DFailed(result)) break;
    }
    return result;
}

}  // namespace nKRGraphic4
