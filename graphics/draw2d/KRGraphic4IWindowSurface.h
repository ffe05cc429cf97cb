#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

namespace nKRGraphic4 {

// The mark of a 2D pixel buffer that stands for the device's window: the 2D drawer
// offers its canvas for such buffers.
class cIWindowSurface : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xe8c95947;

    // Passes the query on to the attached device surface.
    virtual bool QuerySurface(uint32_t iid, void** out) = 0;
    // True: the buffer is drawn by the 2D drawer on the device.
    virtual bool IsDeviceSurface() = 0;

protected:
    ~cIWindowSurface() override = default;
};

}  // namespace nKRGraphic4
