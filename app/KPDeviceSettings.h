#pragma once
#include "console/NQConfigDeviceSettings.h"

#include <cstdint>

// The program's graphics-device settings: every adapter the configuration lets it try gets
// the program's window prepared for it (its behaviour, its fixed 792 x 566 client area,
// centred on the adapter's monitor) and a device of that size in the window.
class cKPDeviceSettings final : public cNQConfigDeviceSettings {
public:
    static constexpr int32_t kClientWidth = 792;
    static constexpr int32_t kClientHeight = 566;
    // Each paint waits a little while the window is not active, and the display may sleep;
    // a frame is painted every tick.
    static constexpr uint32_t kWindowBehaviour = 6;

    // The configuration and the preferred flag play no part: every adapter gets the same
    // window and the same device.
    bool TryDevice(cINQConfigurationManager* manager, nKRGraphic4::cIDevice* device, bool preferred) override;

private:
    ~cKPDeviceSettings() override = default;
};
