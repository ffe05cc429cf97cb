/*
 * Loads records ahead of need on a worker thread and turns them into resources on the main thread.
 * A request goes into a pending list, is read by the worker, and lands in the done list, possibly
 * after a stay in the waiting list while records it depends on are fetched. Each tick takes
 * finished records from there within a time budget, builds resources, and gives them to the
 * resource manager, to a held list for Get, or to both. The queue's lists and its current request
 * are guarded by its lock; the held list has no lock and belongs to the main thread.
 */
#include "resdb/packagesets/NQPersistSpecLoaderThread.h"

#include "resdb/packagesets/INQGameSetupService.h"
#include "framework/com/KRServiceRef.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/files/KRLZ.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/BQEvent.h"
#include "framework/threads/KRAutoLock.h"
#include "platform/Clock.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRDBSegmentPackedFileInterface.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistResourceFactory.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/packagesets/NQPrefetchedRecord.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Types whose records are read raw even when their dependencies are followed: their
// dependencies are found from the resource once it is built.
constexpr uint32_t kRawTypes[] = {0x1c4a276c, 0xac4f8687, 0xed534136};
// A dependency list starts either with a plain count or with a word whose upper 16 bits are all
// set and whose lower 16 bits are a version. 0x00000003 means three entries of version 0;
// 0xffff0001 means version 1, with the count in the next word.
constexpr uint32_t kDependencyMarkerMask = 0xffff0000;
constexpr uint32_t kDependencyVersionMask = 0x0000ffff;
constexpr uint32_t kDefaultBudgetMs = 10;
constexpr uint32_t kMinBudgetMs = 5;
constexpr uint32_t kMaxBudgetMs = 100;
// The weight of one tick in the running average: a single tick 1000 ms above the average raises it
// by just 1 ms, so one long stall hardly changes the budget.
constexpr float kSmoothing = 0.001f;
constexpr float kBudgetShare = 0.2f;
constexpr uint32_t kItemLimit = 5000;

// Counts from the first call, which returns 0. The 32-bit result wraps after about 49.7 days, so
// times must be compared by difference and not by size.
uint32_t ProcessMilliseconds() {
    static const uint64_t start = platform::MonotonicMilliseconds();
    return static_cast<uint32_t>(platform::MonotonicMilliseconds() - start);
}

// A lifetime that has run out; 0 never runs out. Unsigned differences survive the
// clock's wrap.
bool Expired(const cNQSpecRequest& request, uint32_t now) {
    // With time 0xfffffff0 and now 0x10 the difference is 32, so a lifetime of 32 has just run out
    // and one of 33 has not.
    return request.lifetime != 0 && now - request.time >= request.lifetime;
}

// lifetime and hold in the queue: 0 (unlimited, or not held) wins either way.
uint32_t MergeQueued(uint32_t existing, uint32_t incoming) {
    // 300 and 500 give 500; 0 and 500 give 0.
    return (incoming == 0 || existing == 0) ? 0 : std::max(existing, incoming);
}

// Merging into a finished request: a new limit replaces an existing 0.
uint32_t MergeFinished(uint32_t existing, uint32_t incoming) {
    // 0 and 500 give 500 here, where MergeQueued would give 0; 300 and 0 still give 0.
    return incoming == 0 ? 0 : std::max(existing, incoming);
}

// The existing entry keeps its serial, which Step compares to tell whether its request is still
// wanted, and its priority, which fits its place in the list. Bypass survives only when both
// requests ask for it, so one ordinary request is enough to bring the resource into the manager.
void MergeIntoQueued(cNQSpecRequest& existing, const cNQSpecRequest& incoming) {
    existing.time = incoming.time;
    existing.lifetime = MergeQueued(existing.lifetime, incoming.lifetime);
    existing.hold = MergeQueued(existing.hold, incoming.hold);
    existing.bypass = existing.bypass && incoming.bypass;
    existing.withDependencies = existing.withDependencies || incoming.withDependencies;
    if (existing.withDependencies && incoming.parent.mGroup != 0) existing.parent = incoming.parent;
}

