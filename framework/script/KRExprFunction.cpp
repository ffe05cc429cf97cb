#include "framework/script/KRExprFunction.h"

bool cKRExprFunction::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRExprFunction::kIID)
        return KRAnswerInterface<cIKRExprFunction>(this, out);
    return false;
}

uint32_t cKRExprFunction::Release() {
    int32_t count = --mRefCount;
    if (count <= 0) {
        delete this;
        return 0;
    }
    return static_cast<uint32_t>(count);
}
