#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// The locomotion controller as its time node reaches it: ending a walk early (at once or
// at the next foot phase, optionally into the idle clip) and dropping it.
class cIAnimLocoController : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3c15313a;

    virtual void StopWalk(bool atOnce, bool thenIdle) = 0;
    virtual void AbortWalk() = 0;
};
