#pragma once
#include "framework/com/KRUnknown.h"

// Lets one object (the outer) present another (the inner) as part of itself. Once an outer
// is set, the inner's ordinary interfaces pass QueryInterface, AddRef and Release to the
// outer; this interface alone keeps answering for the inner, so that the outer can reach
// the inner's interfaces and hold the inner's own count.
class cIKRAggregate : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0000012f;

    // Stores the outer without a reference (the outer owns the inner, not the reverse).
    virtual void SetOuter(cIKRUnknown* outer) = 0;
    virtual cIKRUnknown* GetOuter() = 0;
};
