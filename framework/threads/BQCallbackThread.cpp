#include "framework/threads/BQCallbackThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

namespace {

constexpr uint64_t kNever = ~uint64_t(0);
// The pause after a pass that ran past the next due time.
constexpr uint64_t kLatePassPauseMillis = 10;

}  // namespace

struct cBQCallbackThread::Queue {
    struct Entry {
        uint32_t id;
        tBQCallbackFunction function;
        uintptr_t argument;
        bool oneShot;
        uint32_t interval;  // milliseconds
        uint64_t due;       // milliseconds on the monotonic clock
        bool fixedRate;
    };

    std::mutex lock;
    std::condition_variable changed;
    // Written under the lock (so a waiting worker sees it); read between callbacks
    // without it, so a destroyed object's remaining pass is skipped.
    std::atomic<bool> running{true};
    std::vector<Entry> entries;  // insertion order
    uint32_t nextId = 1;
    uint64_t changes = 0;  // raised by every add, so a planned wait re-plans
    bool parked = false;   // the worker waits for an entry, none being queued

    // Takes the due entries out (copies), reschedules the rest; answers the milliseconds
    // until the next entry is due. Called with the lock held.
    uint64_t CollectDue(uint64_t now, std::vector<Entry>& due);
    // The worker's loop. It touches only this block, never the object, which a callback
    // may destroy.
    void Run();
    // The worker's entry; takes over the heap-held share of the block it is given.
    static uint32_t ThreadMain(void* share);
};

uint64_t cBQCallbackThread::Queue::CollectDue(uint64_t now, std::vector<Entry>& due) {
    uint64_t shortest = kNever;
    for (size_t i = 0; i < entries.size();) {
        Entry& entry = entries[i];
        if (entry.due <= now) {
            due.push_back(entry);
            if (entry.oneShot) {
                entries.erase(entries.begin() + ptrdiff_t(i));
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

void cBQCallbackThread::Queue::Run() {
    std::vector<Entry> due;
    std::unique_lock held(lock);
    while (running) {
        if (entries.empty()) {
            parked = true;
            changed.wait(held, [this] { return !running || !entries.empty(); });
            parked = false;
            continue;
        }
        uint64_t seenChanges = changes;
        uint64_t now = platform::MonotonicMilliseconds();
        due.clear();
        uint64_t shortest = CollectDue(now, due);

        held.unlock();
        for (const Entry& entry : due) {
            if (!running) break;
            entry.function(entry.argument);
        }
        held.lock();

        if (!running) break;
        if (entries.empty()) continue;
        uint64_t elapsed = platform::MonotonicMilliseconds() - now;
        uint64_t pause = elapsed < shortest ? shortest - elapsed : kLatePassPauseMillis;
        changed.wait_for(held, std::chrono::milliseconds(pause),
                         [&] { return !running || changes != seenChanges; });
    }
}

uint32_t cBQCallbackThread::Queue::ThreadMain(void* share) {
    std::unique_ptr<std::shared_ptr<Queue>> owned(static_cast<std::shared_ptr<Queue>*>(share));
    std::shared_ptr<Queue> queue = std::move(*owned);
    owned.reset();
    queue->Run();
    return 0;
}

cBQCallbackThread::cBQCallbackThread(bool referenceCounted)
    : mQueue(std::make_shared<Queue>()), mReferenceCounted(referenceCounted) {
    mThread.SetName("cBQCallbackThread");
}

cBQCallbackThread::~cBQCallbackThread() {
    {
        std::lock_guard guard(mQueue->lock);
        mQueue->running = false;
        mQueue->entries.clear();
    }
    mQueue->changed.notify_all();
    // Destroyed by one of its own callbacks, the worker cannot be waited for (the wait
    // fails at once); it leaves the loop when that callback returns and lets go of the
    // queue itself.
    if (mThread.IsRunning()) mThread.WaitForExit(kBQWaitForever);
}

bool cBQCallbackThread::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIBQCallbackThread::kIID)
        return KRAnswerInterface<cIBQCallbackThread>(this, out);
    return false;
}

uint32_t cBQCallbackThread::AddRef() { return mReferenceCounted ? Counted::AddRef() : 1; }

uint32_t cBQCallbackThread::Release() { return mReferenceCounted ? Counted::Release() : 1; }

uint32_t cBQCallbackThread::AddCallback(tBQCallbackFunction function, uintptr_t argument, uint32_t interval,
                                        bool oneShot, bool fixedRate) {
    Queue& queue = *mQueue;
    uint32_t id;
    {
        std::lock_guard guard(queue.lock);
        if (!queue.running) return 0;
        if (!mThread.IsRunning()) {
            // Started here with the lock held: the new worker blocks on the lock until we
            // leave. It holds its own share of the queue from the start.
            auto* share = new std::shared_ptr<Queue>(mQueue);
            if (!mThread.Start(Queue::ThreadMain, share)) {
                delete share;
                return 0;
            }
        }
        id = queue.nextId++;
        if (queue.nextId == 0) queue.nextId = 1;
        uint64_t due = platform::MonotonicMilliseconds() + interval;
        queue.entries.push_back(Queue::Entry{id, function, argument, oneShot, interval, due, fixedRate});
        ++queue.changes;
    }
    // After leaving the lock, so the worker does not wake only to wait for it. The worker
    // is the only thread that waits here.
    queue.changed.notify_one();
    return id;
}

bool cBQCallbackThread::RemoveCallback(uint32_t id) {
    std::lock_guard guard(mQueue->lock);
    if (!mQueue->running) return false;
    auto& entries = mQueue->entries;
    auto found = std::find_if(entries.begin(), entries.end(), [id](const Queue::Entry& e) { return e.id == id; });
    if (found == entries.end()) return false;
    entries.erase(found);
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
    std::lock_guard guard(mQueue->lock);
    return mQueue->entries.size();
}

bool cBQCallbackThread::IsWorkerParked() {
    std::lock_guard guard(mQueue->lock);
    return mQueue->parked;
}

cBQCallbackThread* BQGetStaticCallbackThread() {
    // Never destroyed: timers may still be torn down by other static destructors.
    static cBQCallbackThread* const sThread = new cBQCallbackThread(false);
    return sThread;
}
