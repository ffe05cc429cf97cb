/*
 * Reaches the current device through the graphics system and changes its settings in a way that
 * can be rolled back. The getters ask the system for its current index on each call, so a switch
 * shows at once. SetCurrentDevice and ChangeDeviceModeFlags share one pattern: note the old
 * settings and whether a device existed, try the new ones, and on refusal apply the old ones
 * again, marking the device lost if that fails too.
 */
#include "graphics/device/KRGraphic4CurrentDevice.h"

#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/device/KRGraphic4System.h"

namespace nKRGraphic4 {

namespace {

// The graphics system, looked up once; the framework keeps it alive.
cISystem* CachedSystem() { return KRGetCachedServiceAs<cISystem>(eKRServiceCell::Graphic4System); }

// Centres the device window on the monitor of the device that is to render into it.
void CenterWindowOn(cIDevice* device) {
    cKRServiceRef<cIDeviceWindow> window(kDeviceWindowServiceID, cIDeviceWindow::kIID);
    if (window) window->CenterOnMonitor(device->GetDisplayDeviceInfo());
}

}  // namespace

cIDevice* GetCurrentDevice() {
    cISystem* system = CachedSystem();
    if (!system) return nullptr;
    const int32_t index = system->GetCurrentDeviceIndex();
    return index < 0 ? nullptr : system->GetDevice(index);
}

cIDeviceCaps* GetCurrentAdapter() {
    cIDevice* device = GetCurrentDevice();
    return device ? device->GetCaps() : nullptr;
}

bool SetCurrentDevice(int32_t index, const sDisplayMode& mode, cIPixelFormat* backBufferFormat,
                      cIPixelFormat* depthStencilFormat, uint32_t backBufferCount, uint32_t multiSampleType,
                      uint32_t multiSampleQuality, uint32_t modeFlags) {
    // Holds a reference of its own for the length of the switch, where the getters use the cached
    // pointer.
    cKRServiceRef<cISystem> system(kSystemServiceID);
    if (!system) return false;
    const int32_t current = system->GetCurrentDeviceIndex();
    if (current < 0) return false;
    if (index == -1) index = current;
    // The unsigned comparison also rejects negative indexes other than -1: -2 becomes 4294967294,
    // which is above the device count.
    if (uint32_t(index) >= uint32_t(system->GetDeviceCount())) return false;

    cIDevice* old = system->GetDevice(current);
    cIDevice* target = system->GetDevice(index);
    sDisplaySettings saved;
    // Saved before anything is released or applied, because the rollback needs the settings as
    // they were, also when target and old are the same device.
    old->GetDisplaySettings(&saved);
    sDisplaySettings wanted;
    wanted.mode = mode;
    wanted.backBufferFormat = backBufferFormat;
    wanted.depthStencilFormat = depthStencilFormat;
    wanted.backBufferCount = backBufferCount;
    wanted.multiSampleType = multiSampleType;
    wanted.multiSampleQuality = multiSampleQuality;
    wanted.modeFlags = modeFlags;
    // Read before the release below, which can change the answer.
    const bool oldHadDevice = old->HasDevice();

    if (target != old) old->ReleaseDeviceResources();
    // From here on GetCurrentDevice answers the target, also to code that runs inside
    // ApplySettings.
    system->SetCurrentDeviceIndex(index);
    // Only rendering into the window needs the window on the target's monitor, so a full display
    // mode leaves it where it is. It is also left alone when the system already finds this device
    // for it.
    if (wanted.IsDefaultMode() && index != system->FindDeviceForWindow()) CenterWindowOn(target);
    if (target->ApplySettings(wanted)) return true;

    // The target gives up whatever the failed attempt left before the old device is made current
    // and set up again.
    target->ReleaseDeviceResources();
    system->SetCurrentDeviceIndex(current);
    // A device that did not exist before the switch is not created by the rollback. One that did
    // exist and refuses its saved settings is marked lost.
    if (oldHadDevice && !old->ApplySettings(saved)) old->MarkLost();
    return false;
}

bool SetCurrentDeviceDefaultMode(int32_t index, cIPixelFormat* backBufferFormat, cIPixelFormat* depthStencilFormat,
                                 uint32_t backBufferCount, uint32_t multiSampleType, uint32_t multiSampleQuality,
                                 uint32_t modeFlags) {
    return SetCurrentDevice(index, kDefaultDisplayMode, backBufferFormat, depthStencilFormat, backBufferCount,
                            multiSampleType, multiSampleQuality, modeFlags);
}

bool ChangeDeviceModeFlags(uint32_t mask, bool set) {
    cIDevice* device = GetCurrentDevice();
    if (!device) return false;
    const bool hadDevice = device->HasDevice();
    sDisplaySettings settings;
    device->GetDisplaySettings(&settings);
    const uint32_t oldFlags = settings.modeFlags;
    // Only the mask bits change: with old flags 0x41 and mask 0x1, clearing gives 0x40 and setting
    // leaves 0x41.
    if (device->SetModeFlags(set ? oldFlags | mask : oldFlags & ~mask)) return true;
    if (!device->SetModeFlags(oldFlags) && hadDevice) device->MarkLost();
    return false;
}

sBackBufferDesc* GetBackBufferDesc(sBackBufferDesc* out) {
    cIDevice* device = GetCurrentDevice();
    KR_ASSERT(device);
    sDisplayMode mode;
    device->GetCaps()->GetDisplayMode(&mode);
    *out = {mode.width, mode.height, mode.pixelAspectRatio, mode.format};
    // The display mode's values stand unless the device is usable and has a render target 0. The
    // pixel aspect ratio stays that of the display mode even then.
    if (device->IsUsable()) {
        if (cISurface* target = device->GetRenderTarget(0)) {
            out->width = target->GetWidth();
            out->height = target->GetHeight();
            out->format = target->GetPixelFormat();
        }
    }
    return out;
}

}  // namespace nKRGraphic4
