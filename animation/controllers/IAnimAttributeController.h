#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// Identifies the attribute controller; no operations of its own (the
// controller's operations are those of cIAnimController).
class cIAnimAttributeController : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x49f5f8a3;
};
