#pragma once
#include <atomic>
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
    uint32_t mRefCount = 0;
};

// Thread-safe counterpart: destroys when the atomic decrement reaches 0.
class cKRRefCountedMT {
public:
    virtual ~cKRRefCountedMT() = default;
    virtual uint32_t AddRef();
    virtual uint32_t Release();
    uint32_t GetRefCount() const { return mRefCount.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> mRefCount{0};
};
