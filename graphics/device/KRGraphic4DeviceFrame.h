#pragma once
#include "platform/d3d9/D3D9Device.h"

#include <cstdint>
#include <functional>

// The parts of a graphics device's frame that do not need the device itself: the clear
// colour and flags, the scene nesting, the colour the GPU flush clears with, and the
// three announced stages of a frame.
namespace nKRGraphic4 {

class cIPixelFormat;

// Layer clear flags.
enum : uint32_t { kClearTarget = 1, kClearDepth = 2, kClearStencil = 4 };

// A D3DCOLOR from alpha, red, green and blue in 0..1: each the nearest integer to
// c x 256, at most 255, 0 for negative values.
uint32_t ColorFromFloats(float alpha, float red, float green, float blue);

// The Direct3D clear flags for layer flags with the given depth/stencil surface format
// bound (null: none): depth and stencil need a bound surface, stencil also stencil bits.
uint32_t ReduceClearFlags(uint32_t flags, cIPixelFormat* depthStencilFormat);

// Nested scenes reach Direct3D once: the outermost Begin opens it, the matching End
// closes it.
class cSceneNesting {
public:
    // The new count, or the failed result of opening.
    HRESULT Begin(const std::function<HRESULT()>& open);
    HRESULT End(const std::function<HRESULT()>& close);
    // After a failure inside a frame: forget every level and close the scene when open.
    void Abandon(const std::function<HRESULT()>& close);
    uint32_t Count() const { return mCount; }

private:
    uint32_t mCount = 0;
};

// The colour the next GPU flush clears its target with: process-wide, 0 at start, and
// 0x08080808 higher (wrapping) after each use, so every flush writes something new.
uint32_t TakeFlushColor();

// What a frame does, step by step.
struct sFrameSteps {
    std::function<void(int32_t stage)> announce;  // broadcasts a render-scene stage
    std::function<HRESULT()> present;
    std::function<void()> waitForGPU;  // null: not waited for
};

// Stage 0, the scene opened, stage 1, the scene closed, stage 2, the present. A failed
// Direct3D call anywhere (thrown as cD3DException) closes the scene and is answered;
// other exceptions pass.
HRESULT RunFrameStages(cSceneNesting& scene, const std::function<HRESULT()>& openScene,
                       const std::function<HRESULT()>& closeScene, const sFrameSteps& steps);

// The colour a new device's back buffers are cleared to before anything is drawn.
inline constexpr uint32_t kFirstFrameColor = 0xFF404080u;

// Clears the back buffers of a new or full-screen device to kFirstFrameColor and shows
// them: (back-buffer count + 1) clears and presents, stopping at the first failing
// present. A failed clear throws cD3DException; answers the last present's result.
HRESULT PresentFirstFrames(IDirect3DDevice9* device, uint32_t backBufferCount);

}  // namespace nKRGraphic4
