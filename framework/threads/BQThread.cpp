#include "framework/threads/BQThread.h"

#include "framework/com/KRRefCounted.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Clock.h"
#include "platform/ThreadControl.h"
#include "platform/ThreadTarget.h"

namespace {

constexpr int32_t kNoPendingPriority = 0x12345678;

// Thrown by Exit and caught at the thread's entry, so the stack unwinds cleanly.
struct BQThreadExitSignal {
    uint32_t code;
};

uint32_t RoundUpToMilliseconds(uint32_t micros) { return uint32_t((uint64_t(micros) + 999) / 1000); }

}  // namespace

// Shared between the object and its running thread; freed by whichever lets go last.
struct cBQThread::Record final : cKRRefCountedMT {
    std::mutex lock;
    std::condition_variable changed;

    std::thread thread;         // the system thread, joinable until noticed as ended
    bool hasThread = false;     // a thread was started and its end not yet noticed
    bool ended = false;         // the body has returned (or called Exit)
    bool started = false;       // the new thread has published its id
    uint32_t exitCode = 0;
    uint32_t threadId = 0;      // 0 before start and after the body returns
    int32_t priority = kNoPendingPriority;
    std::string name;

    bool wakePending = false;   // a Wake not yet taken by a sleep
    int32_t suspendCount = 0;
    int32_t resumePermits = 0;  // Resumes that came before their suspension

    ~Record() override {
        if (!thread.joinable()) return;
        // The thread itself may hold the last reference; it cannot wait for itself.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }

    // Parks the calling thread while it is suspended. Called with the lock held.
    void ParkWhileSuspended(std::unique_lock<std::mutex>& held) {
        changed.wait(held, [this] { return suspendCount <= 0; });
    }
};

namespace {

thread_local cBQThread::Record* tCurrentRecord = nullptr;

struct StartBlock {
    cBQThread* object;
    cBQThread::Record* record;
    cIBQRunnable* runnable;
    tBQThreadFunction function;
    void* argument;
};

void PublishStart(cBQThread::Record* record) {
    std::lock_guard guard(record->lock);
    record->threadId = uint32_t(platform::CurrentThreadId());
    if (!record->name.empty()) platform::SetCurrentThreadName(record->name);
    if (record->priority != kNoPendingPriority) platform::ApplyCurrentThreadPriority(record->priority);
    record->started = true;
    record->changed.notify_all();
}

void ThreadEntry(StartBlock block) {
    cBQThread::Record* record = block.record;
    tCurrentRecord = record;
    PublishStart(record);
    uint32_t code;
    try {
        code = block.runnable ? block.runnable->Run(block.object) : block.function(block.argument);
    } catch (const BQThreadExitSignal& exit) {
        code = exit.code;
    }
    {
        std::lock_guard guard(record->lock);
        record->threadId = 0;
        record->exitCode = code;
        record->ended = true;
        record->changed.notify_all();
    }
    tCurrentRecord = nullptr;
    record->Release();
}

// Sleeps on a record's wake latch; a pending suspension parks the thread first.
uint32_t SleepOn(cBQThread::Record* record, uint32_t micros) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(RoundUpToMilliseconds(micros));
    std::unique_lock held(record->lock);
    record->ParkWhileSuspended(held);
    bool woken = record->changed.wait_until(held, until, [record] { return record->wakePending; });
    if (woken) record->wakePending = false;
    return woken ? kBQSleepWoken : kBQSleepElapsed;
}

// Suspends the calling thread on a record; a Resume that came first is taken instead.
void SuspendSelf(cBQThread::Record* record) {
    std::unique_lock held(record->lock);
    if (record->resumePermits > 0) {
        --record->resumePermits;
        return;
    }
    ++record->suspendCount;
    record->ParkWhileSuspended(held);
}

// Creates the thread and waits until it has published its id, so GetThreadId and
// WaitForExit work as soon as Start returns.
bool StartThread(const StartBlock& block) {
    cBQThread::Record* record = block.record;
    std::unique_lock held(record->lock);
    if (record->hasThread) return false;
    record->AddRef();  // the new thread's own reference
    record->ended = false;
    record->started = false;
    record->exitCode = 0;
    record->wakePending = false;
    record->suspendCount = 0;
    record->resumePermits = 0;
    try {
        record->thread = std::thread(ThreadEntry, block);
    } catch (const std::system_error&) {
        record->Release();  // the object still holds its own
        return false;
    }
    record->hasThread = true;
    record->changed.wait(held, [record] { return record->started; });
    return true;
}

}  // namespace

cBQThread::cBQThread() : mRecord(new Record) { mRecord->AddRef(); }

cBQThread::~cBQThread() { mRecord->Release(); }

int32_t cBQThread::Destroy() {
    delete this;
    return 0;
}

