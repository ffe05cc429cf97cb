/*
 * Moves a millisecond time forward on each framework tick by the change in the reading, limited to
 * the maximum step.
 */
#include "framework/com/KRFrameClock.h"

#include "framework/com/KRFrameWork.h"

cKRFrameClock::cKRFrameClock(std::function<uint32_t()> reading)
    : cKRSystemService(kServiceID, kPriority), mReading(std::move(reading)) {}

bool cKRFrameClock::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRFrameClock::kIID) return KRAnswerInterface<cIKRFrameClock>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

uint32_t cKRFrameClock::Read() { return mReading ? mReading() : mStopwatch.GetElapsed(); }

bool cKRFrameClock::Init() {
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->AddToTickList(this);
    mStopwatch.Start();
    return true;
}

bool cKRFrameClock::Shutdown() {
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->RemoveFromTickList(this);
    return true;
}

bool cKRFrameClock::OnTick(uint32_t) {
    uint32_t elapsed = Read();
    uint32_t candidate = mOffset + elapsed;
    uint32_t step = candidate - mCurrentTime;
    mLastReading = elapsed;
    mLastStep = step;
    if (step <= mMaximumStep) {
        mCurrentTime = candidate;
    } else {
        // Later readings continue from the limited time.
        mCurrentTime += mMaximumStep;
        mLastStep = mMaximumStep;
        // With time 5000, offset 0, a reading of 9000 and a maximum of 2000, the time becomes 7000
        // and the offset wraps to -2000. A next reading of 9016 then gives 7016, a step of 16, so
        // the lost time is not caught up later.
        mOffset = mCurrentTime - elapsed;
    }
    ++mTickCount;
    return true;
}
