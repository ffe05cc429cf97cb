#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

enum class WaitResult { Failed = 0, Signaled = 1, TimedOut = 2 };

inline constexpr uint64_t kWaitForever = ~uint64_t(0);

// A Windows-style event. An auto-reset event that is set with no waiter stays set until
// one waiter takes it, so a signal is never lost; a manual-reset event stays set until Reset.
class Event {
public:
    Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}

    void Set();
    void Reset();
    // Waits up to timeoutMicros (kWaitForever: without limit).
    WaitResult Wait(uint64_t timeoutMicros);
    bool IsSet() const;

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    const bool manual_;
    bool set_;
};

}  // namespace platform
