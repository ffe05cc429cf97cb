#include "framework/threads/BQCallbackThread.h"

#include <algorithm>
#include <chrono>

#include "platform/Clock.h"

namespace {

constexpr uint64_t kNever = ~uint64_t(0);
// The pause after a pass that ran past the next due time.
constexpr uint64_t kLatePassPauseMillis = 10;

}  // namespace

cBQCallbackThread::cBQCallbackThread(bool referenceCounted) : mReferenceCounted(referenceCounted) {
    mThread.SetName("cBQCallbackThread");
}

cBQCallbackThread::~cBQCallbackThread() {
    {
        std::lock_guard guard(mLock);
        mRunning = false;
        mEntries.clear();
    }
    mChanged.notify_all();
    if (mThread.IsRunning()) mThread.WaitForExit(kBQWaitForever);
}

bool cBQCallbackThread::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIBQCallbackThread::kIID)
        return KRAnswerInterface<cIBQCallbackThread>(this, out);
    return false;
}

uint32_t cBQCallbackThread::AddRef() {
    if (!mReferenceCounted) return 1;
    return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t cBQCallbackThread::Release() {
    if (!mReferenceCounted) return 1;
    uint32_t before = mRefCount.load(std::memory_order_acquire);
    // A count never raised counts as 1, as for every component object.
    if (before == 0 || mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
        return 0;
    }
    return before - 1;
}

uint32_t cBQCallbackThread::AddCallback(tBQCallbackFunction function, uintptr_t argument, uint32_t interval,
                                        bool oneShot, bool fixedRate) {
    uint32_t id;
    {
        std::lock_guard guard(mLock);
        if (!mRunning) return 0;
        id = mNextId++;
        if (mNextId == 0) mNextId = 1;
        uint64_t due = platform::MonotonicMilliseconds() + interval;
        mEntries.push_back(Entry{id, function, argument, oneShot, interval, due, fixedRate});
        // Started here with the lock held: the new worker blocks on the lock until we leave.
        if (!mThread.IsRunning()) mThread.Start(static_cast<cIBQRunnable*>(this));
        ++mChanges;
    }
    // After leaving the lock, so the worker does not wake only to wait for it. The worker
    // is the only thread that waits here.
    mChanged.notify_one();
    return id;
}

bool cBQCallbackThread::RemoveCallback(uint32_t id) {
    std::lock_guard guard(mLock);
    if (!mRunning) return false;
    auto found = std::find_if(mEntries.begin(), mEntries.end(), [id](const Entry& e) { return e.id == id; });
    if (found == mEntries.end()) return false;
    mEntries.erase(found);
    return true;
}

bool cBQCallbackThread::SetPriority(int32_t index) { return mThread.SetPriority(index); }

int32_t cBQCallbackThread::GetPriority() { return mThread.GetPriority(); }

uint32_t cBQCallbackThread::GetThreadId() {
    uint32_t id = 0;
    mThread.GetThreadId(&id);
    return id;
}

size_t cBQCallbackThread::GetCallbackCount() {
    std::lock_guard guard(mLock);
    return mEntries.size();
}

uint64_t cBQCallbackThread::CollectDue(uint64_t now, std::vector<Entry>& due) {
    uint64_t shortest = kNever;
    for (size_t i = 0; i < mEntries.size();) {
        Entry& entry = mEntries[i];
        if (entry.due <= now) {
            due.push_back(entry);
            if (entry.oneShot) {
                mEntries.erase(mEntries.begin() + ptrdiff_t(i));
                continue;
            }
            if (!entry.fixedRate) {
                entry.due = now + entry.interval;
            } else if (entry.interval == 0) {
                entry.due = now;
            } else {
                // A late fixed-rate entry skips the periods it missed instead of firing
                // for each of them.
                uint64_t missed = (now - entry.due) / entry.interval + 1;
                entry.due += missed * entry.interval;
            }
        }
        shortest = std::min(shortest, entry.due - std::min(entry.due, now));
        ++i;
    }
    return shortest;
}

uint32_t cBQCallbackThread::Run(cBQThread*) {
    std::vector<Entry> due;
    std::unique_lock held(mLock);
    while (mRunning) {
        if (mEntries.empty()) {
            mChanged.wait(held, [this] { return !mRunning || !mEntries.empty(); });
            continue;
        }
        uint64_t seenChanges = mChanges;
        uint64_t now = platform::MonotonicMilliseconds();
        due.clear();
        uint64_t shortest = CollectDue(now, due);

        held.unlock();
        for (const Entry& entry : due) entry.function(entry.argument);
        held.lock();

        if (!mRunning) break;
        if (mEntries.empty()) continue;
        uint64_t elapsed = platform::MonotonicMilliseconds() - now;
        uint64_t pause = elapsed < shortest ? shortest - elapsed : kLatePassPauseMillis;
        mChanged.wait_for(held, std::chrono::milliseconds(pause),
                          [&] { return !mRunning || mChanges != seenChanges; });
    }
    return 0;
}

cBQCallbackThread* BQGetStaticCallbackThread() {
    // Never destroyed: timers may still be torn down by other static destructors.
    static cBQCallbackThread* const sThread = new cBQCallbackThread(false);
    return sThread;
}
