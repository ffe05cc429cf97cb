#pragma once
#include "framework/com/KRSystemService.h"
#include "framework/threads/BQTimer.h"

#include <cstdint>
#include <functional>

// A clock in milliseconds that follows the ticks but never jumps by more than a maximum
// step in one tick, so a long stall (a modal box, a debugger break) moves it by at most
// that step.
class cIKRFrameClock : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x48e9562e;
    virtual uint32_t GetCurrentTime() = 0;
    virtual uint32_t GetLastStep() = 0;
    virtual uint32_t GetTickCount() = 0;
    virtual void SetMaximumStep(uint32_t millis) = 0;
};

class cKRFrameClock final : public cKRSystemService, public cIKRFrameClock {
public:
    static constexpr uint32_t kServiceID = 0x68e9565a;
    static constexpr int32_t kPriority = -1999999;

    // reading: milliseconds since the clock started; tests inject their own, the default
    // is a millisecond stopwatch.
    explicit cKRFrameClock(std::function<uint32_t()> reading = {});

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // Joins the framework's tick list and starts the stopwatch.
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;

    uint32_t GetCurrentTime() override { return mCurrentTime; }
    uint32_t GetLastStep() override { return mLastStep; }
    uint32_t GetTickCount() override { return mTickCount; }
    void SetMaximumStep(uint32_t millis) override { mMaximumStep = millis; }

private:
    ~cKRFrameClock() override = default;
    uint32_t Read();

    uint32_t mCurrentTime = 0;
    uint32_t mLastStep = 0;
    uint32_t mLastReading = 0;
    uint32_t mTickCount = 0;
    uint32_t mOffset = 0;
    uint32_t mMaximumStep = 2000;
    cBQTimer mStopwatch{cBQTimer::kMilliseconds};
    std::function<uint32_t()> mReading;
};
