/*
 * Gathers what the renderer uses into one summary and prints it as a short line of text. The two
 * readers fill separate parts of the same struct, one from the device and one from the property
 * set, and the estimate needs both parts. The estimate is only returned, so the caller must store
 * it in renderTargetEstimate before formatting, or the text shows the old figure.
 */
#include "camera/render/NQRenderSummary.h"

#include "camera/render/NQRenderProperties.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRPropertySet.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"

#include <cstdio>

namespace {

constexpr uint32_t kModeVSync = 0x01;
constexpr uint32_t kModeMixedVertexProcessing = 0x04;
constexpr uint32_t kModeSoftwareDevice = 0x10;
constexpr uint32_t kModeKeepBackBuffer = 0x40;
constexpr int32_t kDefaultBytesPerPixel = 4;

// A missing property set gives the starting value, so callers need no null check; ReadUint works
// the same way with 0.
bool ReadBool(cIKRPropertySet* properties, const char* name) {
    AnyBoolean value(false);
    if (properties) properties->GetPropertyValue(name, value);
    return value.Get();
}

uint32_t ReadUint(cIKRPropertySet* properties, const char* name) {
    AnyUint32 value(0);
    if (properties) properties->GetPropertyValue(name, value);
    return value.Get();
}

}  // namespace

void NQReadSummaryDevice(sNQRenderSummary& summary, nKRGraphic4::cIDevice* device) {
    using namespace nKRGraphic4;
    // Without a device the summary keeps whatever it held, so only a fresh one reports zeros.
    if (!device) return;
    cIDeviceCaps* adapter = device->GetCaps();
    if (adapter) {
        summary.videoMemory = adapter->GetLimit(kLimitVideoMemory);
        sDisplayMode mode;
        adapter->GetDisplayMode(&mode);
        summary.displayWidth = mode.width;
        summary.displayHeight = mode.height;
        summary.hardwareVertexProcessing = adapter->GetFlag(kFlagHWFixedFunction) || adapter->GetFlag(kFlagHWVertexShaders);
        // The back buffer's description needs the adapter's mode.
        sBackBufferDesc backBuffer{};
        GetBackBufferDesc(&backBuffer);
        summary.backBufferWidth = backBuffer.width;
        summary.backBufferHeight = backBuffer.height;
        // Without a format 32 bits are assumed, giving 4 bytes; a 16-bit format gives 2. The test
        // for a positive count comes before the cast, so a negative one cannot turn into a huge
        // size.
        const int32_t bits = backBuffer.format ? backBuffer.format->GetBitsPerPixel() : 8 * kDefaultBytesPerPixel;
        summary.bytesPerPixel = bits > 0 ? uint32_t(bits) / 8 : 0;
    }
    sDisplaySettings settings;
    device->GetDisplaySettings(&settings);
    summary.modeFlags = settings.modeFlags;
    summary.windowedState = device->IsUsable() && !device->IsFullScreen();
}

void NQReadSummaryOptions(sNQRenderSummary& summary, cIKRPropertySet* properties) {
    uint32_t quality = ReadUint(properties, "antialiasingQuality");
    // A refused quality becomes 0, which gives level -1 and so no antialiasing.
    if (!NQCheckRenderPropertyLimit("antialiasingQuality", quality, kNQMaxAntialiasingQuality)) quality = 0;
    summary.antialiasingLevel = int32_t(quality) - 1;
    summary.antialiasing = summary.antialiasingLevel >= 0;
    // The integer division pairs the levels: levels 0 and 1 give 2 samples, levels 2 and 3 give 4.
    summary.sampleCount = summary.antialiasing ? 2 * (summary.antialiasingLevel / 2) + 2 : 0;
    summary.reflections = ReadBool(properties, "nhoodWaterReflection") || ReadBool(properties, "reflectionWithExtraViewer");
    summary.snapshot = ReadBool(properties, "enableSnapshot");
    const uint32_t strategy = ReadUint(properties, "dynamicRenderStrategy");
    summary.strategyOne = strategy == 1;
    summary.strategyTwo = strategy == 2;
}

uint64_t NQEstimateRenderTargets(const sNQRenderSummary& summary) {
    // Widening the first factor makes the whole product 64-bit.
    const uint64_t single = uint64_t(summary.bytesPerPixel) * summary.backBufferWidth * summary.backBufferHeight;
    const uint64_t twice = 2 * single;
    uint64_t total = twice;
    // With a 1024 by 768 back buffer and display at 4 bytes, single is 3 MiB. Four samples add 24
    // - 3 = 21 to the first 6, and the display adds 3, so the total is 30 MiB before the options
    // below.
    if (summary.antialiasing) total += twice * uint64_t(summary.sampleCount) - single;
    total += uint64_t(summary.bytesPerPixel) * summary.displayWidth * summary.displayHeight;
    if (summary.strategyTwo) total += twice;
    if (summary.reflections) total += twice;
    if (summary.snapshot) total += twice;
    return total;
}

std::string NQFormatRenderSummary(const sNQRenderSummary& summary) {
    const uint32_t m = summary.modeFlags;
    const char letters[] = {
        summary.windowedState ? 'F' : 'W',
        (m & kModeSoftwareDevice) ? 'S' : 'H',
        summary.hardwareVertexProcessing ? ((m & kModeMixedVertexProcessing) ? 'm' : 'h') : 's',
        (m & kModeVSync) ? 'V' : 'I',
        (m & kModeKeepBackBuffer) ? 'C' : 'D',
        '\0'};
    const int strategy = summary.strategyTwo ? 4 : (summary.strategyOne ? 2 : 0);
    char text[128];
    // Level plus one gives back the quality, 0 when off. The shifts turn bytes into whole MiB,
    // rounded down.
    std::snprintf(text, sizeof text, "AA:%d,DR:%d,RFL:%c,FAD:%c,%s,RT:%llu/%llu", summary.antialiasingLevel + 1,
                  strategy, summary.reflections ? 'y' : 'n', summary.snapshot ? 'y' : 'n', letters,
                  static_cast<unsigned long long>(summary.renderTargetEstimate >> 20),
                  static_cast<unsigned long long>(summary.videoMemory >> 20));
    return text;
}
