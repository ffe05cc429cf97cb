#pragma once
#include <cstdint>
#include <string>

#include "framework/threads/BQEvent.h"  // wait results and kBQWaitForever

class cBQThread;

// Anything a cBQThread can run: Run's result becomes the thread's exit code.
class cIBQRunnable {
public:
    virtual uint32_t Run(cBQThread* thread) = 0;

protected:
    virtual ~cIBQRunnable() = default;
};

// A thread body started with an argument; its result becomes the thread's exit code.
using tBQThreadFunction = uint32_t (*)(void* argument);

// Thread priority indices (idle .. time critical).
inline constexpr int32_t kBQPriorityIdle = 0;
inline constexpr int32_t kBQPriorityLowest = 1;
inline constexpr int32_t kBQPriorityBelowNormal = 2;
inline constexpr int32_t kBQPriorityNormal = 3;
inline constexpr int32_t kBQPriorityAboveNormal = 4;
inline constexpr int32_t kBQPriorityHighest = 5;
inline constexpr int32_t kBQPriorityTimeCritical = 6;

// Sleep results: the time ran out, or Wake ended the sleep early.
inline constexpr uint32_t kBQSleepElapsed = 0;
inline constexpr uint32_t kBQSleepWoken = 0xC0;

// A joinable worker thread with priority, name, suspend, resume and wake-up. The object
// shares a reference-counted record with its running thread, so destroying the object
// leaves the thread running; the record goes when both are done. After the thread has
// ended the object can be started again.
//
// Suspension is cooperative: a thread suspends itself at once (Suspend from its own body or
// BQSuspendCurrentThread); Suspend from another thread takes effect at the thread's next
// Sleep. Resume releases it; Resumes that come first are counted and each lets one later
// self-suspension return at once.
class cBQThread {
public:
    cBQThread();
    cBQThread(const cBQThread&) = delete;
    cBQThread& operator=(const cBQThread&) = delete;

    // Deletes a heap-made thread object; returns 0.
    virtual int32_t Destroy();
    // Start fails (false) while a thread of this object still runs.
    virtual bool Start(cIBQRunnable* runnable);
    virtual bool Start(tBQThreadFunction function, void* argument);
    // Ends the calling thread, which must be this object's thread, with the given code.
    // The stack unwinds (destructors run); do not swallow it with catch (...).
    [[noreturn]] virtual void Exit(uint32_t code);
    virtual void Suspend();
    virtual void Resume();
    // Sleeps the calling thread (microseconds rounded up to whole milliseconds); Wake on
    // this object ends the sleep early (kBQSleepWoken). A Wake that comes while the thread
    // does not sleep ends its next sleep at once.
    virtual uint32_t Sleep(uint32_t micros);
    virtual void Wake();
    // Waits up to timeoutMicros (kBQWaitForever: without limit) for the thread to end:
    // kBQWaitSignaled when ended (or never started), kBQWaitTimedOut, or kBQWaitFailed
    // when called by the thread itself.
    virtual int32_t WaitForExit(uint32_t timeoutMicros);
    // Index 0..6; kBQPriorityNormal when none was set.
    virtual int32_t GetPriority();
    // Before start the index is kept and applied when the thread starts (true). While
    // running: whether the system applied it (the index is kept either way).
    virtual bool SetPriority(int32_t index);
    // True while the thread has not ended; notices an ended thread and forgets it.
    virtual bool IsRunning();
    // Keeps the name whole for the program and gives the system its first 15 bytes. A
    // name set before start is applied when the thread starts; returns whether a thread
    // was running to take it. A null name clears it.
    virtual bool SetName(const char* name);
    virtual ~cBQThread();
    // Writes the exit code; true when the thread is not running.
    virtual bool GetExitCode(uint32_t* code);
    // Writes the thread id (0 when none runs); returns IsRunning.
    virtual bool GetThreadId(uint32_t* id);
    // Writes an opaque handle of the current thread (0 when none); returns true.
    virtual bool GetHandle(uintptr_t* handle);

    // The whole name given to SetName.
    std::string GetName() const;

    struct Record;

private:
    Record* mRecord;
};

// The same sleep as cBQThread::Sleep, without an object; a Wake on the calling thread's own
// cBQThread ends it early.
uint32_t KRSleepMicroseconds(uint32_t micros);
// Suspends the calling thread until its cBQThread is resumed; false (at once) when the
// calling thread was not started by a cBQThread.
bool BQSuspendCurrentThread();
// Writes the calling thread's id to *id (when given) and returns it.
uint32_t KRGetCurrentThreadId(uint32_t* id);
// The runtime library's processor clock.
int32_t KRClock();
