#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class AnyValue;
class cIKRPropertySet;
class cIKRString;
namespace nKRGraphic4 {
class cIDevice;
}

// The graphics-card configuration: one record per graphics adapter built by running the
// configuration script, the adapter used last time, and the chosen adapter's options and
// properties handed to the application's property service and the adapter's options.
class cINQConfigurationManager : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0a1d8284;

    // Holds the application's property service; false when there is none.
    virtual bool Init() = 0;
    // Drops the property service and every record; true.
    virtual bool Shutdown() = 0;
    // Rebuilds every adapter's record, runs the script for each, finds the last-used
    // adapter and writes the configuration log.
    virtual bool Configure() = 0;
    virtual bool IsDeviceConfigured(int32_t index) = 0;
    // Where the configuration log would be uploaded; false when no upload is wanted. The
    // transfer belongs to whoever asks.
    virtual bool GetLogUploadSettings(cIKRString& server, cIKRString& folder, cIKRString& file) = 0;
    virtual void ApplyDeviceSettings(int32_t index) = 0;
    virtual void ApplyDeviceDefaults(int32_t index) = 0;
    // -1 when none.
    virtual int32_t GetLastDeviceIndex() = 0;
    virtual void SaveActiveDevice(nKRGraphic4::cIDevice* device) = 0;
    // The record the option operations address.
    virtual void SetConfigDevice(int32_t index) = 0;
    virtual void SetOptionValue(const char* name, uint32_t value) = 0;
    virtual void GetOptionValue(const char* name, uint32_t* out) = 0;
    // The property of the option's current setting (same type only); false when the option,
    // its setting or the property is missing.
    virtual bool GetOptionSettingProperty(const char* option, const char* property, AnyValue& out) = 0;
    virtual void GetOptionDefault(const char* name, uint32_t* out) = 0;
    virtual void SetPropertySource(cIKRPropertySet* set) = 0;
    // Reads the named property of the held source into out (same type only).
    virtual void ReadSourceProperty(const char* name, AnyValue& out) = 0;

protected:
    ~cINQConfigurationManager() override = default;
};
