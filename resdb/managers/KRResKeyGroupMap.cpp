/*
 * Rewrites a key's group by trying one inline mapping, then a hash table, then the default group.
 */
#include "resdb/managers/KRResKeyGroupMap.h"

#include "framework/com/KRUnknownBase.h"

cIKRUnknown* cKRResKeyGroupMap::Create() { return static_cast<cIKRResKeyGroupMap*>(new cKRResKeyGroupMap); }

bool cKRResKeyGroupMap::QueryInterface(uint32_t iid, void** out) {
    // The base id is answered through the same interface Create returns, since the object has two
    // interface bases.
    if (iid == cIKRUnknown::kIID || iid == cIKRResKeyGroupMap::kIID)
        return KRAnswerInterface<cIKRResKeyGroupMap>(this, out);
    if (iid == cIKRResKeyGroupMapper::kIID) return KRAnswerInterface<cIKRResKeyGroupMapper>(this, out);
    return false;
}

void cKRResKeyGroupMap::SetMapping(uint32_t from, uint32_t to) {
    // Once filled, the slot keeps its group: mapping 5 to 7, then 5 to 9, overwrites it, so 5
    // never enters the table.
    if (!mFirst || mFirst->from == from)
        mFirst = sMapping{from, to};
    else
        mTable[from] = to;
}

bool cKRResKeyGroupMap::MapKey(const cKRResKey& in, cKRResKey& out) {
    out = in;
    if (mFirst && mFirst->from == in.mGroup) {
        out.mGroup = mFirst->to;
        return true;
    }
    if (auto it = mTable.find(in.mGroup); it != mTable.end()) {
        out.mGroup = it->second;
        return true;
    }
    // Zero means no default, yet SetMapping can still map a group to 0.
    if (mDefaultGroup == 0) return false;
    out.mGroup = mDefaultGroup;
    return true;
}
