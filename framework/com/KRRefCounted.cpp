/*
 * Applies the shared counting rule to both bases and destroys the object when a drop answers 0;
 * the result sits in a local because members are gone after the delete.
 */
#include "framework/com/KRRefCounted.h"

uint32_t cKRRefCounted::Release() {
    const uint32_t left = mRefCount.Drop();
    if (left == 0) delete this;
    return left;
}

uint32_t cKRRefCounted::AddRef() { return mRefCount.Add(); }

uint32_t cKRRefCounted::Unref() { return mRefCount.Unref(); }

uint32_t cKRRefCounted::GetRefCount() const { return mRefCount.Get(); }

uint32_t cKRRefCountedMT::AddRef() { return mRefCount.Add(); }

uint32_t cKRRefCountedMT::Release() {
    const uint32_t left = mRefCount.Drop();
    if (left == 0) delete this;
    return left;
}
