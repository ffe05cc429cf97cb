#include "framework/com/KRUnknownBase.h"

bool cKRUnknownBase::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRUnknown>(this, out);
}

uint32_t cKRUnknownBase::AddRef() { return ++mRefCount; }

uint32_t cKRUnknownBase::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

uint32_t cKRUnknownBase::Unref() {
    if (mRefCount != 0) --mRefCount;
    return mRefCount;
}

uint32_t cKRUnknownBase::GetRefCount() const { return mRefCount; }

bool cKRUnknownBaseMT::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRUnknown>(this, out);
}

uint32_t cKRUnknownBaseMT::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t KRAtomicRelease(std::atomic<uint32_t>& count) {
    uint32_t current = count.load(std::memory_order_acquire);
    for (;;) {
        uint32_t next = current <= 1 ? 0 : current - 1;
        if (current == 0 || count.compare_exchange_weak(current, next, std::memory_order_acq_rel)) return next;
    }
}

uint32_t cKRUnknownBaseMT::Release() {
    uint32_t left = KRAtomicRelease(mRefCount);
    if (left == 0) delete this;
    return left;
}

uint32_t cKRUnknownBaseMT::Unref() {
    return KRAtomicRelease(mRefCount);
}

uint32_t cKRUnknownBaseMT::GetRefCount() const { return mRefCount.load(std::memory_order_relaxed); }
