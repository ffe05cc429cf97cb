/*
 * Applies an optional key filter; a null filter accepts every key.
 */
#include "framework/com/KRResKeyFilter.h"
#include "resdb/segments/KRDBPackedIndex.h"

bool KRResKeyFilterAccepts(cIKRResKeyFilter* filter, const cKRResKey& key) {
    return !filter || filter->IsAccepted(&key);
}
