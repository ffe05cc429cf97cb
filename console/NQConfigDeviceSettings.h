#pragma once
#include "framework/com/KRAutoRef.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/base/KRGraphic4ObjectBase.h"

#include <cstdint>

class cINQConfigurationManager;

// Chooses the graphics adapter the program runs on and creates its device in the settings
// the graphics configuration and the property service dictate: the adapter the switch
// "dev" names, else the one used last time, else every other in order, until one passed
// its configuration and yields a device. Stays connected to the graphics system and runs
// the configuration again when the adapters change. The owner supplies TryDevice, which
// prepares the device window and sets the size of the next device.
class cNQConfigDeviceSettings : public nKRGraphic4::cObjectBase {
public:
    static constexpr uint32_t kDevicesChangedID = 0x1bf6e8a1;

    cNQConfigDeviceSettings() = default;

    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;

    bool SelectDevice(cINQConfigurationManager* manager);
    // Prepares the device window for the device, sets width and height and answers
    // ApplyDisplayMode for it. preferred: the adapter was named by "dev" or used last.
    virtual bool TryDevice(cINQConfigurationManager* manager, nKRGraphic4::cIDevice* device, bool preferred) = 0;
    bool ApplyDisplayMode(nKRGraphic4::cIDevice* device);
    bool CreateDevice(nKRGraphic4::cIDevice* device, const nKRGraphic4::sDisplayMode& mode,
                      nKRGraphic4::cIPixelFormat* colourFormat, bool fullScreen);
    // "activeDeviceDisplayMode" = "%ux%ux%ux%u" of width, height, bits per pixel, refresh.
    void StoreDisplayMode();

    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }

protected:
    ~cNQConfigDeviceSettings() override;
    const cKREventTypeTable& GetEventTable() override;

    // Tries one adapter: makes it the manager's option adapter and asks TryDevice when it
    // passed its configuration.
    bool TryAdapter(int32_t index, bool preferred);

    cKRAutoRef<cINQConfigurationManager> mManager;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mBitsPerPixel = 0;
    uint32_t mRefreshRate = 0;

private:
    bool mConnected = false;
};

// The adapter "dev" names: one unsigned decimal number not above 2,147,483,647 and below
// the device count; -1 otherwise.
int32_t NQRequestedAdapter(const char* value, int32_t deviceCount);
