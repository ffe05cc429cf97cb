#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// A shared channel whose value a controller computes (the hair function channel): it names
// the class of the controller that drives it.
class cIControlledChannel : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xac1eb603;

    virtual uint32_t GetControllerClassId() = 0;
};
