#pragma once
#include <cstdint>
#include <string>

class cIKRPropertySet;
namespace nKRGraphic4 {
class cIDevice;
}

// What the render summary reports, refreshed from the current device and the property
// service each time it is asked for.
struct sNQRenderSummary {
    // Device figures (0 without a device).
    uint32_t displayWidth = 0, displayHeight = 0;
    uint32_t backBufferWidth = 0, backBufferHeight = 0;
    uint32_t bytesPerPixel = 4;
    uint64_t videoMemory = 0;
    // The five capability letters' sources. The windowed-state flag is set only while the
    // device renders windowed (usable, not full-screen); the letter it gives is 'F'.
    bool windowedState = false;
    uint32_t modeFlags = 0;
    bool hardwareVertexProcessing = false;
    // Options.
    bool strategyTwo = false, strategyOne = false, reflections = false, snapshot = false, antialiasing = false;
    int32_t antialiasingLevel = -1;
    int32_t sampleCount = 0;
    uint64_t renderTargetEstimate = 0;
};

// Reads the device's figures: display mode, back buffer, video memory, mode flags.
void NQReadSummaryDevice(sNQRenderSummary& summary, nKRGraphic4::cIDevice* device);
// Reads the options from the property set (absent ones keep their defaults); a value
// beyond its limit is refused and logged.
void NQReadSummaryOptions(sNQRenderSummary& summary, cIKRPropertySet* properties);
// The bytes the render targets take: the back buffer twice, the antialiasing samples, the
// display, and one more double back buffer for each of strategy two, reflections and
// snapshots. 64-bit throughout.
uint64_t NQEstimateRenderTargets(const sNQRenderSummary& summary);
// "AA:%d,DR:%d,RFL:%c,FAD:%c,<five letters>,RT:%u/%u".
std::string NQFormatRenderSummary(const sNQRenderSummary& summary);
