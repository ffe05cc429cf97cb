/*
 * Accepts each key when no filter is given; otherwise the filter decides.
 */
#include "framework/com/KRResKeyFilter.h"
#include "resdb/KRDBPackedIndex.h"

bool KRResKeyFilterAccepts(cIKRResKeyFilter* filter, const cKRResKey& key) {
    return !filter || filter->IsAccepted(&key);
}
