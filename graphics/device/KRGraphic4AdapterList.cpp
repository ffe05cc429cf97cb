/*
 * Makes the decisions behind the device list: which adapters get a device, which device belongs to
 * the window's monitor, and whether the adapters are still the same. It works on the values and
 * callbacks passed in and keeps no state.
 */
#include "graphics/device/KRGraphic4AdapterList.h"

#include <algorithm>
#include <cstring>

namespace nKRGraphic4 {

std::vector<uint32_t> ChooseDeviceAdapters(uint32_t adapterCount, const std::function<bool(uint32_t)>& hasHardwareCaps,
                                           const std::function<bool(uint32_t)>& initializeDevice) {
    // With 8 adapters, only 0 to 5 are tried. An adapter whose capabilities fail is not
    // initialised; if that is adapter 1 of three, the answer holds 0 and 2, and device 1 is
    // adapter 2.
    const uint32_t considered = std::min(adapterCount, kMaxDeviceCount);
    std::vector<uint32_t> adapters;
    adapters.reserve(considered);
    for (uint32_t adapter = 0; adapter < considered; ++adapter)
        if (hasHardwareCaps(adapter) && initializeDevice(adapter)) adapters.push_back(adapter);
    return adapters;
}

int32_t FindDeviceForMonitor(std::span<void* const> deviceMonitors, void* windowMonitor, bool windowFullScreen) {
    // A null window monitor has to stop here, or it could match a null entry in the list.
    if (windowFullScreen || !windowMonitor) return -1;
    auto found = std::find(deviceMonitors.begin(), deviceMonitors.end(), windowMonitor);
    return found == deviceMonitors.end() ? -1 : static_cast<int32_t>(found - deviceMonitors.begin());
}

bool AdaptersUnchanged(std::span<const GUID> current, std::span<const GUID> recorded) {
    // Equal sizes keep recorded[i] in range below; two empty lists count as unchanged.
    if (current.size() != recorded.size()) return false;
    for (size_t i = 0; i < current.size(); ++i)
        if (std::memcmp(&current[i], &recorded[i], sizeof(GUID)) != 0) return false;
    return true;
}

}  // namespace nKRGraphic4