// The record has already been read, so a wish for dependencies that arrives now is not taken over.
// The entry also stays where it is in its list, even when its priority number drops.
void MergeIntoFinished(cNQSpecRequest& existing, const cNQSpecRequest& incoming) {
    existing.time = incoming.time;
    existing.lifetime = MergeFinished(existing.lifetime, incoming.lifetime);
    existing.hold = MergeFinished(existing.hold, incoming.hold);
    existing.priority = std::min(existing.priority, incoming.priority);
    existing.bypass = existing.bypass && incoming.bypass;
}

// Hands an opened record back to its segment and drops whatever the request produced.
void CloseResult(cNQSpecRequest& request) {
    // The result may be null, an open record or, in the held list, a built resource. A resource
    // that does not answer as a record is merely released.
    cKRAutoRef<cIKRDBRecord> record;
    if (request.result && request.result->QueryInterface(cIKRDBRecord::kIID, record.ReceiveVoid())) record->Close();
    request.result.Reset();
}


}  // namespace

// The request lists shared by the main thread and the worker.
class cNQPersistSpecLoaderThread::cQueue {
public:
    tNQClock clock = ProcessMilliseconds;
    // Stays set while requests are pending: Request sets it, and Step resets it only once the
    // pending list is empty.
    cBQEvent work{1};
    cBQCriticalSection lock;
    bool stop = false;
    // Pending requests have not been read, waiting ones have been read but have dependencies
    // queued, and done ones are ready for the main thread.
    cNQSpecRequestList pending;
    cNQSpecRequestList waiting;
    cNQSpecRequestList done;
    // A copy of the request the worker is loading without the lock. Request may merge into it, and
    // Cancel or Clear may empty it, which tells the worker to drop its result.
    std::optional<cNQSpecRequest> current;
    uint64_t nextSerial = 1;

    // Runs when the last owner lets go, which can be the loader or a worker that outlived it, so
    // records still open are closed in either case.
    ~cQueue() {
        for (cNQSpecRequestList* list : {&pending, &waiting, &done})
            for (cNQSpecRequest& request : *list) CloseResult(request);
    }

    // In ascending priority, a newer request before older ones of the same priority; an
    // entry for the key before that place absorbs the request instead, and one after it
    // gives way to it.
    void Insert(cNQSpecRequestList& list, cNQSpecRequest request) {
        // With A at priority 1 and B at 3 in the list, a new A at 5 meets the old A first and
        // merges into it. A new B at 2 is placed before the old B, which the loop below then
        // removes.
        const bool listed = list.Contains(request.key);
        auto it = list.begin();
        for (; it != list.end() && it->priority < request.priority; ++it) {
            if (!listed || it->key != request.key) continue;
            MergeIntoQueued(*it, request);
            return;
        }
        // The key is needed after the request has been moved into the list.
        const cKRResKey key = request.key;
        it = list.Insert(it, std::move(request));
        for (auto later = std::next(it); list.Count(key) > 1 && later != list.end();) {
            if (later->key != key) {
                ++later;
                continue;
            }
            CloseResult(*later);
            later = list.Erase(later);
        }
    }

    // Moves the waiting parents of a finished request to the done list, up the chain.
    void ReleaseParents(cKRResKey parent) {
        // A group of 0 means no parent. If A waits for B and B waits for C, finishing C moves B to
        // the done list and then A. The walk ends at the first parent that is not waiting. The
        // caller must hold the lock.
        while (parent.mGroup != 0) {
            auto it = waiting.Find(parent);
            if (it == waiting.end()) return;
            cNQSpecRequest request = std::move(*it);
            waiting.Erase(it);
            parent = request.parent;
            Insert(done, std::move(request));
        }
    }

    bool Remove(cNQSpecRequestList& list, const cKRResKey& key) {
        auto it = list.Find(key);
        if (it == list.end()) return false;
        CloseResult(*it);
        list.Erase(it);
        return true;
    }

