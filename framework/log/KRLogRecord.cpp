/*
 * Answers a record's interfaces and reads its processor time on demand: the first request uses up
 * the meter, later ones repeat the stored value.
 */
#include "framework/log/KRLogRecord.h"

#include "framework/log/KRLogCPUTimer.h"

bool cKRLogRecord::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRLogRecord::kIID || iid == cIKRUnknown::kIID)
        return KRAnswerInterface<cIKRLogRecord>(this, out);
    return false;
}

int32_t cKRLogRecord::GetCPUTime() const {
    if (mCPUMeter) {
        mCPUTime = mCPUMeter->Read();
        mCPUMeter = nullptr;
    }
    return mCPUTime;
}
