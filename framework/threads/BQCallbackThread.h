#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/BQThread.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A timed callback; the argument is what AddCallback was given.
using tBQCallbackFunction = void (*)(uintptr_t argument);

// Timed callbacks on one background worker.
class cIBQCallbackThread : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x276c77c8;

    // Calls function(argument) interval milliseconds from now, then (unless oneShot) every
    // interval: from the previous due time (fixedRate) or from the pass that fired it.
    // Returns the entry's id (never 0), or 0 once the thread is shutting down.
    virtual uint32_t AddCallback(tBQCallbackFunction function, uintptr_t argument, uint32_t interval, bool oneShot,
                                 bool fixedRate) = 0;
    // True when an entry with that id was removed. An entry already taken for the running
    // pass still fires once.
    virtual bool RemoveCallback(uint32_t id) = 0;
    virtual bool SetPriority(int32_t index) = 0;
    virtual int32_t GetPriority() = 0;
    virtual uint32_t GetThreadId() = 0;
};

// The worker starts with the first entry and waits on a condition (checked under the queue
// lock, so no wake-up is lost) whenever the queue is empty or nothing is due yet. Callbacks
// run on the worker outside the lock, so they may add and remove entries themselves, and
// even destroy the object (its last Release, or delete): the queue lives in a block the
// worker shares, so the worker then leaves its loop on its own and the object does not
// wait for itself. Once the object is being destroyed, no further callback starts.
class cBQCallbackThread final : public cKRUnknownOfMT<cIBQCallbackThread> {
public:
    // Without reference counting AddRef and Release do nothing and answer 1; the owner
    // deletes the object.
    explicit cBQCallbackThread(bool referenceCounted);
    ~cBQCallbackThread() override;
    cBQCallbackThread(const cBQCallbackThread&) = delete;
    cBQCallbackThread& operator=(const cBQCallbackThread&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    uint32_t AddCallback(tBQCallbackFunction function, uintptr_t argument, uint32_t interval, bool oneShot,
                         bool fixedRate) override;
    bool RemoveCallback(uint32_t id) override;
    bool SetPriority(int32_t index) override;
    int32_t GetPriority() override;
    uint32_t GetThreadId() override;

    // Entries waiting (for tests and diagnostics).
    size_t GetCallbackCount();
    // Whether the worker waits with nothing queued (for tests and diagnostics).
    bool IsWorkerParked();

private:
    using Counted = cKRUnknownOfMT<cIBQCallbackThread>;
    // The queue, its lock and its run state; owned jointly by the object and its worker.
    struct Queue;

    const std::shared_ptr<Queue> mQueue;
    const bool mReferenceCounted;
    cBQThread mThread;
};

// The process-wide callback thread (not reference counted) that timers fall back on. It
// lives until the process ends.
cBQCallbackThread* BQGetStaticCallbackThread();