    // One request loaded; false once stopped.
    bool Step(uint32_t now);

private:
    bool Load(cNQSpecRequest& request, cIKRPersistResourceManager* manager);
    // Queues the dependencies listed at the record's position; the count queued.
    uint32_t QueueDependencies(cNQSpecRequest& parent, cIKRDBRecord* record);
};

// Runs on the worker without the queue's lock, so it may touch only the request it was given,
// which is the worker's own copy. False means nothing usable was read.
bool cNQPersistSpecLoaderThread::cQueue::Load(cNQSpecRequest& request, cIKRPersistResourceManager* manager) {
    if (!manager) return false;
    cKRAutoRef<cIKRDBSegment> segment;
    if (!manager->FindSegmentForKey(request.key, segment.Receive())) {
        // The fallback changes the key in the request itself; Step copies it into the finished
        // entry so that the key matches the record that was found.
        request.key.mGroup = kKRDefaultResourceGroup;
        if (!manager->FindSegmentForKey(request.key, segment.Receive())) return false;
    }
    // A raw read takes the stored bytes and leaves decompression to the main thread. When
    // dependencies are to be read from the record here, it has to be opened normally instead,
    // unless its type is listed as raw.
    const bool raw = !request.withDependencies || std::find(std::begin(kRawTypes), std::end(kRawTypes),
                                                            request.key.mType) != std::end(kRawTypes);
    cKRAutoRef<cIKRDBSegmentPackedFile> packed;
    if (raw && segment->QueryInterface(cIKRDBSegmentPackedFile::kIID, packed.ReceiveVoid())) {
        const int32_t stored = packed->GetStoredSize(request.key);
        const int32_t size = segment->GetRecordSize(request.key);
        // Sizes come from the file: refuse what no record of a package can be.
        if (stored < 0 || size < 0 || uint32_t(stored) > kMaxRecordSize || uint32_t(size) > kMaxRecordSize) {
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log("KRPersist", 2, "prefetch of %08x-%08x-%08x: record size %d (stored %d) outside 0..%u\n",
                     request.key.mType, request.key.mGroup, request.key.mInstance, size, stored, kMaxRecordSize);
            return false;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(stored));
        uint32_t read = static_cast<uint32_t>(stored);
        // The size goes in as the buffer's length and comes back as the bytes read; a short read
        // counts as a failure, since part of a compressed record cannot be unpacked.
        if (packed->ReadStoredRecord(request.key, bytes.data(), read) < 0 || read != uint32_t(stored)) return false;
        const bool compressed = packed->IsCompressed(request.key);
        request.result.Adopt(static_cast<cIKRDBRecord*>(
            new cNQPrefetchedRecord(request.key, std::move(bytes), uint32_t(size), compressed)));
        request.result->AddRef();
        return true;
    }
    cKRAutoRef<cIKRDBRecord> record;
    // The record stays open inside the request until ServeOne or CloseResult closes it.
    if (!segment->OpenRecord(request.key, record.Receive(), kKRDBAccessRead)) return false;
    request.result = record.Get();
    return true;
}

