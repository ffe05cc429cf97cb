/*
 * Turns display settings into the arguments of a Direct3D device creation or reset, and loosens
 * them when the driver refuses. A full-screen mode is chosen first, since its size and refresh
 * rate go into the present parameters. Those parameters then pass through the retry loop, which
 * gives up one feature per failed attempt. The functions share no state; everything travels
 * through arguments and results.
 */
#include "graphics/device/KRGraphic4PresentSettings.h"

#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/device/KRGraphic4FormatChoosers.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"

#include <algorithm>

namespace nKRGraphic4 {
namespace {

constexpr int32_t kBitsWithoutRGBFormat = 32;
constexpr int32_t kFallbackMinBits = 16;
constexpr int32_t kFallbackMaxBits = 32;
// High enough to act as no upper limit on the refresh rate for ordinary modes.
constexpr uint32_t kMaxRefreshRate = 1000;
constexpr uint32_t kLastResortWidth = 800;
constexpr uint32_t kLastResortHeight = 600;

// The result serves as both the lower and the upper bit limit of the first search, so a request
// without an RGB format accepts 32-bit modes only.
int32_t ModeBits(const sDisplayMode& mode) {
    if (!mode.format || mode.format->GetKind() != cIRGBPixelFormat::kIID) return kBitsWithoutRGBFormat;
    return mode.format->GetBitsPerPixel();
}

// Formats are compared by address, so an equal format held in a different object does not match
// here and the mode goes through the searches instead.
bool SameMode(const sDisplayMode& a, const sDisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.pixelAspectRatio == b.pixelAspectRatio &&
           a.refreshRate == b.refreshRate && a.format == b.format;
}

}  // namespace

bool ChooseFullScreenMode(const sDisplayMode& requested, std::span<const sDisplayMode> listed, sDisplayMode* out) {
    for (const sDisplayMode& mode : listed) {
        if (SameMode(mode, requested)) {
            *out = mode;
            return true;
        }
    }
    const int32_t bits = ModeBits(requested);
    // The searches run from strict to loose and stop at the first success. If 1920 x 1080 is
    // requested and only 1024 x 768 at 32 bits and 60 Hz is listed, the first two fail on size and
    // the last one takes it.
    return FindBestDisplayMode(out, listed, requested.width, requested.height, bits, bits, requested.refreshRate,
                               kMaxRefreshRate) ||
           FindBestDisplayMode(out, listed, requested.width, requested.height, kFallbackMinBits, kFallbackMaxBits, 0,
                               kMaxRefreshRate) ||
           FindBestDisplayMode(out, listed, kLastResortWidth, kLastResortHeight, kFallbackMinBits, kFallbackMaxBits,
                               0, kMaxRefreshRate);
}

D3DPRESENT_PARAMETERS BuildPresentParameters(const sDisplaySettings& settings, const sPresentInputs& inputs) {
    // Zeroing matters: multisample type and quality are set only for the discard effect and must
    // be 0 otherwise.
    D3DPRESENT_PARAMETERS p{};
    const bool copy = (settings.modeFlags & kModeKeepBackBuffer) != 0;
    if (copy) {
        p.SwapEffect = D3DSWAPEFFECT_COPY;
    } else {
        // Without capabilities the option counts as off, so discard is used.
        const bool flip = inputs.caps && inputs.caps->GetOptionFlag(kOptionSubstituteFlipForDiscard);
        p.SwapEffect = flip ? D3DSWAPEFFECT_FLIP : D3DSWAPEFFECT_DISCARD;
    }
    // Direct3D 9 allows multisampling only with the discard swap effect. Without capabilities the
    // wanted level goes in unchecked, leaving RetryWithFallbacks to drop it if the driver refuses.
    if (p.SwapEffect == D3DSWAPEFFECT_DISCARD) {
        uint32_t type = settings.multiSampleType;
        uint32_t quality = settings.multiSampleQuality;
        if (inputs.caps) ChooseMultiSampleType(&type, &quality, inputs.caps, inputs.displayFormat,
                                               inputs.backBufferPixelFormat);
        p.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(type);
        p.MultiSampleQuality = quality;
    }
    // The copy effect permits exactly one back buffer. Otherwise the wish is capped, so 5 becomes
    // 3.
    p.BackBufferCount = copy ? 1 : std::min(settings.backBufferCount, kMaxBackBufferCount);
    const bool vsync = (settings.modeFlags & kModeWaitForVSync) != 0 &&
                       !(inputs.caps && inputs.caps->GetOptionFlag(kOptionDisableVSyncSupport));
    p.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    // Equality with the default mode is the only sign of windowed rendering; size and refresh rate
    // are copied from the mode either way.
    const bool windowed = inputs.mode == kDefaultDisplayMode;
    p.BackBufferWidth = inputs.mode.width;
    p.BackBufferHeight = inputs.mode.height;
    p.Windowed = windowed ? 1 : 0;
    p.BackBufferFormat = inputs.backBufferFormat;
    p.AutoDepthStencilFormat = inputs.depthStencilFormat;
    p.EnableAutoDepthStencil = 1;
    p.hDeviceWindow = inputs.window;
    p.Flags = D3DPRESENTFLAG_DEVICECLIP;
    p.FullScreen_RefreshRateInHz = inputs.mode.refreshRate;
    return p;
}

// Unlike BuildPresentParameters, this needs non-null capabilities. The software case is tested
// first, so the mixed preference cannot override missing hardware. Shader support without fixed
// function gives mixed; both together give hardware, the only branch that may add the pure flag,
// which Direct3D does not allow with the other two.
uint32_t ChooseBehaviorFlags(cIDeviceCaps* caps, uint32_t modeFlags) {
    const bool fixedFunction = caps->GetFlag(kFlagHWFixedFunction);
    const bool shaders = caps->GetFlag(kFlagHWVertexShaders);
    uint32_t flags;
    if (!fixedFunction && !shaders)
        flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    else if ((modeFlags & kModePreferMixedVertexProcessing) != 0 || fixedFunction != shaders)
        flags = D3DCREATE_MIXED_VERTEXPROCESSING;
    else
        flags = D3DCREATE_HARDWARE_VERTEXPROCESSING | (caps->GetFlag(kFlagPureDevice) ? D3DCREATE_PUREDEVICE : 0);
    if (!caps->GetOptionFlag(kOptionEnableDriverMemoryManager)) flags |= D3DCREATE_DISABLE_DRIVER_MANAGEMENT;
    return flags;
}

// Removes one feature per call, so each gets its own attempt and back buffers are given up only if
// dropping multisampling was not enough.
bool DropOneFallback(D3DPRESENT_PARAMETERS* parameters) {
    if (parameters->MultiSampleType != 0 || parameters->MultiSampleQuality != 0) {
        parameters->MultiSampleType = D3DMULTISAMPLE_NONE;
        parameters->MultiSampleQuality = 0;
        return true;
    }
    if (parameters->BackBufferCount != 1) {
        parameters->BackBufferCount = 1;
        return true;
    }
    return false;
}

// Starting from type 4 with 2 back buffers and failing throughout, the attempts use 4 and 2, then
// 0 and 2, then 0 and 1, and the third failure is returned. No more than three attempts can occur.
HRESULT RetryWithFallbacks(D3DPRESENT_PARAMETERS* parameters, std::span<const HRESULT> stopResults,
                           const std::function<HRESULT(D3DPRESENT_PARAMETERS*)>& attempt) {
    for (;;) {
        // A fresh copy per attempt also means that values written by a successful attempt do not
        // reach the caller.
        D3DPRESENT_PARAMETERS copy = *parameters;  // Direct3D may write into what it is given
        const HRESULT result = attempt(&copy);
        if (KRD3DSucceeded(result)) return result;
        // Stop results are checked before anything is dropped, so the parameters still describe
        // the attempt that produced them.
        if (std::find(stopResults.begin(), stopResults.end(), result) != stopResults.end()) return result;
        if (!DropOneFallback(parameters)) return result;
    }
}

}  // namespace nKRGraphic4
