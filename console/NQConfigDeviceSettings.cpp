/*
 * Chooses the graphics adapter to run on, opens a device on it and stores the resulting display
 * mode as a property. SelectDevice has the configuration manager examine the adapters, then tries
 * candidates one by one through TryAdapter until one is accepted. ApplyDisplayMode and
 * CreateDevice turn the wanted size and the user's properties into the arguments for the
 * current-device services. After the first selection the object also listens for device changes
 * and has the manager configure again on each.
 */
#include "console/NQConfigDeviceSettings.h"

#include "properties/KPPropertyService.h"
#include "console/INQConfigurationManager.h"
#include "console/NQConfigDeviceRecord.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRCommandLine.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/device/KRGraphic4System.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace nKRGraphic4;

constexpr uint32_t kDevicesChangedParameterKind = 2;
constexpr uint32_t kDevicesChangedParameterSize = 4;
constexpr uint32_t kModeFlagAlwaysSet = 0x4;  // kModePreferMixedVertexProcessing
// Used by CreateDevice as the back buffer count when dynamic rendering is on.
constexpr uint32_t kMultiSampleForDynamicRendering = 1;
// The largest int32_t, so a number that passes the check survives the cast.
constexpr uint32_t kMaxRequestedAdapter = 2147483647u;

cKRServiceRef<cISystem> System() { return cKRServiceRef<cISystem>(kSystemServiceID); }

// The property's value, or the default when it is absent or of another type.
template <class T, class V>
V ReadProperty(cIKRPropertySet* set, const char* name, V defaultValue) {
    T value(defaultValue);
    if (set) set->GetPropertyValue(name, value);
    return value.Get();
}

}  // namespace

// The first character must be a digit because strtoull would also accept blanks and a sign.
// Overflow yields its largest value, which the limit rejects. With two devices, "1" gives 1, while
// "2", "+1" and "1x" give -1.
int32_t NQRequestedAdapter(const char* value, int32_t deviceCount) {
    if (!value || *value < '0' || *value > '9') return -1;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(value, &end, 10);
    if (*end != 0 || number > kMaxRequestedAdapter || int64_t(number) >= int64_t(deviceCount)) return -1;
    return int32_t(number);
}

// The event is disconnected before the manager is released, so no message arrives for an object
// that is going away. Without a manager no selection ever took place, hence there is no connection
// to undo.
cNQConfigDeviceSettings::~cNQConfigDeviceSettings() {
    if (!mManager) return;
    if (mConnected) {
        if (auto system = System()) system->Disconnect(kDevicesChangedID, this, kDevicesChangedID);
    }
    mManager.Reset();
}

const cKREventTypeTable& cNQConfigDeviceSettings::GetEventTable() {
    static const cClassMessageTable table{{kDevicesChangedID, "DevicesChanged", 1, kDevicesChangedParameterType,
                                           kDevicesChangedParameterKind, kDevicesChangedParameterSize}};
    return table.GetTable();
}

void cNQConfigDeviceSettings::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    if (messageId == kDevicesChangedID) {
        // Only the configuration is run again; the adapter in use is not chosen anew here.
        if (mManager) mManager->Configure();
        return;
    }
    cObjectBase::HandleMessage(messageId, word, data, source);
}

// Needs mManager, which SelectDevice sets. The manager is pointed at the adapter before the
// checks, and a failed attempt does not point it back; the next attempt moves it on.
bool cNQConfigDeviceSettings::TryAdapter(int32_t index, bool preferred) {
    auto system = System();
    if (!system || index < 0 || index >= system->GetDeviceCount()) return false;
    mManager->SetConfigDevice(index);
    return mManager->IsDeviceConfigured(index) && TryDevice(mManager.Get(), system->GetDevice(index), preferred);
}

// Candidates are the adapter of the "dev" switch, then the last-used one, then the others by
// index. With three adapters, dev 2 and last 0, the order is 2, 0, 1, and only the final one is
// tried with preferred false. Settings are applied just for the adapter that was accepted; false
// means none was.
bool cNQConfigDeviceSettings::SelectDevice(cINQConfigurationManager* manager) {
    if (!manager) return false;
    mManager = manager;
    // Has to precede the attempts, since TryAdapter asks whether the adapter is configured.
    mManager->Configure();
    auto system = System();
    if (!system) return false;
    if (!mConnected) {
        // Once: a second selection must not run the configuration twice per change.
        system->Connect(kDevicesChangedID, this, kDevicesChangedID);
        mConnected = true;
    }
    const int32_t count = system->GetDeviceCount();

    int32_t requested = -1;
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    cKRString value;
    if (line && line->GetSwitchValue("dev", value, true)) requested = NQRequestedAdapter(value.CStr(), count);
    const bool requestedChosen = requested >= 0 && TryAdapter(requested, true);

    const int32_t last = mManager->GetLastDeviceIndex();
    if (requestedChosen) {
        mManager->ApplyDeviceSettings(requested);
        return true;
    }
    // When both name the same adapter it has already failed above, so it is not tried a second
    // time.
    if (last != -1 && last != requested && TryAdapter(last, true)) {
        mManager->ApplyDeviceSettings(last);
        return true;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (i == last || i == requested || !TryAdapter(i, false)) continue;
        mManager->ApplyDeviceSettings(i);
        return true;
    }
    return false;
}