// Reads the list at the stream's current position and queues one request per usable entry. A
// return of 0, also for a record without a stream, tells Step that the parent need not wait. The
// caller must hold the lock, since this changes the pending list and the serial counter.
uint32_t cNQPersistSpecLoaderThread::cQueue::QueueDependencies(cNQSpecRequest& parent, cIKRDBRecord* record) {
    cKRAutoRef<cIKRDBRecordStream> stream;
    if (!record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid())) return 0;
    const uint32_t start = stream->GetPosition();
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t version = 0;
    bool ok = stream->ReadUint32(first);
    count = first;
    if (ok && (first & kDependencyMarkerMask) == kDependencyMarkerMask) {
        version = first & kDependencyVersionMask;
        ok = stream->ReadUint32(count);
    }
    // Version 1 adds a fourth 32-bit word to an entry, the high part of the instance.
    const uint32_t entryBytes = version >= 1 ? 16 : 12;
    const uint32_t size = stream->GetSize();
    // The product is formed in 64 bits: a count of 0x10000000 with 16-byte entries would wrap to 0
    // in 32 bits and pass the check. With 40 bytes left and 16-byte entries, a larger count is cut
    // to 2.
    const uint64_t left = size > stream->GetPosition() ? size - stream->GetPosition() : 0;
    // A count the record cannot hold is damaged data; the entries that are there are read.
    if (ok && uint64_t(count) * entryBytes > left) count = static_cast<uint32_t>(left / entryBytes);
    std::vector<cNQSpecRequest> dependencies;
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint32_t group = 0, instance = 0, high = 0, type = 0;
        ok = stream->ReadUint32(group) && stream->ReadUint32(instance) && (version < 1 || stream->ReadUint32(high)) &&
             stream->ReadUint32(type);
        if (!ok) break;
        // The group read from the entry only moves the stream forward; the dependency is looked up
        // in its parent's group.
        const cKRResKey key{type, parent.key.mGroup, instance, high};
        // A record that lists itself or a record waiting above it would be loaded again
        // and again: records that refer to each other are loaded once.
        if (key == parent.key || waiting.Contains(key)) continue;
        cNQSpecRequest dependency;
        dependency.key = key;
        dependency.time = parent.time;
        dependency.priority = parent.priority;
        dependency.lifetime = parent.lifetime;
        dependency.hold = parent.hold;
        dependency.withDependencies = true;
        dependency.serial = nextSerial++;
        dependencies.push_back(std::move(dependency));
    }
    // The factory later builds from this same record, so the stream goes back to where it stood
    // before the list was read.
    stream->SeekAbsolute(start);
    // The last dependency queued releases the parent when it is done.
    if (!dependencies.empty()) dependencies.back().parent = parent.key;
    for (cNQSpecRequest& dependency : dependencies) Insert(pending, std::move(dependency));
    parent.withDependencies = !dependencies.empty();
    return static_cast<uint32_t>(dependencies.size());
}

// Takes requests from the front until one has been loaded and filed, or none is left; failed,
// expired and cancelled ones do not end the loop. The lock is released only around Load, so the
// main thread can queue and cancel during slow file reads.
bool cNQPersistSpecLoaderThread::cQueue::Step(uint32_t now) {
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    lock.Lock();
    while (!pending.empty()) {
        cNQSpecRequest request = pending.TakeFront();
        if (Expired(request, now)) continue;
        const uint64_t serial = request.serial;
        // Copied while the lock is held, so that merges go to this copy while Load works on the
        // local one.
        current = request;
        lock.Unlock();
        const bool loaded = Load(request, manager);
        lock.Lock();
        // False when Cancel or Clear emptied the current request during the load.
        const bool stillWanted = current && current->serial == serial;
        if (stillWanted && loaded) {
            // Merges made while it loaded count.
            cNQSpecRequest finished = std::move(*current);
            finished.key = request.key;
            finished.result = std::move(request.result);
            current.reset();
            cKRAutoRef<cNQPrefetchedRecord> prefetched;
            const bool isRaw = finished.result->QueryInterface(cNQPrefetchedRecord::kIID, prefetched.ReceiveVoid());
            if (!finished.withDependencies) {
                Insert(done, std::move(finished));
            } else if (!isRaw) {
                cKRAutoRef<cIKRDBRecord> record;
                finished.result->QueryInterface(cIKRDBRecord::kIID, record.ReceiveVoid());
                // With dependencies queued the parent has to wait. Without any it is done at once,
                // and parents waiting for it can move as well.
                if (record && QueueDependencies(finished, record) != 0) {
                    waiting.PushBack(std::move(finished));
                } else {
                    const cKRResKey parent = finished.parent;
                    Insert(done, std::move(finished));
                    ReleaseParents(parent);
                }
            } else {
                finished.withDependencies = false;
                const cKRResKey parent = finished.parent;
                Insert(done, std::move(finished));
                ReleaseParents(parent);
            }
            break;
        }
        if (stillWanted) current.reset();
        CloseResult(request);
        // A parent must not wait for a record that failed or was cancelled, so it is released here
        // too.
        ReleaseParents(request.parent);
    }
    waiting.RemoveIf([&](cNQSpecRequest& request) {
        if (!Expired(request, now)) return false;
        CloseResult(request);
        return true;
    });
    // Waiting requests move only when pending ones finish: with nothing pending the
    // worker sleeps until the next request.
    if (pending.empty()) work.Reset();
    // Read under the same lock that Stop holds when it sets the flag. Even if the reset above
    // cleared the event that Stop had just set, the false returned here ends the worker.
    const bool running = !stop;
    lock.Unlock();
    return running;
}

