#include "framework/threads/BQEvent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// The platform event has no pulse (release only the threads waiting now), so the record
// keeps its own state: the latched signal, the number of waiters, and pulse tickets.
struct cBQEvent::Record {
    mutable std::mutex lock;
    std::condition_variable changed;
    bool manual;
    bool set = false;
    int32_t waiters = 0;
    uint64_t pulseGeneration = 0;  // manual-reset pulses release every waiter of a generation
    int32_t pulseTickets = 0;      // auto-reset pulses release one waiter each

    explicit Record(bool manualReset) : manual(manualReset) {}

    // Takes a signal for a waiter that started in generation `since`.
    bool Take(uint64_t since) {
        if (set) {
            if (!manual) set = false;
            return true;
        }
        if (manual) return pulseGeneration != since;
        if (pulseTickets > 0) {
            --pulseTickets;
            return true;
        }
        return false;
    }
};

cBQEvent::cBQEvent(int32_t manualReset) : mRecord(new Record(manualReset != 0)) {}

cBQEvent::~cBQEvent() { delete mRecord; }

int32_t cBQEvent::Destroy() {
    delete this;
    return 0;
}

bool cBQEvent::Set() {
    std::lock_guard guard(mRecord->lock);
    mRecord->set = true;
    if (mRecord->manual)
        mRecord->changed.notify_all();
    else
        mRecord->changed.notify_one();
    return true;
}

bool cBQEvent::Pulse() {
    std::lock_guard guard(mRecord->lock);
    mRecord->set = false;
    if (mRecord->waiters == 0) return true;
    if (mRecord->manual) {
        ++mRecord->pulseGeneration;
    } else if (mRecord->pulseTickets < mRecord->waiters) {
        ++mRecord->pulseTickets;
    }
    mRecord->changed.notify_all();
    return true;
}

bool cBQEvent::Reset() {
    std::lock_guard guard(mRecord->lock);
    mRecord->set = false;
    return true;
}

int32_t cBQEvent::Wait(uint32_t timeoutMicros) {
    Record& r = *mRecord;
    std::unique_lock held(r.lock);
    uint64_t since = r.pulseGeneration;
    if (r.Take(since)) return kBQWaitSignaled;
    if (timeoutMicros != kBQWaitForever && timeoutMicros < 1000) return kBQWaitTimedOut;

    ++r.waiters;
    bool signaled = false;
    auto ready = [&] { return signaled = r.Take(since); };
    if (timeoutMicros == kBQWaitForever)
        r.changed.wait(held, ready);
    else
        r.changed.wait_for(held, std::chrono::milliseconds(timeoutMicros / 1000), ready);
    // Tickets nobody is left to take must not turn into a latched signal.
    if (--r.waiters == 0) r.pulseTickets = 0;
    return signaled ? kBQWaitSignaled : kBQWaitTimedOut;
}

bool cBQEvent::IsValid() const { return mRecord != nullptr; }

bool cBQEvent::GetHandle(uintptr_t* handle) const {
    if (handle) *handle = reinterpret_cast<uintptr_t>(mRecord);
    return true;
}

bool cBQEvent::IsManualReset() const { return mRecord->manual; }

int32_t cBQEvent::GetWaiterCount() const {
    std::lock_guard guard(mRecord->lock);
    return mRecord->waiters;
}
