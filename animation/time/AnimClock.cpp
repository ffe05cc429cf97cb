/*
 * Turns a free-running millisecond stopwatch into a scaled whole-number animation time. Tick
 * measures the time since the last reading, caps and scales it, and carries the part below one
 * unit over to the next call. Stop and Reset bring mLastReading into line with the stopwatch, or
 * the next Tick would see a false step. Once the time reaches kWrapTime, Tick has Rebase return it
 * to 0 and pass on the shift.
 */
#include "animation/time/AnimClock.h"

#include "math/KRTruncation.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int32_t SaturatedSum(int32_t a, int32_t b) {
    return int32_t(std::clamp<int64_t>(int64_t(a) + int64_t(b), INT32_MIN, INT32_MAX));
}

}  // namespace

cAnimClock::~cAnimClock() {
    mCallbacks.clear();
    while (!mListeners.empty()) {
        const size_t before = mListeners.size();
        mListeners.front()->SetClock(nullptr);
        // A listener that does not remove itself would keep this loop going forever.
        if (mListeners.size() >= before) mListeners.erase(mListeners.begin());
    }
    Stop();
}

bool cAnimClock::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIAnimClock::kIID) return KRAnswerInterface<cIAnimClock>(this, out);
    return false;
}

// Time not yet ticked is dropped with the fraction, since the next Tick measures from the reading
// taken here.
void cAnimClock::Stop() {
    mStopwatch->Stop();
    mFraction = 0.0f;
    mLastReading = int32_t(uint32_t(mStopwatch->GetElapsed()));
}

void cAnimClock::Reset(int32_t time) {
    mTime = time;
    mFraction = 0.0f;
    mLastReading = 0;
    mStopwatch->Clear();
}

int32_t cAnimClock::Tick() {
    const int32_t reading = int32_t(uint32_t(mStopwatch->GetElapsed()));
    // The readings are the low 32 bits: their difference wraps, explicitly.
    int32_t step = int32_t(uint32_t(reading) - uint32_t(mLastReading));
    mLastReading = reading;
    // mLastReading is already updated, so time above the cap is lost, not caught up: a 250 ms gap
    // at scale 1 adds 100.
    step = std::min(step, kMaxStep);
    // At scale 0.3, two steps of 16 give 4.8 and then 4.8 + 0.8 = 5.6, so the time moves by 4,
    // then 5, and 0.6 is kept.
    const float scaled = float(step) * mTimeScale + mFraction;
    // A huge or non-finite time scale saturates the step (NaN steps nothing).
    const int32_t whole = KRTruncateToInt32(scaled);
    mTime = SaturatedSum(mTime, whole);
    mFraction = std::isfinite(scaled) ? scaled - float(whole) : 0.0f;
    if (mTime < kWrapTime) return mTime;
    Rebase();
    return mTime;
}

void cAnimClock::Rebase() {
    const int32_t offset = -mTime;
    // Read before Reset, which also stops the stopwatch; a running clock would otherwise stay
    // stopped after the wrap.
    const bool running = IsRunning();
    Reset(0);
    if (running) Start();
    const size_t listeners = mListeners.size();
    // Listeners added during these calls get no offset, and the live size is tested in case the
    // list shrinks.
    for (size_t i = 0; i < listeners && i < mListeners.size(); ++i) mListeners[i]->OffsetTime(offset);
    const size_t callbacks = mCallbacks.size();
    for (size_t i = 0; i < callbacks && i < mCallbacks.size(); ++i) mCallbacks[i](offset);
}

void cAnimClock::RemoveListener(int32_t index) {
    if (index < 0 || size_t(index) >= mListeners.size()) return;
    mListeners.erase(mListeners.begin() + index);
}

void cAnimClock::RemoveCallback(int32_t index) {
    if (index < 0 || size_t(index) >= mCallbacks.size()) return;
    mCallbacks.erase(mCallbacks.begin() + index);
}

cIAnimClockListener* cAnimClock::GetListener(int32_t index) const {
    return index >= 0 && size_t(index) < mListeners.size() ? mListeners[size_t(index)] : nullptr;
}

int32_t cAnimClock::FindListener(const cIAnimClockListener* listener) const {
    const auto found = std::find(mListeners.begin(), mListeners.end(), listener);
    return found == mListeners.end() ? -1 : int32_t(found - mListeners.begin());
}

tAnimClockCallback cAnimClock::GetCallback(int32_t index) const {
    return index >= 0 && size_t(index) < mCallbacks.size() ? mCallbacks[size_t(index)] : nullptr;
}

int32_t cAnimClock::FindCallback(tAnimClockCallback callback) const {
    const auto found = std::find(mCallbacks.begin(), mCallbacks.end(), callback);
    return found == mCallbacks.end() ? -1 : int32_t(found - mCallbacks.begin());
}
