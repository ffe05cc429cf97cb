#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// Identifies the attribute blend controller; no operations of its own (the
// controller's operations are those of cIAnimController).
class cIAnimAttributeBlendController : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xad332890;
};
