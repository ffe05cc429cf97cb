#pragma once
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// How the graphics system turns the machine's adapters into its device list and keeps
// that list in step with the display.
namespace nKRGraphic4 {

// The most devices the system makes, whatever the adapter count.
inline constexpr uint32_t kMaxDeviceCount = 6;

// The adapters that get a device, in adapter order: among the first kMaxDeviceCount,
// those whose hardware capabilities can be read and whose device initialises. The
// device index is the position in the answer, so a skipped adapter shifts later ones.
std::vector<uint32_t> ChooseDeviceAdapters(uint32_t adapterCount, const std::function<bool(uint32_t)>& hasHardwareCaps,
                                           const std::function<bool(uint32_t)>& initializeDevice);

// The device rendering should move to for the window: the first whose monitor is the
// window's; -1 while the window is full-screen, on no monitor, or on no device's monitor.
int32_t FindDeviceForMonitor(std::span<void* const> deviceMonitors, void* windowMonitor, bool windowFullScreen);

// After a display change: the adapters still match the devices when there are as many
// and each reports the identifier its device recorded.
bool AdaptersUnchanged(std::span<const GUID> current, std::span<const GUID> recorded);

}  // namespace nKRGraphic4
