#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// Recognises the event controller; no operations of its own.
class cIAnimEventController : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc8ebff47;
};
