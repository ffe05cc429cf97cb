#pragma once
#include "framework/threads/BQTimer.h"

#include <cstdint>
#include <functional>
#include <utility>

// The stopwatch of a control that animates while it paints: milliseconds on the monotonic
// clock, or on a reading a test gives it.
class cKRWinStopwatch {
public:
    // reading: milliseconds of some clock; empty goes back to the monotonic stopwatch.
    void SetReading(std::function<uint32_t()> reading) {
        mReading = std::move(reading);
        Restart();
    }
    void Restart() {
        if (mReading) {
            mStart = mReading();
        } else {
            mTimer.Reset();
            mTimer.Start();
        }
    }
    uint32_t Elapsed() const { return mReading ? mReading() - mStart : mTimer.GetElapsed(); }

private:
    cBQTimer mTimer{cBQTimer::kMilliseconds};
    std::function<uint32_t()> mReading;
    uint32_t mStart = 0;
};
