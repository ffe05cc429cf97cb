#pragma once
#include <atomic>
#include <cstdint>

// The reference count shared by the log's component objects (records, filters,
// formatters, reporters): they travel between the logging threads and the output thread,
// so they count atomically. The object starts at 0 and is destroyed when the last
// reference goes.
template <class Interface>
class cKRLogObject : public Interface {
public:
    uint32_t AddRef() override { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override {
        const uint32_t count = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) delete this;
        return count;
    }
    uint32_t GetRefCount() const { return mRefCount.load(std::memory_order_relaxed); }

protected:
    cKRLogObject() = default;
    ~cKRLogObject() override = default;

private:
    std::atomic<uint32_t> mRefCount{0};
};
