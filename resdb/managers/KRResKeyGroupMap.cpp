#include "resdb/managers/KRResKeyGroupMap.h"

#include "framework/com/KRUnknownBase.h"

cIKRUnknown* cKRResKeyGroupMap::Create() { return static_cast<cIKRResKeyGroupMap*>(new cKRResKeyGroupMap); }

bool cKRResKeyGroupMap::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRResKeyGroupMap::kIID)
        return KRAnswerInterface<cIKRResKeyGroupMap>(this, out);
    if (iid == cIKRResKeyGroupMapper::kIID) return KRAnswerInterface<cIKRResKeyGroupMapper>(this, out);
    return false;
}

uint32_t cKRResKeyGroupMap::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t cKRResKeyGroupMap::Release() {
    const uint32_t left = KRAtomicRelease(mRefCount);
    if (left == 0) delete this;
    return left;
}

bool cKRResKeyGroupMap::MapKey(const cKRResKey& in, cKRResKey& out) {
    out = in;
    if (auto it = mTable.find(in.mGroup); it != mTable.end()) {
        out.mGroup = it->second;
        return true;
    }
    if (mDefaultGroup == 0) return false;
    out.mGroup = mDefaultGroup;
    return true;
}
