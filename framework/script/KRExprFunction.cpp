/*
 * Answers an expression function's interface queries, handing out its registration face for both
 * ids.
 */
#include "framework/script/KRExprFunction.h"

bool cKRExprFunction::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRExprFunction::kIID)
        return KRAnswerInterface<cIKRExprFunction>(this, out);
    return false;
}

