#pragma once
#include "framework/com/KRRefCount.h"
#include "framework/com/KRUnknown.h"

// The one counted base: AddRef and Release over one count for every interface of an
// object, and the last Release calls the object's EndOfLife. Objects that end by delete
// take cKRUnknownOf / cKRUnknownOfMT (KRUnknownCounted.h); those that end in their own way
// (back to the pool they came from, through a teardown their interface names, or together
// with the object that embeds them) derive from this one directly.
//   class cFoo : public cKRUnknownSelfEndingOf<cIFoo> { void EndOfLife() override; ... };
template <class Count, class... Interfaces>
class cKRUnknownSelfEnding : public Interfaces... {
public:
    using Interfaces::operator=...;
    uint32_t AddRef() override { return mRefCount.Add(); }
    uint32_t Release() override {
        const uint32_t left = mRefCount.Drop();
        if (left == 0) EndOfLife();
        return left;
    }
    uint32_t GetRefCount() const { return mRefCount.Get(); }
    // The same count for an interface that declares its reader non-const (the persistent
    // resource's): this one overrides it instead of hiding it.
    uint32_t GetRefCount() { return mRefCount.Get(); }

protected:
    explicit cKRUnknownSelfEnding(uint32_t initialCount = 0) : mRefCount(initialCount) {}
    cKRUnknownSelfEnding(const cKRUnknownSelfEnding& other) : Interfaces(other)..., mRefCount(0) {}
    cKRUnknownSelfEnding& operator=(const cKRUnknownSelfEnding&) { return *this; }
    // Called once by the last Release (the count then reads 1, as while being destroyed):
    // destroys the object or, for one that lives on at no count, calls Unref to read 0.
    virtual void EndOfLife() = 0;
    // Drops a reference without ever ending the object; 0 stays 0.
    uint32_t Unref() { return mRefCount.Unref(); }

private:
    Count mRefCount;
};

// For objects used by one thread.
template <class... Interfaces>
using cKRUnknownSelfEndingOf = cKRUnknownSelfEnding<cKRPlainRefCount, Interfaces...>;
// For objects shared between threads.
template <class... Interfaces>
using cKRUnknownSelfEndingOfMT = cKRUnknownSelfEnding<cKRAtomicRefCount, Interfaces...>;
