#include "app/start/KPFramePacer.h"

bool cKPFramePacer::Due(tClock::time_point now) const {
    // A clock that went back (it should not) paints rather than waits.
    return !mPainted || now - mLast >= mInterval || now < mLast;
}

void cKPFramePacer::Painted(tClock::time_point now) {
    mLast = now;
    mPainted = true;
}