namespace {

uint32_t WorkerMain(void* argument) {
    // The worker shares the queue, so a loader released while it still runs is safe.
    std::unique_ptr<std::shared_ptr<cNQPersistSpecLoaderThread::cQueue>> holder(
        static_cast<std::shared_ptr<cNQPersistSpecLoaderThread::cQueue>*>(argument));
    // The holder owns the heap copy of the shared pointer that Start made, and frees it on every
    // way out of this function.
    cNQPersistSpecLoaderThread::cQueue& queue = **holder;
    for (;;) {
        queue.work.Wait(kBQWaitForever);
        {
            cKRAutoLock hold(queue.lock);
            // Stop wakes the worker through the same event as new work, so the flag is tested
            // before a request is taken.
            if (queue.stop) break;
        }
        if (!queue.Step(queue.clock())) break;
    }
    return 0;
}

}  // namespace

// ---- the loader (main thread) -----------------------------------------------------------

cNQPersistSpecLoaderThread::cNQPersistSpecLoaderThread() : mQueue(std::make_shared<cQueue>()) {}

cNQPersistSpecLoaderThread::~cNQPersistSpecLoaderThread() {
    // Stop may give up waiting. The queue then lives on with the worker, while the held results
    // belong to this object and are closed here.
    if (mThread.IsRunning()) Stop();
    for (cNQSpecRequest& request : mHeld) CloseResult(request);
}

cIKRUnknown* cNQPersistSpecLoaderThread::Create() { return new cNQPersistSpecLoaderThread; }

bool cNQPersistSpecLoaderThread::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cINQPersistSpecLoader::kIID)
        return KRAnswerInterface<cINQPersistSpecLoader>(this, out);
    return false;
}

void cNQPersistSpecLoaderThread::SetClock(tNQClock clock) {
    // The worker reads the clock without a lock, so it can be replaced only while no thread runs.
    KR_ASSERT(clock && !mThread.IsRunning());
    mQueue->clock = clock;
}

bool cNQPersistSpecLoaderThread::Start() {
    mHeldHits = mDroppedAtServe = mMissesQueued = mMissesNotQueued = 0;
    {
        cKRAutoLock hold(mQueue->lock);
        // Cleared so that a loader that was stopped can be started again; requests still in the
        // lists are then picked up.
        mQueue->stop = false;
    }
    mThread.SetName(kThreadName);
    // Once the thread has started, the worker owns this copy; it is deleted here only when the
    // start failed.
    auto* argument = new std::shared_ptr<cQueue>(mQueue);
    if (mThread.Start(WorkerMain, argument)) return true;
    delete argument;
    return false;
}

bool cNQPersistSpecLoaderThread::Stop() {
    {
        cKRAutoLock hold(mQueue->lock);
        mQueue->stop = true;
        mQueue->work.Set();
    }
    // The wait happens after the lock is released, because the worker needs that lock to finish
    // its step and see the flag.
    if (mThread.WaitForExit(kStopWaitMicros) == kBQWaitSignaled) return true;
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log("KRPersist", 2, "the prefetch thread did not stop within %u ms\n", kStopWaitMicros / 1000);
    return false;
}

