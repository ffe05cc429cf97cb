#pragma once
#include <cstdint>

// Results of the framework's timed waits (events, thread exit).
inline constexpr int32_t kBQWaitFailed = 0;
inline constexpr int32_t kBQWaitSignaled = 1;
inline constexpr int32_t kBQWaitTimedOut = 2;

// A time-out in microseconds that never runs out.
inline constexpr uint32_t kBQWaitForever = 0xFFFFFFFFu;

// A Windows-style event: auto-reset (one waiter takes each signal) or manual-reset (stays
// signalled until Reset). Both message servers signal their queues with it.
class cBQEvent {
public:
    // Unnamed and initially not signalled; manual-reset when manualReset is non-zero.
    explicit cBQEvent(int32_t manualReset = 0);
    cBQEvent(const cBQEvent&) = delete;
    cBQEvent& operator=(const cBQEvent&) = delete;

    // Deletes a heap-made event; returns 0.
    virtual int32_t Destroy();
    // Auto-reset: releases one waiter, or stays signalled until one comes (a signal set
    // with nobody waiting is kept, never lost). Manual-reset: signalled until Reset.
    virtual bool Set();
    // Releases the threads waiting right now (one for auto-reset, all for manual-reset)
    // and leaves the event not signalled; with nobody waiting it does nothing.
    virtual bool Pulse();
    // Waits up to timeoutMicros (kBQWaitForever: without limit). The time-out counts in
    // whole milliseconds, truncated: below 1000 it only tests the event.
    // Returns kBQWaitSignaled, kBQWaitTimedOut or kBQWaitFailed.
    virtual int32_t Wait(uint32_t timeoutMicros);
    virtual bool IsValid() const;
    virtual ~cBQEvent();
    virtual bool Reset();
    // An opaque value that identifies the event for the life of the object.
    virtual bool GetHandle(uintptr_t* handle) const;

    bool IsManualReset() const;
    // Threads blocked in Wait right now (diagnostics and tests).
    int32_t GetWaiterCount() const;

private:
    struct Record;
    Record* mRecord;
};
