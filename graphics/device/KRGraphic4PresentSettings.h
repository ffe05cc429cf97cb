#pragma once
#include "graphics/device/KRGraphic4Device.h"
#include "platform/d3d9/D3D9Device.h"

#include <cstdint>
#include <functional>
#include <span>

// How a graphics device turns its display settings into what Direct3D is asked for: the
// display mode it falls back to, the present parameters, the vertex-processing flags, and
// the fallbacks it retries a failed creation or reset with.
namespace nKRGraphic4 {

class cIDeviceCaps;
class cIPixelFormat;

// Option flags of the capability object the device reads.
enum eDeviceOptionFlag : int32_t {
    kOptionQueriesOK = 0,
    kOptionEnableDriverMemoryManager = 2,
    kOptionDisableVSyncSupport = 3,
    kOptionSubstituteFlipForDiscard = 4,
    kOptionCreateWorkaroundTexture = 6,
};

// The most back buffers a device asks for.
inline constexpr uint32_t kMaxBackBufferCount = 3;

// The mode a full-screen request runs in: the listed mode equal to it; else the smallest
// listed mode of at least its size in its bits per pixel (32 without an RGB format) at
// no lower a refresh rate; else any 16- to 32-bit mode of at least its size; else any
// 16- to 32-bit mode of at least 800 x 600. False when none is listed.
bool ChooseFullScreenMode(const sDisplayMode& requested, std::span<const sDisplayMode> listed, sDisplayMode* out);

// What the present parameters are built from besides the settings.
struct sPresentInputs {
    sDisplayMode mode;  // the chosen mode; the default mode renders into the window
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    D3DFORMAT depthStencilFormat = D3DFMT_UNKNOWN;
    HWND window = nullptr;
    // Asked for the multisample levels the formats support (discard swap effect only).
    cIDeviceCaps* caps = nullptr;
    cIPixelFormat* displayFormat = nullptr;
    cIPixelFormat* backBufferPixelFormat = nullptr;
};

D3DPRESENT_PARAMETERS BuildPresentParameters(const sDisplaySettings& settings, const sPresentInputs& inputs);

// Software vertex processing without hardware fixed-function or shader support; mixed
// when asked for or when only one of the two is there; else hardware, pure when the
// device allows it. Driver management is switched off unless the options enable it.
uint32_t ChooseBehaviorFlags(cIDeviceCaps* caps, uint32_t modeFlags);

// Makes the parameters easier on the driver: drops multisampling first, then extra back
// buffers. False when neither is left to drop.
bool DropOneFallback(D3DPRESENT_PARAMETERS* parameters);

// Calls attempt with the parameters until it succeeds, fails with one of the stop
// results, or no fallback is left; answers the last result. The parameters keep the
// fallbacks that were applied.
HRESULT RetryWithFallbacks(D3DPRESENT_PARAMETERS* parameters, std::span<const HRESULT> stopResults,
                           const std::function<HRESULT(D3DPRESENT_PARAMETERS*)>& attempt);

}  // namespace nKRGraphic4