// Looks for the key where the work is furthest along first: the manager's cache, the held list,
// the request being loaded, the done list. Only when none of them has it does a new request enter
// the pending list. The result is true in each of these cases.
bool cNQPersistSpecLoaderThread::Request(const cKRResKey& key, bool bypass, bool withDependencies, uint32_t priority,
                                         uint32_t lifetime, uint32_t hold) {
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    if (manager && manager->IsCached(key)) return true;
    cNQSpecRequest request;
    request.key = key;
    request.time = mQueue->clock();
    request.priority = priority;
    request.lifetime = lifetime;
    request.hold = hold;
    request.bypass = bypass;
    request.withDependencies = withDependencies;
    auto held = mHeld.Find(key);
    if (held != mHeld.end()) {
        MergeIntoFinished(*held, request);
        return true;
    }
    cKRAutoLock lock(mQueue->lock);
    if (mQueue->current && mQueue->current->key == key) {
        MergeIntoQueued(*mQueue->current, request);
        return true;
    }
    auto done = mQueue->done.Find(key);
    if (done != mQueue->done.end()) {
        MergeIntoFinished(*done, request);
        return true;
    }
    // Drawn under the lock because the worker takes serials from the same counter for
    // dependencies.
    request.serial = mQueue->nextSerial++;
    mQueue->Insert(mQueue->pending, std::move(request));
    mQueue->work.Set();
    return true;
}

// Removes the first match, in the order current, pending, waiting, done, held, and closes what was
// read for it. Returns false when the key is in none of them; Get uses this to count its misses.
bool cNQPersistSpecLoaderThread::Cancel(const cKRResKey& key) {
    {
        cKRAutoLock lock(mQueue->lock);
        if (mQueue->current && mQueue->current->key == key) {
            // The worker sees it is no longer current and drops what it read.
            mQueue->current.reset();
            return true;
        }
        for (cNQSpecRequestList* list : {&mQueue->pending, &mQueue->waiting, &mQueue->done})
            if (mQueue->Remove(*list, key)) return true;
    }
    auto held = mHeld.Find(key);
    if (held == mHeld.end()) return false;
    CloseResult(*held);
    mHeld.Erase(held);
    return true;
}

bool cNQPersistSpecLoaderThread::IsAvailable(const cKRResKey& key) {
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    if (manager && manager->IsCached(key)) return true;
    // A record in the done list does not count yet: it becomes available only after a tick has
    // built it.
    return mHeld.Contains(key);
}

// Covers the queue's side, including records that are read but not built. Held resources are not
// counted.
bool cNQPersistSpecLoaderThread::IsQueued(const cKRResKey& key) {
    cKRAutoLock lock(mQueue->lock);
    if (mQueue->current && mQueue->current->key == key) return true;
    for (cNQSpecRequestList* list : {&mQueue->pending, &mQueue->waiting, &mQueue->done})
        if (list->Contains(key)) return true;
    return false;
}

bool cNQPersistSpecLoaderThread::IsDone(const cKRResKey& key) {
    cKRAutoLock lock(mQueue->lock);
    return mQueue->done.Contains(key);
}

bool cNQPersistSpecLoaderThread::Get(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2,
                                     bool* held) {
    KR_ASSERT(out);
    *out = nullptr;
    auto entry = mHeld.Find(key);
    bool result = false;
    const bool fromHeld = entry != mHeld.end();
    if (fromHeld) {
        // The entry leaves the held list, so a prefetched result is handed out once; the next Get
        // for the key takes the other path unless it was requested again.
        cNQSpecRequest request = std::move(*entry);
        mHeld.Erase(entry);
        ++mHeldHits;
        result = request.result && request.result->QueryInterface(iid, out);
    } else {
        // The prefetch is withdrawn before the direct load, so the worker does not also deliver a
        // record that the caller is loading now.
        if (Cancel(key))
            ++mMissesQueued;
        else
            ++mMissesNotQueued;
        cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
        result = manager && manager->LoadResourceUncached(key, iid, out, value1, value2);
    }
    if (held) *held = fromHeld;
    return result;
}

