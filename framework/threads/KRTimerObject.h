#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/threads/BQCallbackThread.h"

#include <cstdint>

// A timer callback: function(argument), on the callback thread.
using tKRTimerFunction = void (*)(uintptr_t argument);

// A periodic or one-shot timer on the timer service's callback thread (or, without that
// service, on the process-wide one). Its function runs on the callback thread: code it
// calls must take its own locks or post a message to reach the main thread. An owner given
// to Start is kept alive while the timer is scheduled and during each call. A timer
// destroyed on another thread is never touched by its callback afterwards.
class cKRTimerObject {
public:
    cKRTimerObject();
    virtual ~cKRTimerObject();
    cKRTimerObject(const cKRTimerObject&) = delete;
    cKRTimerObject& operator=(const cKRTimerObject&) = delete;

    // Kept and reported only; a running timer is restarted.
    virtual void SetFirstInterval(uint32_t value);
    virtual void GetFirstInterval(uint32_t* out);
    // The default interval of Start and StartOnce; a running timer is restarted with it.
    virtual void SetPeriod(uint32_t millis);
    virtual void GetPeriod(uint32_t* out);
    // Fires every period ms (0: the stored period; non-zero replaces it). False while
    // running or without a function.
    virtual bool Start(uint32_t period, cIKRUnknown* owner);
    // Fires once after delay ms (0: the stored period, which stays unchanged).
    virtual bool StartOnce(uint32_t delay, cIKRUnknown* owner);
    virtual bool Stop();
    virtual bool IsRunning();
    virtual void SetCallback(tKRTimerFunction function, uintptr_t argument);
    // True: schedule on the timer service's thread; false, or no such service: on the
    // process-wide thread (then answers false for a request of true). Applies to the next
    // Start; a scheduled entry stays where it was added.
    virtual bool SetUseService(bool useService);
    virtual cIBQCallbackThread* GetCallbackThread();

private:
    // The callback thread's argument is the start's ticket, not the timer's address.
    static void OnCallback(uintptr_t ticket);
    bool StartMode(uint32_t interval, bool oneShot, cIKRUnknown* owner);
    // Restarts a running timer in its mode with the stored period.
    void Restart();

    bool mUseService = false;  // becomes true through the constructor's SetUseService(true)
    tKRTimerFunction mFunction = nullptr;
    uintptr_t mArgument = 0;
    uint32_t mFirstInterval = 100;
    uint32_t mPeriod = 1000;
    bool mRunning = false;
    bool mOneShot = false;
    // The running start: its ticket (never reused; 0 when stopped), and its entry and the
    // thread that holds it (referenced until the entry is taken off or has fired).
    uintptr_t mTicket = 0;
    uint32_t mCallbackId = 0;
    cIBQCallbackThread* mEntryThread = nullptr;
    cIBQCallbackThread* mThread;
    cIKRUnknown* mOwner = nullptr;
};
