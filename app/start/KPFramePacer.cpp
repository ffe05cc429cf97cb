#include "app/start/KPFramePacer.h"

#include <algorithm>

bool cKPFramePacer::Due(tClock::time_point now) const {
    // A clock that went back (it should not) paints rather than waits.
    return !mPainted || now - mLast >= mWait || now < mLast;
}

void cKPFramePacer::Painted(tClock::time_point start, tClock::time_point end) {
    const tClock::duration took = end > start ? end - start : tClock::duration::zero();
    mWait = std::max(mInterval, took * (mShare > 1 ? mShare - 1 : 0));
    mLast = end;
    mPainted = true;
}
