/*
 * Two bases that answer only interface id 1 and delete themselves on the last Release, one over a
 * plain count and one over an atomic count.
 */
#include "framework/com/KRUnknownBase.h"

bool cKRUnknownBase::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRUnknown>(this, out);
}

uint32_t cKRUnknownBase::AddRef() { return mRefCount.Add(); }

uint32_t cKRUnknownBase::Release() {
    const uint32_t left = mRefCount.Drop();
    // After the delete no member may be touched, hence the local copy.
    if (left == 0) delete this;
    return left;
}

uint32_t cKRUnknownBase::Unref() { return mRefCount.Unref(); }

uint32_t cKRUnknownBase::GetRefCount() const { return mRefCount.Get(); }

bool cKRUnknownBaseMT::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRUnknown>(this, out);
}

uint32_t cKRUnknownBaseMT::AddRef() { return mRefCount.Add(); }

uint32_t cKRUnknownBaseMT::Release() {
    // Decides by Drop's own result; reading the count again could show another thread's change.
    const uint32_t left = mRefCount.Drop();
    if (left == 0) delete this;
    return left;
}

uint32_t cKRUnknownBaseMT::Unref() { return mRefCount.Unref(); }

uint32_t cKRUnknownBaseMT::GetRefCount() const { return mRefCount.Get(); }