// A fifth of the average tick in whole milliseconds, kept within 5 to 100: 16 ms gives 3 and is
// raised to 5, 100 ms gives 20, and 1000 ms gives 200 and is cut to 100.
uint32_t cNQPersistSpecLoaderThread::BudgetFor(float smoothedTickMs) {
    const float share = std::trunc(smoothedTickMs * kBudgetShare);
    return static_cast<uint32_t>(std::clamp(share, float(kMinBudgetMs), float(kMaxBudgetMs)));
}

bool cNQPersistSpecLoaderThread::OnTick() {
    uint32_t budget = kDefaultBudgetMs;
    // The first tick has nothing to measure and uses the default budget.
    if (mTickTimer.IsRunning()) {
        const float elapsed = static_cast<float>(mTickTimer.GetElapsed());
        mSmoothedTickMs += (elapsed - mSmoothedTickMs) * kSmoothing;
        budget = BudgetFor(mSmoothedTickMs);
    }
    Serve(mQueue->clock(), budget);
    // Restarted after serving, so the time measured is that between two passes and a long pass
    // does not enlarge its own next budget.
    mTickTimer.Reset();
    mTickTimer.Start();
    return true;
}

// Takes the front of the done list, dropping and counting expired entries on the way. The lock is
// held only for this, so building a resource does not block the worker.
bool cNQPersistSpecLoaderThread::TakeServable(uint32_t now, cNQSpecRequest& out) {
    cKRAutoLock lock(mQueue->lock);
    cNQSpecRequestList& done = mQueue->done;
    while (!done.empty()) {
        cNQSpecRequest first = done.TakeFront();
        // Only a result whose lifetime has passed is dropped: an unlimited or still
        // living prefetch stays servable whether held or not.
        if (first.result && !Expired(first, now)) {
            out = std::move(first);
            return true;
        }
        CloseResult(first);
        ++mDroppedAtServe;
    }
    return false;
}

void cNQPersistSpecLoaderThread::Serve(uint32_t now, uint32_t budget) {
    cBQTimer watch(cBQTimer::kMilliseconds);
    watch.Start();
    uint32_t itemLimit = kItemLimit;
    uint32_t served = 0;
    cNQSpecRequest request;
    while (TakeServable(now, request)) {
        ServeOne(request, itemLimit);
        // Drops the reference to the finished result before the next entry is taken.
        request = cNQSpecRequest{};
        ++served;
        // Tested after an item has been served, so each pass handles at least one, if there is
        // one, even when that alone exceeds the budget.
        if (watch.GetElapsed() > budget || served >= itemLimit) break;
    }
    mHeld.RemoveIf([&](cNQSpecRequest& held) {
        // With a lifetime of 500, an entry aged 500 ms stays and one aged 501 goes. A lifetime of
        // 0 keeps it here until Get, Cancel or Clear takes it.
        if (held.lifetime == 0 || now - held.time <= held.lifetime) return false;
        CloseResult(held);
        return true;
    });
}

