#pragma once
#include "framework/com/KRRefCount.h"
#include "framework/com/KRUnknown.h"

// AddRef and Release written once for an object that implements one or more interfaces:
// one function each overrides the counting of every interface, so all of them change the
// one count. QueryInterface stays the object's own. The count starts at 0 unless the
// object is made already owned by its creator (initialCount 1).
//   class cFoo : public cKRUnknownOf<cIFoo, cIBar> { bool QueryInterface(...) override; ... };
template <class Count, class... Interfaces>
class cKRUnknownCounted : public Interfaces... {
public:
    // An interface may declare its own assignment (the string's does); the counted copy
    // assignment below must not hide it.
    using Interfaces::operator=...;
    uint32_t AddRef() override { return mRefCount.Add(); }
    // Destroys the object when the last reference goes.
    uint32_t Release() override {
        const uint32_t left = mRefCount.Drop();
        if (left == 0) delete this;
        return left;
    }
    uint32_t GetRefCount() const { return mRefCount.Get(); }
    // The same count for an interface that declares its reader non-const (the persistent
    // resource's): this one overrides it instead of hiding it.
    uint32_t GetRefCount() { return mRefCount.Get(); }

protected:
    explicit cKRUnknownCounted(uint32_t initialCount = 0) : mRefCount(initialCount) {}
    // A copy is a new object with a count of its own; assignment leaves both counts alone.
    cKRUnknownCounted(const cKRUnknownCounted& other) : Interfaces(other)..., mRefCount(0) {}
    cKRUnknownCounted& operator=(const cKRUnknownCounted&) { return *this; }
    // Drops a reference without ever destroying; 0 stays 0.
    uint32_t Unref() { return mRefCount.Unref(); }

private:
    Count mRefCount;
};

// For objects used by one thread.
template <class... Interfaces>
using cKRUnknownOf = cKRUnknownCounted<cKRPlainRefCount, Interfaces...>;
// For objects shared between threads (workers, queues, messages, shared resources).
template <class... Interfaces>
using cKRUnknownOfMT = cKRUnknownCounted<cKRAtomicRefCount, Interfaces...>;
