#pragma once
#include "framework/com/KRUnknown.h"
#include "resdb/KRResKey.h"

#include <cstdint>
#include <vector>

class cIKRDBSegment;
class cIKRPersistResourceManager;

// What a resource-event listener is told, with the key it concerns (all zero for the
// events that concern no key).
enum eNQResourceEvent : int32_t {
    kNQEventListenerAdded = 0,
    kNQEventListenerRemoved = 1,  // also sent to every listener when the manager shuts down
    kNQEventBeforeLoad = 2,
    kNQEventAfterLoad = 3,
    kNQEventBeforeOpenRecord = 4,
    kNQEventAfterOpenRecord = 5,
    kNQEventBeforeCacheSearch = 6,
    kNQEventCacheHit = 7,
    kNQEventCacheMiss = 8,
    kNQEventBeforeCacheWork = 9,  // before the caches are flushed, aged or given idle time
    kNQEventAfterCacheWork = 10,
};

// Told of the game resource manager's work, on the thread that caused it, under the
// manager's listener lock.
class cINQResourceListener : public cIKRUnknown {
public:
    virtual void OnResourceEvent(int32_t event, const cKRResKey& key) = 0;
};

// The game's resource manager as the rest of the program sees it: system service
// 0x056B906E, reached through this interface or through cIKRPersistResourceManager.
class cINQPersistSystem : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x9af5e924;

    // The base-interface part of the same object (no reference added).
    virtual cIKRPersistResourceManager* GetBase() = 0;
    // Kind given to package sets outside the neighborhood folder.
    virtual void SetDefaultKind(int32_t kind) = 0;
    // FlushUnused on the string-set, object and default caches, between events 9 and 10.
    virtual void FlushCaches() = 0;
    // One unforced ageing pass of list 0 of each ageing cache, between events 9 and 10.
    virtual void AgeCaches() = 0;
    // Removes and shuts down every registered segment, each once.
    virtual void RemoveAllSegments() = 0;
    // Hold and leave the segment lock across several calls.
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
    // Whether the game's "Version.sig" was found at start.
    virtual bool IsVersionSigPresent() = 0;
    // Adds a reference and sends event 0 before returning.
    virtual void AddListener(cINQResourceListener* listener) = 0;
    // Drops the listener when registered; sends it event 1 in any case.
    virtual void RemoveListener(cINQResourceListener* listener) = 0;
    // Periodic flush of the segments (milliseconds; 0 = never).
    virtual void SetFlushInterval(uint32_t interval) = 0;
    virtual uint32_t GetFlushInterval() = 0;
    // A new in-memory record open for reading and writing, answered as iid.
    virtual bool CreateMemoryRecord(uint32_t iid, void** out) = 0;

    // The prefetch loader made at Init (cINQPersistSpecLoader); without one, a prefetch
    // answers true and does nothing, and a get loads directly.
    // Drops the loader's queued work.
    virtual void PauseSpecLoader() = 0;
    virtual bool PrefetchResource(const cKRResKey& key, bool bypass, bool withDependencies, uint32_t priority,
                                  uint32_t lifetime, uint32_t hold) = 0;
    // The held prefetch of key, else a direct uncached load; held tells which.
    virtual bool GetPrefetchedResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                                       uint32_t value2, bool* held) = 0;
    virtual bool IsPrefetchAvailable(const cKRResKey& key) = 0;
    virtual bool IsPrefetchQueued(const cKRResKey& key) = 0;
};
