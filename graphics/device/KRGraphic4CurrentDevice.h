#pragma once
#include "graphics/device/KRGraphic4Device.h"

#include <cstdint>

// How the rest of the program reaches the current device without holding a graphics
// object: the graphics system's current device and its capabilities, switching devices
// and display settings with rollback, and the back buffer's description.
namespace nKRGraphic4 {

class cIDeviceCaps;
class cIPixelFormat;

struct sBackBufferDesc {
    uint32_t width;
    uint32_t height;
    float pixelAspectRatio;
    cIPixelFormat* format;
};

// The current device, or null when the system has none (or there is no graphics
// system); no reference added.
cIDevice* GetCurrentDevice();
// The current device's capabilities object, or null without a current device.
cIDeviceCaps* GetCurrentAdapter();

// Makes the device at index (-1: the current one) current with the display mode and the
// six further settings words. True when it runs with them; otherwise the previous
// device is current again with its previous settings, as far as re-applying them
// succeeds (else it is marked lost).
bool SetCurrentDevice(int32_t index, const sDisplayMode& mode, cIPixelFormat* backBufferFormat,
                      cIPixelFormat* depthStencilFormat, uint32_t backBufferCount, uint32_t multiSampleType,
                      uint32_t multiSampleQuality, uint32_t modeFlags);
// SetCurrentDevice in the device window (kDefaultDisplayMode).
bool SetCurrentDeviceDefaultMode(int32_t index, cIPixelFormat* backBufferFormat, cIPixelFormat* depthStencilFormat,
                                 uint32_t backBufferCount, uint32_t multiSampleType, uint32_t multiSampleQuality,
                                 uint32_t modeFlags);
// Sets (or clears) the mask bits of the current device's mode flags; true when the
// device accepted them. A refusal re-applies the old flags.
bool ChangeDeviceModeFlags(uint32_t mask, bool set);

// The display mode's size, aspect and format, with the size and format of render
// target 0 while the device is usable. A current device is required.
sBackBufferDesc* GetBackBufferDesc(sBackBufferDesc* out);

}  // namespace nKRGraphic4
