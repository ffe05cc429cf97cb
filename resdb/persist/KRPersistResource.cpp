/*
 * Answers the two base interface ids and keeps the resource key. The setters store without checks
 * and report true, SetKey replacing the whole key and the others one word of it.
 */
#include "resdb/persist/KRPersistResource.h"

#include "framework/com/KRUnknownBase.h"

bool cKRPersistResource::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistResource::kIID)
        return KRAnswerInterface<cIKRPersistResource>(this, out);
    return false;
}

// out must point to a key, as it is written without a test.
cKRResKey* cKRPersistResource::GetKey(cKRResKey* out) {
    *out = mKey;
    return out;
}

bool cKRPersistResource::SetKey(const cKRResKey& key) {
    mKey = key;
    return true;
}

bool cKRPersistResource::SetType(uint32_t type) {
    mKey.mType = type;
    return true;
}

bool cKRPersistResource::SetGroup(uint32_t group) {
    mKey.mGroup = group;
    return true;
}

bool cKRPersistResource::SetInstance(uint32_t instance) {
    mKey.mInstance = instance;
    return true;
}
