#pragma once
#include "framework/com/KRRefCount.h"
#include "framework/com/KRUnknown.h"

// A component object used by one thread: a plain counter that starts at 0. A new object
// has no owner until its creator's first AddRef or QueryInterface.
class cKRUnknownBase : public cIKRUnknown {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // Destroys the object when the count is 1 or less (a count never raised counts as 1).
    uint32_t Release() override;
    ~cKRUnknownBase() override = default;
    // Drops a reference without ever destroying; 0 stays 0.
    virtual uint32_t Unref();
    virtual uint32_t GetRefCount() const;

private:
    cKRPlainRefCount mRefCount;
};

// The thread-safe counterpart: may be referenced and released from any thread. Release
// is one atomic decrement whose previous value decides, so two last releases never both free.
class cKRUnknownBaseMT : public cIKRUnknown {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    ~cKRUnknownBaseMT() override = default;
    virtual uint32_t Unref();
    virtual uint32_t GetRefCount() const;

private:
    cKRAtomicRefCount mRefCount;
};
