#include "framework/log/KRLogRecord.h"

bool cKRLogRecord::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRLogRecord::kIID || iid == cIKRUnknown::kIID)
        return KRAnswerInterface<cIKRLogRecord>(this, out);
    return false;
}
