#include "framework/com/KRRefCounted.h"

uint32_t cKRRefCounted::Release() {
    if (mRefCount < 2) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

uint32_t cKRRefCounted::AddRef() { return ++mRefCount; }

uint32_t cKRRefCounted::Unref() {
    if (mRefCount != 0) --mRefCount;
    return mRefCount;
}

uint32_t cKRRefCounted::GetRefCount() const { return mRefCount; }

uint32_t cKRRefCountedMT::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t cKRRefCountedMT::Release() {
    uint32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}
