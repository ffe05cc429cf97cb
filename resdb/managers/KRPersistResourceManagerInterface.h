#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRDBRecord;
class cIKRDBSegment;
class cIKRPersistResource;
class cIKRPersistResourceFactory;
class cIKRResKeyFilter;
class cIKRResourceCache;

// Callback of ForEachSegment: false stops the walk.
using tKRSegmentCallback = bool (*)(cIKRDBSegment* segment, void* user);

// The service through which the program gets a resource by its key without knowing
// where it is stored. It keeps the resource factories by type, an ordered list of DB
// segments searched front to back, and a list of caches of loaded resources.
//
// value1 and value2 are the factories' creation values (see cIKRPersistResourceFactory).
// "Cached" means offered to the caches with AddToCaches. Out pointers receive a reference
// unless said otherwise.
class cIKRPersistResourceManager : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x656b8efc;

    // GetResourceFromSegment without a segment.
    virtual bool GetResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2) = 0;
    // From the caches, else loaded (from segment when given) and cached.
    virtual bool GetResourceFromSegment(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                                        uint32_t value2, cIKRDBSegment* segment) = 0;
    // Loaded from the segments without looking at or filling the caches.
    virtual bool LoadResourceUncached(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                                      uint32_t value2) = 0;
    // An empty resource of type under a new key in the group of new resources; cached.
    virtual bool CreateNewResource(uint32_t type, uint32_t iid, void** out, uint32_t value1, uint32_t value2) = 0;
    // An empty resource under key; cached.
    virtual bool CreateResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2) = 0;
    // Caches resource under its own key unless that key is cached already.
    virtual bool AddResource(cIKRPersistResource* resource) = 0;
    virtual bool AddResourceWithKey(const cKRResKey& key, cIKRPersistResource* resource) = 0;
    virtual bool RemoveResource(const cKRResKey& key) = 0;
    virtual bool IsCached(const cKRResKey& key) = 0;
    // Saves every key's resource into segment; true when all were saved.
    virtual bool SaveResources(const cKRResKeyList& keys, cIKRDBSegment* segment) = 0;
    virtual bool SaveResourceByKey(const cKRResKey& key, cIKRDBSegment* segment) = 0;
    // Writes resource into segment's record of key (replacing or creating it).
    virtual bool SaveResource(cIKRPersistResource* resource, const cKRResKey& key, cIKRDBSegment* segment) = 0;
    virtual bool HasRecord(const cKRResKey& key) = 0;
    // Counts (and appends to list when given) the keys filter accepts.
    virtual uint32_t GetCachedKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) = 0;
    virtual uint32_t GetCachedKeysOfType(cKRResKeyList* list, uint32_t type) = 0;
    virtual uint32_t GetKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) = 0;
    virtual uint32_t GetKeysOfType(cKRResKeyList* list, uint32_t type) = 0;

    // Binds type to classId and classId to factory (made through the component system
    // when null). The first registration of a type or class id keeps answering.
    virtual bool RegisterFactory(uint32_t classId, uint32_t type, cIKRPersistResourceFactory* factory) = 0;
    // Drops the class id's factory and every type bound to it.
    virtual bool UnregisterFactory(uint32_t classId) = 0;
    virtual bool GetFactoryForType(uint32_t type, cIKRPersistResourceFactory** out) = 0;
    virtual bool GetFactoryForKey(const cKRResKey& key, cIKRPersistResourceFactory** out) = 0;
    virtual bool GetFactoryForResource(cIKRPersistResource* resource, cIKRPersistResourceFactory** out) = 0;
    virtual uint32_t GetFactoryCount() = 0;
    // Without a reference; null for an index out of range.
    virtual cIKRPersistResourceFactory* GetFactoryByIndex(uint32_t index) = 0;

    // AddSegmentFront.
    virtual bool AddSegment(cIKRDBSegment* segment) = 0;
    // Puts segment first (highest priority), moving it when already listed.
    virtual bool AddSegmentFront(cIKRDBSegment* segment) = 0;
    virtual bool AddSegmentBack(cIKRDBSegment* segment) = 0;
    virtual bool RemoveSegment(cIKRDBSegment* segment) = 0;
    virtual bool ContainsSegment(cIKRDBSegment* segment) = 0;
    // Flushes every segment; false when any failed.
    virtual bool FlushSegments() = 0;
    virtual bool FindSegmentByID(uint32_t id, cIKRDBSegment** out) = 0;
    // The first segment, front to back, that holds key.
    virtual bool FindSegmentForKey(const cKRResKey& key, cIKRDBSegment** out) = 0;
    virtual uint32_t GetSegmentCount() = 0;
    // Without a reference; null for an index out of range.
    virtual cIKRDBSegment* GetSegmentByIndex(uint32_t index) = 0;
    // Calls callback for each segment until it answers false; returns the last answer.
    virtual bool ForEachSegment(tKRSegmentCallback callback, void* user) = 0;
    // segments null: the number of segments. Otherwise fills at most *count entries (each
    // with a reference), sets *count to the number filled; returns the number of segments.
    virtual uint32_t GetSegments(cIKRDBSegment** segments, uint32_t* count) = 0;
    // Opens key's record in the first segment holding it, for reading and writing when write.
    virtual bool OpenRecordForKey(const cKRResKey& key, cIKRDBRecord** out, bool write) = 0;
    // Closes the record and drops the caller's reference.
    virtual bool CloseRecordAndRelease(cIKRDBRecord* record) = 0;

    virtual bool AddCache(cIKRResourceCache* cache) = 0;
    virtual bool RemoveCache(cIKRResourceCache* cache) = 0;
    virtual bool AreCachesEnabled() = 0;
    virtual void SetCachesEnabled(bool enabled) = 0;
    // FlushUnused on every cache; true when any evicted something.
    virtual bool FlushUnusedCaches() = 0;
    virtual void SetCacheSegment(cIKRDBSegment* segment) = 0;
    // Without a reference.
    virtual cIKRDBSegment* GetCacheSegment() = 0;
    virtual void FlushCacheSegment() = 0;
    virtual bool FindCachedResource(const cKRResKey& key, uint32_t iid, void** out) = 0;
    // Inserts into the first cache that accepts key; false when none accepts it.
    virtual bool AddToCaches(const cKRResKey& key, cIKRPersistResource* resource) = 0;
    // An empty resource of key's type from its factory (no key given to it).
    virtual bool CreateEmptyResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                                     uint32_t value2) = 0;
    // Loads key from segment, else from the first segment holding it; not cached.
    virtual bool LoadResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2,
                              cIKRDBSegment* segment) = 0;
    virtual bool LoadFromSegment(const cKRResKey& key, cIKRPersistResourceFactory* factory, cIKRDBSegment* segment,
                                 uint32_t iid, void** out, uint32_t value1, uint32_t value2) = 0;
};
