#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// Recognises bone controllers and the controllers derived from them; no operations.
class cIAnimBoneController : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5c15462c;
};
