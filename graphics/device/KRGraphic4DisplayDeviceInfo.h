#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"
#include "framework/types/KRRect.h"

#include <atomic>
#include <cstdint>

namespace nKRGraphic4 {

// What a device knows of its adapter's monitor: name, work area and physical aspect.
class cIDisplayDeviceInfo : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xfb64c519;
    static constexpr uint32_t kIIDAlt = 0xfa12b663;

    virtual const char* GetDeviceName() = 0;
    virtual void GetWorkArea(cKRRect* out) = 0;
    // Physical width / height; 0 when the monitor does not say.
    virtual double GetAspectRatio() = 0;
    // Reads the monitor's facts; a null monitor gives "UNKNOWN", {0, 0, 800, 600}, 0.
    virtual void SetMonitor(uintptr_t monitor) = 0;
    virtual uintptr_t GetMonitor() = 0;
};

class cDisplayDeviceInfo final : public cKRUnknownOfMT<cIDisplayDeviceInfo> {
public:
    static constexpr uint32_t kCLSID = 0x7b64ce01;
    static cIKRUnknown* Create();

    cDisplayDeviceInfo() { SetMonitor(0); }
    bool QueryInterface(uint32_t iid, void** out) override;

    const char* GetDeviceName() override { return mName.CStr(); }
    void GetWorkArea(cKRRect* out) override;
    double GetAspectRatio() override { return mAspectRatio; }
    void SetMonitor(uintptr_t monitor) override;
    uintptr_t GetMonitor() override { return mMonitor; }

private:
    ~cDisplayDeviceInfo() override = default;

    uintptr_t mMonitor = 0;
    cKRString mName;
    cKRRect mWorkArea;
    double mAspectRatio = 0.0;
};

}  // namespace nKRGraphic4
