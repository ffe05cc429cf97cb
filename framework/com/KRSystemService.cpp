/*
 * Answers interface queries and ends the service with its count; the identity sub-object forwards
 * its queries and counting to the service that owns it.
 */
#include "framework/com/KRSystemService.h"

#include "framework/com/KRUnknownBase.h"

cKRSystemService::cKRSystemService(uint32_t serviceId, int32_t priority)
    : mServiceId(serviceId), mPriority(priority), mTickPriority(priority) {}

bool cKRSystemService::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRSystemService::kIID) return KRAnswerInterface<cIKRSystemService>(this, out);
    if (iid == cIKRUnknown::kIID) {
        *out = &mIdentity;
        AddRef();
        return true;
    }
    return false;
}

bool cKRSystemService::cIdentity::QueryInterface(uint32_t iid, void** out) {
    // A virtual call on the owner, so interfaces added by a derived service are found from the
    // identity too.
    return mOwner->QueryInterface(iid, out);
}

uint32_t cKRSystemService::AddRef() { return mRefCount.Add(); }

uint32_t cKRSystemService::Release() {
    const uint32_t left = mRefCount.Drop();
    if (left == 0) delete this;
    return left;
}

uint32_t cKRSystemService::Unref() {
    return mRefCount.Unref();
}
