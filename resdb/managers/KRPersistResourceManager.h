#pragma once
#include "framework/com/KRSystemService.h"
#include "framework/threads/BQCriticalSection.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The framework's complete resource manager, and the base of the game's. A system
// service that keeps factories by type, an ordered list of segments and a list of
// caches (starting with one basic cache), and gets, loads, creates and saves resources by
// key through them.
//
// Four locks: the factory lock guards both factory maps; the segment lock the segment
// list and the cache segment; the cache lock the cache list (and makes creation plus
// caching one step); the new-resource lock the instance counter. Loading is not one
// locked step: two threads asking for the same missing key may both load it; the second
// insert into the caches is refused and that thread keeps its own copy.
class cKRPersistResourceManager : public cKRSystemService, public cIKRPersistResourceManager {
public:
    static constexpr uint32_t kCLSID = 0x656b8f27;
    static constexpr uint32_t kServiceID = 0x056b906e;
    static constexpr int32_t kPriority = 1000000;
    // First instance number given by CreateNewResource.
    static constexpr uint32_t kFirstNewInstance = 0xffff;
    static constexpr uint32_t kInitialBuckets = 100;

    cKRPersistResourceManager();
    // Class factory: a new manager's service part, count 0.
    static cIKRUnknown* Create();

    // Answers cIKRPersistResourceManager; the rest through the service part.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // Service: purges the caches, drops the factories, closes and drops the segments,
    // then flushes, closes and drops the cache segment.
    bool Shutdown() override;
    // Passes the idle tick to every cache.
    bool OnIdle(uint32_t idle) override;

    bool GetResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2) override;
    bool GetResourceFromSegment(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2,
                                cIKRDBSegment* segment) override;
    bool LoadResourceUncached(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                              uint32_t value2) override;
    bool CreateNewResource(uint32_t type, uint32_t iid, void** out, uint32_t value1, uint32_t value2) override;
    bool CreateResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2) override;
    bool AddResource(cIKRPersistResource* resource) override;
    bool AddResourceWithKey(const cKRResKey& key, cIKRPersistResource* resource) override;
    bool RemoveResource(const cKRResKey& key) override;
    bool IsCached(const cKRResKey& key) override;
    bool SaveResources(const cKRResKeyList& keys, cIKRDBSegment* segment) override;
    bool SaveResourceByKey(const cKRResKey& key, cIKRDBSegment* segment) override;
    bool SaveResource(cIKRPersistResource* resource, const cKRResKey& key, cIKRDBSegment* segment) override;
    bool HasRecord(const cKRResKey& key) override;
    uint32_t GetCachedKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) override;
    uint32_t GetCachedKeysOfType(cKRResKeyList* list, uint32_t type) override;
    uint32_t GetKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) override;
    uint32_t GetKeysOfType(cKRResKeyList* list, uint32_t type) override;

    bool RegisterFactory(uint32_t classId, uint32_t type, cIKRPersistResourceFactory* factory) override;
    bool UnregisterFactory(uint32_t classId) override;
    bool GetFactoryForType(uint32_t type, cIKRPersistResourceFactory** out) override;
    bool GetFactoryForKey(const cKRResKey& key, cIKRPersistResourceFactory** out) override;
    bool GetFactoryForResource(cIKRPersistResource* resource, cIKRPersistResourceFactory** out) override;
    uint32_t GetFactoryCount() override;
    cIKRPersistResourceFactory* GetFactoryByIndex(uint32_t index) override;

    bool AddSegment(cIKRDBSegment* segment) override { return AddSegmentFront(segment); }
    bool AddSegmentFront(cIKRDBSegment* segment) override;
    bool AddSegmentBack(cIKRDBSegment* segment) override;
    bool RemoveSegment(cIKRDBSegment* segment) override;
    bool ContainsSegment(cIKRDBSegment* segment) override;
    bool FlushSegments() override;
    bool FindSegmentByID(uint32_t id, cIKRDBSegment** out) override;
    bool FindSegmentForKey(const cKRResKey& key, cIKRDBSegment** out) override;
    uint32_t GetSegmentCount() override;
    cIKRDBSegment* GetSegmentByIndex(uint32_t index) override;
    // Walks a referenced copy of the list, so the callback may change the list and no
    // lock is held while it runs.
    bool ForEachSegment(tKRSegmentCallback callback, void* user) override;
    uint32_t GetSegments(cIKRDBSegment** segments, uint32_t* count) override;
    bool OpenRecordForKey(const cKRResKey& key, cIKRDBRecord** out, bool write) override;
    bool CloseRecordAndRelease(cIKRDBRecord* record) override;

    bool AddCache(cIKRResourceCache* cache) override;
    bool RemoveCache(cIKRResourceCache* cache) override;
    bool AreCachesEnabled() override;
    void SetCachesEnabled(bool enabled) override;
    bool FlushUnusedCaches() override;
    void SetCacheSegment(cIKRDBSegment* segment) override;
    cIKRDBSegment* GetCacheSegment() override { return mCacheSegment; }
    void FlushCacheSegment() override;
    bool FindCachedResource(const cKRResKey& key, uint32_t iid, void** out) override;
    bool AddToCaches(const cKRResKey& key, cIKRPersistResource* resource) override;
    bool CreateEmptyResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                             uint32_t value2) override;
    bool LoadResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2,
                      cIKRDBSegment* segment) override;
    bool LoadFromSegment(const cKRResKey& key, cIKRPersistResourceFactory* factory, cIKRDBSegment* segment,
                         uint32_t iid, void** out, uint32_t value1, uint32_t value2) override;

protected:
    ~cKRPersistResourceManager() override;

    // The group and next instance of CreateNewResource, for derived managers.
    void SetNewResourceGroup(uint32_t group) { mNewGroup = group; }
    uint32_t GetNewResourceGroup() const { return mNewGroup; }
    cBQCriticalSection& FactoryLock() { return mFactoryLock; }
    cBQCriticalSection& SegmentListLock() { return mSegmentLock; }
    cBQCriticalSection& CacheLock() { return mCacheLock; }

private:
    // Puts segment at one end, moving it when already listed (keeping its one reference).
    bool PlaceSegment(cIKRDBSegment* segment, bool front);
    // Drops every cache, factory and segment (Shutdown and destruction).
    void DropCaches();
    void DropFactories();
    void DropSegments(bool closeEach);
    uint32_t TakeNewInstance();

    cBQCriticalSection mFactoryLock;
    // Several entries of one id are kept; a later one goes right after the first, so
    // lookups keep answering the first registration.
    std::unordered_map<uint32_t, std::vector<cIKRPersistResourceFactory*>> mFactories;
    std::unordered_map<uint32_t, std::vector<uint32_t>> mTypes;
    cBQCriticalSection mSegmentLock;
    std::deque<cIKRDBSegment*> mSegments;
    // The same segments, for asking whether one is held without walking the list: a scan
    // registers thousands of packages one by one.
    std::unordered_set<cIKRDBSegment*> mHeldSegments;
    cIKRDBSegment* mCacheSegment = nullptr;
    cBQCriticalSection mCacheLock;
    std::vector<cIKRResourceCache*> mCaches;
    cBQCriticalSection mNewResourceLock;
    uint32_t mNextInstance = kFirstNewInstance;
    uint32_t mNewGroup = 0;
};
