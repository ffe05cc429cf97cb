#pragma once
#include "framework/threads/BQTimer.h"

#include <cstdint>

// The real-time source of an animation clock, in milliseconds. The clock owns one; tests
// give it one they drive.
class cIAnimStopwatch {
public:
    virtual ~cIAnimStopwatch() = default;
    // Runs on from the accumulated time.
    virtual void Resume() = 0;
    // Keeps the accumulated time.
    virtual void Stop() = 0;
    // Clears the accumulated time and stops.
    virtual void Clear() = 0;
    virtual bool IsRunning() const = 0;
    virtual uint64_t GetElapsed() const = 0;
};

// The framework's stopwatch in millisecond mode.
class cAnimBQStopwatch final : public cIAnimStopwatch {
public:
    void Resume() override { mTimer.Resume(); }
    void Stop() override { mTimer.Stop(); }
    void Clear() override { mTimer.Reset(); }
    bool IsRunning() const override { return mTimer.IsRunning(); }
    uint64_t GetElapsed() const override { return mTimer.GetElapsed64(); }

private:
    cBQTimer mTimer{cBQTimer::kMilliseconds};
};
