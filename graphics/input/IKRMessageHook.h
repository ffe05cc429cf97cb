#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// Sees every message of the device window before the window does (the input-method
// manager is one). Set handled to end the window's own handling with the answer.
class cIKRMessageHook : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcad6cbf0;
    virtual intptr_t HookMessage(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                 bool* handled) = 0;
};
