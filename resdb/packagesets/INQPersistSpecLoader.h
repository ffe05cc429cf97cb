#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

// Prefetches resources on a worker thread: callers name keys they expect to need soon;
// the worker reads the records, and the main thread turns them into resources within a
// per-tick time budget and holds them for Get. Every operation but the worker's own is
// called on the main thread.
class cINQPersistSpecLoader : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6ccf488d;

    // Starts the worker thread; false when it cannot be started.
    virtual bool Start() = 0;
    // Wakes the worker, asks it to stop and waits for it (bounded); false when it did
    // not end in time.
    virtual bool Stop() = 0;
    // Queues key unless a cache holds it. priority: smaller first; lifetime: milliseconds
    // after which an unserved request or held result goes (0: no limit); hold: serve and
    // keep the result for Get; bypass: keep it only, do not offer it to the caches;
    // withDependencies: follow the record's dependency list.
    virtual bool Request(const cKRResKey& key, bool bypass, bool withDependencies, uint32_t priority,
                         uint32_t lifetime, uint32_t hold) = 0;
    // Removes key from the queue or the held results; true when found.
    virtual bool Cancel(const cKRResKey& key) = 0;
    // A cache holds key or a held result exists for it.
    virtual bool IsAvailable(const cKRResKey& key) = 0;
    // key is being loaded or waits to be loaded or served.
    virtual bool IsQueued(const cKRResKey& key) = 0;
    // The held result of key, else a direct uncached load (cancelling a queued request);
    // held (when given) tells which. value1 and value2 go to the direct load.
    virtual bool Get(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2,
                     bool* held) = 0;
    // Serves finished requests within the tick's budget; true.
    virtual bool OnTick() = 0;
    // Empties the queue and the held results.
    virtual void Clear() = 0;
    // Held hits, dropped at serve, misses while queued, misses while not queued.
    virtual void GetStatistics(uint32_t* heldHits, uint32_t* droppedAtServe, uint32_t* missesQueued,
                               uint32_t* missesNotQueued) = 0;
};