bool cBQThread::Start(cIBQRunnable* runnable) {
    if (!runnable) return false;
    if (IsRunning()) return false;
    StartBlock block{this, mRecord, runnable, nullptr, nullptr};
    return StartThread(block);
}

bool cBQThread::Start(tBQThreadFunction function, void* argument) {
    if (!function) return false;
    if (IsRunning()) return false;
    StartBlock block{this, mRecord, nullptr, function, argument};
    return StartThread(block);
}

void cBQThread::Exit(uint32_t code) { throw BQThreadExitSignal{code}; }

void cBQThread::Suspend() {
    if (tCurrentRecord == mRecord) {
        SuspendSelf(mRecord);
        return;
    }
    std::lock_guard guard(mRecord->lock);
    if (mRecord->hasThread && !mRecord->ended) ++mRecord->suspendCount;
}

void cBQThread::Resume() {
    std::lock_guard guard(mRecord->lock);
    if (mRecord->suspendCount > 0) {
        if (--mRecord->suspendCount == 0) mRecord->changed.notify_all();
    } else {
        ++mRecord->resumePermits;
    }
}

uint32_t cBQThread::Sleep(uint32_t micros) { return SleepOn(mRecord, micros); }

void cBQThread::Wake() {
    std::lock_guard guard(mRecord->lock);
    if (!mRecord->hasThread) return;
    mRecord->wakePending = true;
    mRecord->changed.notify_all();
}

int32_t cBQThread::WaitForExit(uint32_t timeoutMicros) {
    std::unique_lock held(mRecord->lock);
    if (mRecord->threadId != 0 && mRecord->threadId == KRGetCurrentThreadId(nullptr)) return kBQWaitFailed;
    auto ended = [this] { return !mRecord->hasThread || mRecord->ended; };
    if (timeoutMicros == kBQWaitForever) {
        mRecord->changed.wait(held, ended);
        return kBQWaitSignaled;
    }
    return mRecord->changed.wait_for(held, std::chrono::microseconds(timeoutMicros), ended) ? kBQWaitSignaled
                                                                                           : kBQWaitTimedOut;
}

int32_t cBQThread::GetPriority() {
    std::lock_guard guard(mRecord->lock);
    return mRecord->priority == kNoPendingPriority ? kBQPriorityNormal : mRecord->priority;
}

bool cBQThread::SetPriority(int32_t index) {
    if (index < kBQPriorityIdle || index > kBQPriorityTimeCritical) return false;
    std::lock_guard guard(mRecord->lock);
    mRecord->priority = index;
    if (!mRecord->hasThread || mRecord->ended) return true;
    return platform::ApplyThreadPriority(mRecord->threadId, index);
}

bool cBQThread::IsRunning() {
    std::thread finished;
    {
        std::lock_guard guard(mRecord->lock);
        if (!mRecord->hasThread) return false;
        if (!mRecord->ended) return true;
        finished = std::move(mRecord->thread);
        mRecord->hasThread = false;
    }
    // The body has returned; the thread only has its reference left to drop.
    if (finished.joinable()) finished.join();
    return false;
}

bool cBQThread::SetName(const char* name) {
    std::lock_guard guard(mRecord->lock);
    mRecord->name = name ? name : "";
    if (mRecord->threadId == 0) return false;
    if (!name) return true;
    if (tCurrentRecord == mRecord)
        platform::SetCurrentThreadName(mRecord->name);
    else
        platform::SetThreadSystemName(mRecord->threadId, mRecord->name);
    return true;
}

bool cBQThread::GetExitCode(uint32_t* code) {
    bool running = IsRunning();
    std::lock_guard guard(mRecord->lock);
    if (code) *code = mRecord->exitCode;
    return !running;
}

bool cBQThread::GetThreadId(uint32_t* id) {
    bool running = IsRunning();
    std::lock_guard guard(mRecord->lock);
    if (id) *id = mRecord->threadId;
    return running;
}

bool cBQThread::GetHandle(uintptr_t* handle) {
    std::lock_guard guard(mRecord->lock);
    if (handle) *handle = mRecord->hasThread ? uintptr_t(mRecord->thread.native_handle()) : 0;
    return true;
}

std::string cBQThread::GetName() const {
    std::lock_guard guard(mRecord->lock);
    return mRecord->name;
}

uint32_t KRSleepMicroseconds(uint32_t micros) {
    if (tCurrentRecord) return SleepOn(tCurrentRecord, micros);
    platform::SleepMicroseconds(uint64_t(RoundUpToMilliseconds(micros)) * 1000);
    return kBQSleepElapsed;
}

bool BQSuspendCurrentThread() {
    if (!tCurrentRecord) return false;
    SuspendSelf(tCurrentRecord);
    return true;
}

uint32_t KRGetCurrentThreadId(uint32_t* id) {
    uint32_t current = uint32_t(platform::CurrentThreadId());
    if (id) *id = current;
    return current;
}

int32_t KRClock() { return int32_t(std::clock()); }