// Handles a compressed record in two visits: the first unpacks it and queues it again, the second
// builds the resource. Other records are built at once.
bool cNQPersistSpecLoaderThread::ServeOne(cNQSpecRequest& request, uint32_t& itemLimit) {
    cKRAutoRef<cNQPrefetchedRecord> prefetched;
    if (request.result->QueryInterface(cNQPrefetchedRecord::kIID, prefetched.ReceiveVoid()) &&
        prefetched->IsCompressed()) {
        // Decompression is main-thread work within the budget; the plain record goes to
        // the back of the done list and is built on a later pass.
        const std::vector<uint8_t>& packed = prefetched->Bytes();
        // Load has already refused sizes above the record limit, which bounds this allocation.
        std::vector<uint8_t> bytes(prefetched->GetUncompressedSize());
        cKRLZCodec codec;
        uint32_t size = 0;
        // Output that is shorter than the recorded size is treated like a failed decompression,
        // and the request is dropped.
        if (!codec.Decompress(packed.data(), uint32_t(packed.size()), bytes.data(), uint32_t(bytes.size()), size) ||
            size != bytes.size()) {
            CloseResult(request);
            return false;
        }
        request.result.Adopt(static_cast<cIKRDBRecord*>(new cNQPrefetchedRecord(request.key, std::move(bytes), size, false)));
        request.result->AddRef();
        cKRAutoLock lock(mQueue->lock);
        mQueue->done.PushBack(std::move(request));
        // Unpacking used up one of the pass's items, so the limit grows by one to leave room for
        // building the same record.
        ++itemLimit;
        return true;
    }
    cKRAutoRef<cIKRDBRecord> record;
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    if (!manager || !request.result->QueryInterface(cIKRDBRecord::kIID, record.ReceiveVoid())) {
        CloseResult(request);
        return false;
    }
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    cKRAutoRef<cIKRPersistResource> resource;
    const bool built = manager->GetFactoryForKey(request.key, factory.Receive()) &&
                       factory->CreateFromRecordDefault(record, cIKRPersistResource::kIID, resource.ReceiveVoid());
    // Closed whether or not the build succeeded; from here on the request holds the resource in
    // place of the record.
    record->Close();
    request.result.Reset();
    if (!built) return false;
    // The key is set before the resource goes to the manager, so it is already known by the key
    // that was requested.
    resource->SetKey(request.key);
    request.result = static_cast<cIKRUnknown*>(resource.Get());
    if (!request.bypass) manager->AddResource(resource);
    if (request.withDependencies) PrefetchDependencies(request, resource);
    // A bypassing resource was not given to the manager, so the held list is what keeps it for
    // Get. One that was added is held as well only when a hold was asked for.
    if (request.bypass || request.hold != 0) mHeld.PushBack(std::move(request));
    return true;
}

void cNQPersistSpecLoaderThread::PrefetchDependencies(const cNQSpecRequest& request, cIKRUnknown* resource) {
    cKRServiceRef<cINQGameSetupService> setup(cINQGameSetupService::kServiceID);
    if (!setup) return;
    // A scene node's textures come with it.
    std::vector<cKRResKey> keys;
    // The keys found are requested at priority 0, ahead of higher numbers, with the lifetime also
    // used as the hold. A lifetime of 500 therefore puts the textures in the held list too, while
    // 0 leaves them to the manager alone.
    if (!setup->GetTextureKeys(resource, &keys)) return;
    // The manager's prefetch operation forwards here.
    for (const cKRResKey& key : keys) Request(key, false, false, 0, request.lifetime, request.lifetime);
}

void cNQPersistSpecLoaderThread::Clear() {
    {
        cKRAutoLock lock(mQueue->lock);
        for (cNQSpecRequestList* list : {&mQueue->pending, &mQueue->waiting, &mQueue->done}) {
            for (cNQSpecRequest& request : *list) CloseResult(request);
            list->Clear();
        }
        // The worker may be in the middle of a load; with no current request it closes what it
        // read instead of filing it.
        mQueue->current.reset();
    }
    for (cNQSpecRequest& request : mHeld) CloseResult(request);
    mHeld.Clear();
}

void cNQPersistSpecLoaderThread::GetStatistics(uint32_t* heldHits, uint32_t* droppedAtServe, uint32_t* missesQueued,
                                               uint32_t* missesNotQueued) {
    // A caller passes null for a counter it does not need. The counts run from the last Start, and
    // Clear does not reset them.
    if (heldHits) *heldHits = mHeldHits;
    if (droppedAtServe) *droppedAtServe = mDroppedAtServe;
    if (missesQueued) *missesQueued = mMissesQueued;
    if (missesNotQueued) *missesNotQueued = mMissesNotQueued;
}
