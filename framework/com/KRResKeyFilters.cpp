/*
 * Accepts keys by searching a fixed type list, or by set criteria plus a memory of keys already
 * accepted.
 */
#include "framework/com/KRResKeyFilters.h"

bool cKRResKeyFilterFixedTypes::IsAccepted(const cKRResKey* key) {
    for (size_t i = 0; i < mCount; ++i) {
        if (mTypes[i] == key->mType) return true;
    }
    return false;
}

bool cKRResKeyFilterFirstOccurrence::IsAccepted(const cKRResKey* key) {
    if (mAccepted.count(*key) != 0) return false;
    bool accepted;
    if (mMatchType && mMatchGroup) accepted = key->mType == mType && key->mGroup == mGroup;
    else if (mMatchType) accepted = key->mType == mType;
    else if (mMatchGroup) accepted = key->mGroup == mGroup;
    else accepted = false;
    // Refused keys are not remembered, so they are judged afresh next time.
    if (accepted) mAccepted.insert(*key);
    return accepted;
}
