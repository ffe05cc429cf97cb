#pragma once
#include "animation/time/AnimStopwatch.h"
#include "animation/time/IAnimClock.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <memory>
#include <vector>

// The animation clock, created by class id. Main thread only.
class cAnimClock final : public cKRUnknownOf<cIAnimClock> {
public:
    static constexpr uint32_t kCLSID = 0xfafef2f2;
    static constexpr int32_t kMaxStep = 100;
    // Twelve days in milliseconds: the clock re-bases before int32 times run out.
    static constexpr int32_t kWrapTime = 1036800000;

    // A new stopped clock at time 0 and scale 1 over the framework's stopwatch.
    static cIKRUnknown* Create() { return static_cast<cIAnimClock*>(new cAnimClock(std::make_unique<cAnimBQStopwatch>())); }
    explicit cAnimClock(std::unique_ptr<cIAnimStopwatch> stopwatch) : mStopwatch(std::move(stopwatch)) {}

    bool QueryInterface(uint32_t iid, void** out) override;

    void Start() override { mStopwatch->Resume(); }
    void Stop() override;
    void Reset(int32_t time) override;
    void SetTimeScale(float scale) override { mTimeScale = scale; }
    int32_t Tick() override;
    void AddListener(cIAnimClockListener* listener) override { mListeners.push_back(listener); }
    void RemoveListener(int32_t index) override;
    void AddCallback(tAnimClockCallback callback) override { mCallbacks.push_back(callback); }
    void RemoveCallback(int32_t index) override;
    bool IsRunning() const override { return mStopwatch->IsRunning(); }
    float GetTimeScale() const override { return mTimeScale; }
    int32_t GetTime() const override { return mTime; }
    uint64_t GetElapsed() const override { return mStopwatch->GetElapsed(); }
    cIAnimClockListener* GetListener(int32_t index) const override;
    int32_t FindListener(const cIAnimClockListener* listener) const override;
    int32_t GetListenerCount() const override { return int32_t(mListeners.size()); }
    tAnimClockCallback GetCallback(int32_t index) const override;
    int32_t FindCallback(tAnimClockCallback callback) const override;
    uint32_t GetCallbackCount() const override { return uint32_t(mCallbacks.size()); }

private:
    // Empties the callbacks, lets every listener leave (removing one that does not remove
    // itself), then stops.
    ~cAnimClock();

    // Re-bases the time to 0 and tells listeners, then callbacks, the offset.
    void Rebase();

    std::unique_ptr<cIAnimStopwatch> mStopwatch;
    float mTimeScale = 1.0f;
    int32_t mTime = 0;
    float mFraction = 0.0f;
    std::vector<cIAnimClockListener*> mListeners;
    int32_t mLastReading = 0;
    std::vector<tAnimClockCallback> mCallbacks;
};
