/*
 * Answers the filter's own id and the base id with one object.
 */
#include "framework/com/KRResKeyFilter.h"

bool cKRResKeyFilter::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRResKeyFilter::kIID && iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRResKeyFilter>(this, out);
}

