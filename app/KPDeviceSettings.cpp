/*
 * Gives the device window and the device the same client size for an adapter, then answers with
 * the result of ApplyDisplayMode.
 */
#include "app/KPDeviceSettings.h"

#include "framework/com/KRServiceRef.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"

bool cKPDeviceSettings::TryDevice(cINQConfigurationManager*, nKRGraphic4::cIDevice* device, bool) {
    if (!device) return false;
    cKRServiceRef<nKRGraphic4::cIDeviceWindow> window(nKRGraphic4::kDeviceWindowServiceID);
    if (window) {
        window->SetBehaviourFlags(kWindowBehaviour);
        window->SetMinimumClientSize(kClientWidth, kClientHeight);
        window->SetClientSize(kClientWidth, kClientHeight);
        window->CenterOnMonitor(device->GetDisplayDeviceInfo());
    }
    // Set even when no window service is found, so the device size never depends on the window.
    mWidth = uint32_t(kClientWidth);
    mHeight = uint32_t(kClientHeight);
    return ApplyDisplayMode(device);
}
