#include "framework/com/KRResKeyFilter.h"

bool cKRResKeyFilter::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRResKeyFilter::kIID && iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRResKeyFilter>(this, out);
}

uint32_t cKRResKeyFilter::AddRef() { return ++mRefCount; }

uint32_t cKRResKeyFilter::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}
