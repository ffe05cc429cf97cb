#pragma once
#include "framework/com/KRRefCount.h"

#include <cstdint>

// Reference-counted base without interface query, for internal objects of one thread.
class cKRRefCounted {
public:
    virtual ~cKRRefCounted() = default;
    // Destroys the object when the count is below 2.
    virtual uint32_t Release();
    virtual uint32_t AddRef();
    virtual uint32_t Unref();
    virtual uint32_t GetRefCount() const;

private:
    cKRPlainRefCount mRefCount;
};

// Thread-safe counterpart: one atomic decrement decides the destruction.
class cKRRefCountedMT {
public:
    virtual ~cKRRefCountedMT() = default;
    virtual uint32_t AddRef();
    virtual uint32_t Release();
    uint32_t GetRefCount() const { return mRefCount.Get(); }

private:
    cKRAtomicRefCount mRefCount;
};
