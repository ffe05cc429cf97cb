#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIChannelValueOps;

// The kind of value a channel carries: how many floats a value has, how many key
// components a shared channel of it stores, and the value operations of its kind.
class cIChannelType : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5b016a10;

    virtual uint32_t GetFloatCount() = 0;
    // The float count as the most derived class gives it (equal to GetFloatCount).
    virtual uint32_t GetDerivedFloatCount() = 0;
    // GetDerivedFloatCount() x 4.
    virtual uint32_t GetByteSize() = 0;
    virtual uint32_t GetComponentCount() = 0;
    // No reference is added; null when they could not be made.
    virtual cIChannelValueOps* GetValueOps() = 0;
};

// Whether two types are one kind: one object, or the same float count and the same
// value operations. Null matches nothing.
bool SameChannelType(cIChannelType* a, cIChannelType* b);