// Opens a window, not a full screen, so CreateDevice uses just the width and height of the mode;
// the refresh rate and the unknown format play no part in that path. The mode is stored only after
// the device was created, so a failure leaves the stored one alone.
bool cNQConfigDeviceSettings::ApplyDisplayMode(cIDevice* device) {
    cIPixelFormatRegistry* registry = GetPixelFormatRegistry();
    sDisplayMode mode;
    mode.width = mWidth;
    mode.height = mHeight;
    mode.pixelAspectRatio = 0.0f;
    mode.refreshRate = mRefreshRate;
    mode.format = registry->GetUnknownPixelFormat();
    cIPixelFormat* colour = registry->FindRGBPixelFormat(32, 0, 8, 8, 8);
    const bool created = CreateDevice(device, mode, colour, false);
    if (created) StoreDisplayMode();
    return created;
}

bool cNQConfigDeviceSettings::CreateDevice(cIDevice* device, const sDisplayMode& mode, cIPixelFormat* colourFormat,
                                           bool fullScreen) {
    if (!device) return false;
    cKRServiceRef<cIKRPropertySet> properties(cKPPropertyService::kServiceID);
    const bool vsync = ReadProperty<AnyBoolean>(properties.Get(), "deviceVsynch", true);
    const uint32_t support = ReadProperty<AnyUint32>(properties.Get(), "antialiasingSupport", 1u);
    // The quality property counts only while the support level is 1; any other level turns
    // antialiasing off.
    const uint32_t quality = support == 1 ? ReadProperty<AnyUint32>(properties.Get(), "antialiasingQuality", 0u) : 0u;
    const bool dynamicRendering = ReadProperty<AnyUint32>(properties.Get(), "dynamicRenderStrategy", 0u) == 1;

    sDisplaySettings current;
    device->GetDisplaySettings(&current);
    // Both bits are cleared first so that the properties alone decide them, while the device's
    // remaining mode flags carry over.
    uint32_t flags = current.modeFlags & ~(kModeKeepBackBuffer | kModeWaitForVSync);
    if (dynamicRendering) flags |= kModeKeepBackBuffer;
    if (vsync) flags |= kModeWaitForVSync;
    flags |= kModeFlagAlwaysSet;

    auto system = System();
    if (!system) return false;
    // The current-device services take an index, so the device is looked up in the system's list;
    // one that is not listed cannot be opened.
    int32_t index = -1;
    for (int32_t i = 0; i < system->GetDeviceCount() && index < 0; ++i)
        if (system->GetDevice(i) == device) index = i;
    if (index < 0) return false;

    cIPixelFormat* depth = GetPixelFormatRegistry()->FindDepthStencilPixelFormat(32, 24, 8, false);
    // The six settings words in the order the current-device services take them.
    const uint32_t backBufferCount = dynamicRendering ? kMultiSampleForDynamicRendering : current.backBufferCount;
    // Quality 0 means off; higher values are passed on one lower. Quality 0 gives the words 0 and
    // 0, quality 1 gives 1 and 0, quality 3 gives 1 and 2.
    const uint32_t antialiasing = quality != 0 ? 1 : 0;
    const uint32_t qualityWord = quality != 0 ? quality - 1 : 0;

    // The window takes its size before the device is created. It is optional: without the service
    // the device is still attempted.
    cKRServiceRef<cIDeviceWindow> window(kDeviceWindowServiceID);
    if (window) {
        window->SetClientSize(int32_t(mode.width), int32_t(mode.height));
        window->CenterOnMonitor(device->GetDisplayDeviceInfo());
    }
    if (!fullScreen)
        return SetCurrentDeviceDefaultMode(index, colourFormat, depth, backBufferCount, antialiasing, qualityWord, flags);

    cIDeviceCaps* caps = device->GetCaps();
    if (!caps) return false;
    // Full screen needs a listed mode equal in size, refresh rate and format. The pixel aspect
    // ratio is not compared but taken from the listed mode, so the caller need not know it;
    // without a match nothing is created.
    for (const sDisplayMode& listed : caps->EnumDisplayModes(mode.format)) {
        if (listed.width != mode.width || listed.height != mode.height || listed.refreshRate != mode.refreshRate ||
            listed.format != mode.format)
            continue;
        sDisplayMode chosen = mode;
        chosen.pixelAspectRatio = listed.pixelAspectRatio;
        return SetCurrentDevice(index, chosen, colourFormat, depth, backBufferCount, antialiasing, qualityWord, flags);
    }
    return false;
}

void cNQConfigDeviceSettings::StoreDisplayMode() {
    cKRServiceRef<cIKRPropertySet> properties(cKPPropertyService::kServiceID);
    if (!properties) return;
    char text[64];
    // A 1024 by 768 mode with 32 bits at 60 gives "1024x768x32x60". Four 32-bit numbers and three
    // separators need at most 43 characters, so the buffer suffices.
    std::snprintf(text, sizeof text, "%ux%ux%ux%u", mWidth, mHeight, mBitsPerPixel, mRefreshRate);
    NQStoreProperty(*properties, "activeDeviceDisplayMode", AnyString(text));
}
