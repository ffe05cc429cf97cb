#pragma once
#include "framework/com/KRUnknown.h"

// AddRef and Release for an object that lives inside another one (a member, a listener
// the owner registers and unregisters, a value table the owner keeps): its count is its
// owner's. References to it neither keep it alive nor end it; the owner's lifetime does.
// QueryInterface stays the object's own.
//   class cFooListener : public cKRUnknownOwned<cIFooListener> { ... };
template <class... Interfaces>
class cKRUnknownOwned : public Interfaces... {
public:
    using Interfaces::operator=...;
    // 1: never the last reference, so no holder ever destroys an owned object.
    uint32_t AddRef() override { return kOwnedCount; }
    uint32_t Release() override { return kOwnedCount; }

protected:
    cKRUnknownOwned() = default;

private:
    static constexpr uint32_t kOwnedCount = 1;
};
