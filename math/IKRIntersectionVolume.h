#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// The base of every intersection volume: a component object that can copy itself and
// names its class.
class cIKRIntersectionVolume : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1ce54fd0;

    // A new volume of the same class with a copy of this one's data, answered for iid
    // with one reference; false (and nothing made) when the copy does not answer iid.
    virtual bool Clone(uint32_t iid, void** out) = 0;
    virtual uint32_t GetClassID() = 0;
};
