/*
 * Builds the event from a flag, a mutex and a condition variable: Set raises the flag and wakes
 * waiters, and Wait sleeps until it is up.
 */
#include "platform/Event.h"

#include <chrono>

namespace platform {

void Event::Set() {
    {
        std::lock_guard guard(lock_);
        set_ = true;
    }
    if (manual_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void Event::Reset() {
    std::lock_guard guard(lock_);
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard guard(lock_);
    return set_;
}

WaitResult Event::Wait(uint64_t timeoutMicros) {
    std::unique_lock guard(lock_);
    auto isSet = [this] { return set_; };
    if (timeoutMicros == kWaitForever) {
        changed_.wait(guard, isSet);
    } else if (!changed_.wait_for(guard, std::chrono::microseconds(timeoutMicros), isSet)) {
        return WaitResult::TimedOut;
    }
    // The lock is still held here, so one auto-reset signal releases only one waiter.
    if (!manual_) set_ = false;
    return WaitResult::Signaled;
}

}  // namespace platform
