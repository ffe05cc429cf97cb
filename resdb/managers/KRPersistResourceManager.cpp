/*
 * Turns resource keys into live resources. A request is answered from the caches if possible;
 * otherwise the factory registered for the key's type reads the record from the first segment that
 * has it, and the result is offered to the caches. Saving goes the other way, from a resource
 * through its factory into a record of a given segment. Caches, factories and segments are counted
 * references in separate collections, each behind its own lock, and the order within a collection
 * decides which member is used. Shutdown closes the segments, while the destructor only releases
 * what is left.
 */
#include "resdb/managers/KRPersistResourceManager.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRResKeyFilters.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/managers/KRBasicResourceCache.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistResourceFactory.h"
#include "resdb/managers/KRResourceCacheInterface.h"
#include "resdb/managers/KRResourceLoadScope.h"
#include "resdb/persist/KRStringSetResourceFactory.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t kAccessRead = kKRDBAccessRead;
constexpr uint32_t kAccessReadWrite = kKRDBAccessRead | kKRDBAccessWrite;
// Where a load's failure is told, as the log shows it.
constexpr int32_t kLoadMessageLevel = 8;
constexpr char kLoadMessageSource[] = "KRPersistResourceManager";
constexpr char kLoadLogGroup[] = "KRPersist";

// Adds value under id; a later entry of an id already present goes right after its first.
template <class T>
void AddEntry(std::unordered_map<uint32_t, std::vector<T>>& map, uint32_t id, T value) {
    // Indexing creates an empty list for an id met for the first time.
    std::vector<T>& entries = map[id];
    // The first entry stays in front, and lookups use the front, so the earliest registration
    // keeps winning: adding C to A, B gives A, C, B. An empty list has no position after its first
    // entry, hence the separate case.
    entries.insert(entries.empty() ? entries.end() : entries.begin() + 1, value);
}

}  // namespace

cKRPersistResourceManager::cKRPersistResourceManager()
    : cKRSystemService(kServiceID, kPriority), mFactories(kInitialBuckets), mTypes(kInitialBuckets) {
    // The default cache stands first in the list. The list owns one reference to each cache, which
    // DropCaches or RemoveCache gives back.
    auto* cache = new cKRBasicResourceCache;
    cache->AddRef();
    mCaches.push_back(cache);
}

cKRPersistResourceManager::~cKRPersistResourceManager() {
    DropCaches();
    DropFactories();
    // Segments are released here without being closed or shut down. After Shutdown the collections
    // are already empty and these calls do nothing.
    DropSegments(false);
    if (cIKRDBSegment* cacheSegment = std::exchange(mCacheSegment, nullptr)) cacheSegment->Release();
}

cIKRUnknown* cKRPersistResourceManager::Create() {
    return static_cast<cKRSystemService*>(new cKRPersistResourceManager)->GetIdentity();
}

bool cKRPersistResourceManager::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRPersistResourceManager::kIID) return KRAnswerInterface<cIKRPersistResourceManager>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

void cKRPersistResourceManager::DropCaches() {
    cKRAutoLock hold(mCacheLock);
    // The member list is emptied before the first purge, so code that a released resource runs on
    // this thread finds no caches to search or fill. Purging comes before the release because
    // another owner may keep the cache object alive.
    for (cIKRResourceCache* cache : std::exchange(mCaches, {})) {
        cache->Purge();
        cache->Release();
    }
}

void cKRPersistResourceManager::DropFactories() {
    cKRAutoLock hold(mFactoryLock);
    // Only mFactories owns references; mTypes holds plain class ids and can simply be cleared.
    auto factories = std::exchange(mFactories, {});
    mTypes.clear();
    for (auto& [classId, entries] : factories)
        for (cIKRPersistResourceFactory* factory : entries) factory->Release();
}

void cKRPersistResourceManager::DropSegments(bool closeEach) {
    cKRAutoLock hold(mSegmentLock);
    // This set mirrors mSegments for quick membership tests and owns no references. The two must
    // change together under the lock.
    mHeldSegments.clear();
    for (cIKRDBSegment* segment : std::exchange(mSegments, {})) {
        if (closeEach) {
            segment->Close();
            segment->Shutdown();
        }
        segment->Release();
    }
}

bool cKRPersistResourceManager::Shutdown() {
    // Caches go first, so resources held by nothing else are destroyed while the factories and the
    // open segments are still in place.
    DropCaches();
    DropFactories();
    DropSegments(true);
    cKRAutoLock hold(mSegmentLock);
    if (cIKRDBSegment* cacheSegment = std::exchange(mCacheSegment, nullptr)) {
        // The cache segment is held apart from mSegments, so DropSegments does not reach it and it
        // is flushed and closed here.
        cacheSegment->Flush();
        cacheSegment->Close();
        cacheSegment->Shutdown();
        cacheSegment->Release();
    }
    return true;
}

bool cKRPersistResourceManager::OnIdle(uint32_t idle) {
    cKRAutoLock hold(mCacheLock);
    for (cIKRResourceCache* cache : mCaches) cache->OnIdle(idle);
    return true;
}

// --- Getting, creating and caching ----------------------------------------------------

bool cKRPersistResourceManager::GetResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                                            uint32_t value2) {
    // A null segment means that the registered segments are searched in order.
    return GetResourceFromSegment(key, iid, out, value1, value2, nullptr);
}

bool cKRPersistResourceManager::GetResourceFromSegment(const cKRResKey& key, uint32_t iid, void** out,
                                                       uint32_t value1, uint32_t value2, cIKRDBSegment* segment) {
    // The caches are asked first even when the caller names a segment, so a cached resource is
    // returned whichever segment it came from.
    if (FindCachedResource(key, iid, out)) return true;
    cKRAutoRef<cIKRPersistResource> resource;
    // The load asks for the base resource interface because that is what the caches store. The
    // caller's iid is asked for at the end.
    if (!LoadResource(key, cIKRPersistResource::kIID, resource.ReceiveVoid(), value1, value2, segment)) return false;
    // Another thread may have cached its own copy meanwhile: then this one is refused
    // by the caches and lives on through the caller alone.
    AddToCaches(key, resource);
    // This query gives the caller a reference of its own, as the local one ends on return. When
    // iid is not answered the call fails, though the loaded resource may stay cached.
    return resource->QueryInterface(iid, out);
}

bool cKRPersistResourceManager::LoadResourceUncached(const cKRResKey& key, uint32_t iid, void** out,
                                                     uint32_t value1, uint32_t value2) {
    cKRAutoRef<cIKRPersistResource> resource;
    // The caches are neither searched nor filled, so the result goes to the caller alone.
    if (!LoadResource(key, cIKRPersistResource::kIID, resource.ReceiveVoid(), value1, value2, nullptr)) return false;
    return resource->QueryInterface(iid, out);
}

uint32_t cKRPersistResourceManager::TakeNewInstance() {
    // The counter has its own lock, so taking a number does not depend on which other locks the
    // caller holds.
    cKRAutoLock hold(mNewResourceLock);
    return mNextInstance++;
}

bool cKRPersistResourceManager::CreateNewResource(uint32_t type, uint32_t iid, void** out, uint32_t value1,
                                                  uint32_t value2) {
    cKRAutoLock hold(mCacheLock);
    // Two calls in a row differ in the instance word: with the counter at 7 they get 7 and 8 in
    // the same group, and the last word is 0.
    const cKRResKey key{type, mNewGroup, TakeNewInstance(), 0};
    return CreateResource(key, iid, out, value1, value2);
}

bool cKRPersistResourceManager::CreateResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                                               uint32_t value2) {
    // CreateNewResource already holds this lock and AddToCaches takes it again, so it must allow
    // nested locking by one thread. The factory lock is taken inside it, so code holding the
    // factory lock must not wait for this one.
    cKRAutoLock hold(mCacheLock);
    cKRAutoRef<cIKRPersistResource> resource;
    if (!CreateEmptyResource(key, cIKRPersistResource::kIID, resource.ReceiveVoid(), value1, value2) || !resource)
        return false;
    // The factory is told only the type, so the resource learns its key here, even if no cache
    // accepts it afterwards.
    resource->SetKey(key);
    // Asking before caching means a resource that lacks the wanted interface is dropped without
    // leaving an entry behind.
    if (!resource->QueryInterface(iid, out)) return false;
    AddToCaches(key, resource);
    return true;
}

bool cKRPersistResourceManager::AddResource(cIKRPersistResource* resource) {
    if (!resource) return false;
    // The lock spans the test and the insertion, so no other thread can add the same key in
    // between.
    cKRAutoLock hold(mCacheLock);
    cKRResKey key;
    resource->GetKey(&key);
    // All caches are asked, because AddToCaches stops at the first that accepts the key while a
    // different one may already hold it.
    if (IsCached(key)) return false;
    return AddToCaches(key, resource);
}

bool cKRPersistResourceManager::AddResourceWithKey(const cKRResKey& key, cIKRPersistResource* resource) {
    if (!resource) return false;
    // The key is written before the duplicate test, so the resource keeps it even when it is then
    // refused.
    resource->SetKey(key);
    return AddResource(resource);
}

bool cKRPersistResourceManager::RemoveResource(const cKRResKey& key) {
    cKRAutoLock hold(mCacheLock);
    for (cIKRResourceCache* cache : mCaches)
        if (cache->Contains(key)) return cache->Remove(key);
    return false;
}

bool cKRPersistResourceManager::IsCached(const cKRResKey& key) {
    cKRAutoLock hold(mCacheLock);
    return std::any_of(mCaches.begin(), mCaches.end(), [&](cIKRResourceCache* cache) { return cache->Contains(key); });
}

bool cKRPersistResourceManager::FindCachedResource(const cKRResKey& key, uint32_t iid, void** out) {
    cKRAutoLock hold(mCacheLock);
    for (cIKRResourceCache* cache : mCaches) {
        cKRAutoRef<cIKRPersistResource> resource;
        // The first cache with the key decides. If its resource does not answer iid the search
        // ends with false and no later cache is tried.
        if (cache->Find(key, resource.Receive())) return resource->QueryInterface(iid, out);
    }
    return false;
}

bool cKRPersistResourceManager::AddToCaches(const cKRResKey& key, cIKRPersistResource* resource) {
    if (!resource) return false;
    cKRAutoLock hold(mCacheLock);
    for (cIKRResourceCache* cache : mCaches) {
        // Caches are tried in list order. The default cache accepts all keys while it has no
        // filter, so with it in front, caches added later receive only what its filter refuses.
        if (!cache->Accepts(key)) continue;
        // The result of Insert is not passed on: true means that a cache accepts the key, which
        // may already have an entry there.
        cache->Insert(key, resource);
        return true;
    }
    return false;
}

bool cKRPersistResourceManager::CreateEmptyResource(const cKRResKey& key, uint32_t iid, void** out,
                                                    uint32_t value1, uint32_t value2) {
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    if (!GetFactoryForKey(key, factory.Receive())) return false;
    return factory->CreateResource(key.mType, iid, out, value1, value2);
}

// --- Loading and saving ---------------------------------------------------------------

namespace {

// The factory, the segment and the record of LoadResource.
bool LoadThroughFactory(cKRPersistResourceManager& manager, const cKRResKey& key, uint32_t iid, void** out,
                        uint32_t value1, uint32_t value2, cIKRDBSegment* segment) {
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    if (!manager.GetFactoryForKey(key, factory.Receive())) return false;
    cKRAutoRef<cIKRDBSegment> holder(segment);
    // A segment named by the caller is used directly, without asking whether it has the record.
    // The search runs only when none was named.
    if (!holder && !manager.FindSegmentForKey(key, holder.Receive())) {
        // Some resources have no record of their own: a key factory makes them from the
        // key (a label is an entry of a string set).
        cKRAutoRef<cIKRPersistResourceKeyFactory> keyed;
        if (segment || !factory->QueryInterface(cIKRPersistResourceKeyFactory::kIID, keyed.ReceiveVoid())) return false;
        return keyed->CreateResourceForKey(key, iid, out, value1, value2);
    }
    return manager.LoadFromSegment(key, factory, holder, iid, out, value1, value2);
}

}  // namespace

// Loads nest (a graph record loads its dependencies while it is read): one nested deeper
// than the limit fails with the reason, and a key that failed within this thread's
// outermost load fails again at once.
bool cKRPersistResourceManager::LoadResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                                             uint32_t value2, cIKRDBSegment* segment) {
    cKRResourceLoadScope scope;
    // This test comes before the depth test, so a key already refused for depth is not logged
    // again when it is asked for once more.
    if (scope.HasFailed(key)) return false;
    if (scope.IsTooDeep()) {
        cBQDebugMessage(kLoadMessageLevel, kLoadMessageSource, __LINE__)
            .Log(kLoadLogGroup, kKRLogError, "Cannot load resource with %s: loads nested %u deep, the limit is %u\n",
                 KRResKeyText(key).c_str(), scope.GetDepth(), cKRResourceLoadScope::kMaxDepth);
        scope.SetFailed(key);
        return false;
    }
    if (LoadThroughFactory(*this, key, iid, out, value1, value2, segment)) return true;
    // A missing factory, a missing record and a failed read are all remembered alike.
    scope.SetFailed(key);
    return false;
}

bool cKRPersistResourceManager::LoadFromSegment(const cKRResKey& key, cIKRPersistResourceFactory* factory,
                                                cIKRDBSegment* segment, uint32_t iid, void** out, uint32_t value1,
                                                uint32_t value2) {
    if (!factory || !segment) return false;
    cKRAutoRef<cIKRDBRecord> record;
    if (!segment->OpenRecord(key, record.Receive(), kAccessRead)) {
        // A failed open may still have handed out a record, which must then be given back to the
        // segment.
        if (record) segment->AbortRecord(record);
        return false;
    }
    cKRAutoRef<cIKRPersistResource> resource;
    if (!factory->CreateFromRecord(record, cIKRPersistResource::kIID, resource.ReceiveVoid(), value1, value2)) {
        segment->AbortRecord(record);
        return false;
    }
    // The factory receives the record but not the key, so the key is set once reading is done.
    resource->SetKey(key);
    // The answer is kept until the record is closed. A refused iid does not abort the record,
    // since reading it succeeded.
    const bool answered = resource->QueryInterface(iid, out);
    segment->CloseRecord(record);
    return answered;
}

bool cKRPersistResourceManager::SaveResources(const cKRResKeyList& keys, cIKRDBSegment* segment) {
    // One failure does not stop the rest from being saved, and an empty list counts as success.
    bool all = true;
    for (const cKRResKey& key : keys)
        if (!SaveResourceByKey(key, segment)) all = false;
    return all;
}

bool cKRPersistResourceManager::SaveResourceByKey(const cKRResKey& key, cIKRDBSegment* segment) {
    cKRAutoRef<cIKRPersistResource> resource;
    // A resource not yet cached is loaded from the registered segments first. Saving by key can
    // therefore copy a record from one segment into another.
    if (!GetResource(key, cIKRPersistResource::kIID, resource.ReceiveVoid(), 0, 0)) return false;
    return SaveResource(resource, key, segment);
}

bool cKRPersistResourceManager::SaveResource(cIKRPersistResource* resource, const cKRResKey& key,
                                             cIKRDBSegment* segment) {
    if (!resource || !segment) return false;
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    // The factory follows the type the resource reports, not the type word of the key it is saved
    // under.
    if (!GetFactoryForResource(resource, factory.Receive())) return false;
    // One key decides both whether a record exists and which record is written.
    cKRAutoRef<cIKRDBRecord> record;
    bool opened = false;
    if (segment->HasRecord(key))
        opened = segment->OpenRecord(key, record.Receive(), kAccessReadWrite) && record->SetSize(0);
    else
        opened = segment->CreateRecord(key, record.Receive());
    // Each step runs only if the one before it succeeded, so success is reported only after the
    // record has been closed.
    if (opened && factory->WriteResource(resource, record) && segment->CloseRecord(record)) return true;
    // Access mode 0 is taken to mean that the record is no longer open, as after a close that
    // ended in failure, so only a record with a mode left is aborted.
    if (record && record->GetAccessMode() != 0) segment->AbortRecord(record);
    return false;
}

// --- Keys -----------------------------------------------------------------------------

bool cKRPersistResourceManager::HasRecord(const cKRResKey& key) {
    cKRAutoLock hold(mSegmentLock);
    return std::any_of(mSegments.begin(), mSegments.end(),
                       [&](cIKRDBSegment* segment) { return segment->HasRecord(key); });
}

uint32_t cKRPersistResourceManager::GetCachedKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) {
    cKRAutoLock hold(mCacheLock);
    uint32_t count = 0;
    // The counts are added up, so a key held by two caches can be counted and listed twice.
    for (cIKRResourceCache* cache : mCaches) count += cache->ListKeys(list, filter);
    return count;
}

uint32_t cKRPersistResourceManager::GetCachedKeysOfType(cKRResKeyList* list, uint32_t type) {
    cKRResKeyFilterType filter(type);
    return GetCachedKeys(list, &filter);
}

uint32_t cKRPersistResourceManager::GetKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) {
    cKRAutoLock hold(mSegmentLock);
    uint32_t count = 0;
    // Duplicates between segments are not removed here either, although FindSegmentForKey would
    // use only the first segment with the record.
    for (cIKRDBSegment* segment : mSegments) count += segment->GetRecordKeys(list, filter);
    return count;
}

uint32_t cKRPersistResourceManager::GetKeysOfType(cKRResKeyList* list, uint32_t type) {
    cKRResKeyFilterType filter(type);
    return GetKeys(list, &filter);
}

// --- Factories ------------------------------------------------------------------------

bool cKRPersistResourceManager::RegisterFactory(uint32_t classId, uint32_t type,
                                                cIKRPersistResourceFactory* factory) {
    cKRAutoRef<cIKRPersistResourceFactory> holder(factory);
    if (!holder) {
        // Without a given factory, one is created from the class id. This happens before the
        // factory lock is taken, so the new object's construction does not run under it.
        cIKRCOM* com = KRGetCOM();
        if (!com || !com->CreateInstance(classId, cIKRPersistResourceFactory::kIID, holder.ReceiveVoid()) || !holder)
            return false;
    }
    cKRAutoLock hold(mFactoryLock);
    // Detach hands the holder's reference to the map. Registering class C for types T1 and T2
    // leaves two factories under C and C under both types; lookups for either type then use the
    // first factory.
    AddEntry(mFactories, classId, holder.Detach());
    AddEntry(mTypes, type, classId);
    return true;
}

bool cKRPersistResourceManager::UnregisterFactory(uint32_t classId) {
    std::vector<cIKRPersistResourceFactory*> dropped;
    {
        cKRAutoLock hold(mFactoryLock);
        auto it = mFactories.find(classId);
        if (it == mFactories.end()) return false;
        // The factories are moved out so that their release, which may run other code, happens
        // after the lock is gone.
        dropped = std::move(it->second);
        mFactories.erase(it);
        for (auto type = mTypes.begin(); type != mTypes.end();) {
            // Every mention of the class goes, including repeated ones. A type listing C1, C2 is
            // left with C2 after C1 is removed, and C2 then serves it; a type with no class left
            // is erased.
            std::erase(type->second, classId);
            type = type->second.empty() ? mTypes.erase(type) : std::next(type);
        }
    }
    for (cIKRPersistResourceFactory* factory : dropped) factory->Release();
    return true;
}

bool cKRPersistResourceManager::GetFactoryForType(uint32_t type, cIKRPersistResourceFactory** out) {
    cKRAutoLock hold(mFactoryLock);
    auto classes = mTypes.find(type);
    if (classes == mTypes.end() || classes->second.empty()) return false;
    // Only the first class of the type and its first factory are considered; later ones act as
    // successors after an unregistration.
    auto factory = mFactories.find(classes->second.front());
    if (factory == mFactories.end() || factory->second.empty()) return false;
    *out = factory->second.front();
    (*out)->AddRef();
    return true;
}

bool cKRPersistResourceManager::GetFactoryForKey(const cKRResKey& key, cIKRPersistResourceFactory** out) {
    return GetFactoryForType(key.mType, out);
}

bool cKRPersistResourceManager::GetFactoryForResource(cIKRPersistResource* resource,
                                                      cIKRPersistResourceFactory** out) {
    return resource && GetFactoryForType(resource->GetType(), out);
}

uint32_t cKRPersistResourceManager::GetFactoryCount() {
    cKRAutoLock hold(mFactoryLock);
    uint32_t count = 0;
    // Factories are counted, not types or classes, so a class registered twice adds 2.
    for (const auto& [classId, entries] : mFactories) count += uint32_t(entries.size());
    return count;
}

cIKRPersistResourceFactory* cKRPersistResourceManager::GetFactoryByIndex(uint32_t index) {
    cKRAutoLock hold(mFactoryLock);
    for (const auto& [classId, entries] : mFactories) {
        // The index runs through the lists as if they were joined. With lists of 2 and 3 entries,
        // index 3 passes the first, becomes 1 and picks the second entry of the next. No reference
        // is added, and a registration may change the order.
        if (index < entries.size()) return entries[index];
        index -= uint32_t(entries.size());
    }
    return nullptr;
}

// --- Segments -------------------------------------------------------------------------

bool cKRPersistResourceManager::PlaceSegment(cIKRDBSegment* segment, bool front) {
    if (!segment) return false;
    cKRAutoLock hold(mSegmentLock);
    // A new segment gets the list's one reference. A segment already present is only moved and
    // keeps the reference it has: placing C in front of A, B, C gives C, A, B. The erase relies on
    // the set and the list having the same members.
    if (mHeldSegments.insert(segment).second)
        segment->AddRef();
    else
        mSegments.erase(std::find(mSegments.begin(), mSegments.end(), segment));
    if (front)
        mSegments.push_front(segment);
    else
        mSegments.push_back(segment);
    return true;
}

// Segments are searched front to back, so a record here hides records with the same key in the
// segments behind it.
bool cKRPersistResourceManager::AddSegmentFront(cIKRDBSegment* segment) { return PlaceSegment(segment, true); }

bool cKRPersistResourceManager::AddSegmentBack(cIKRDBSegment* segment) { return PlaceSegment(segment, false); }

bool cKRPersistResourceManager::RemoveSegment(cIKRDBSegment* segment) {
    {
        cKRAutoLock hold(mSegmentLock);
        if (mHeldSegments.erase(segment) == 0) return false;
        mSegments.erase(std::find(mSegments.begin(), mSegments.end(), segment));
    }
    // Released outside the lock, as this may be the last reference. The segment is neither flushed
    // nor closed, which stays with the caller.
    segment->Release();
    return true;
}

bool cKRPersistResourceManager::ContainsSegment(cIKRDBSegment* segment) {
    cKRAutoLock hold(mSegmentLock);
    return mHeldSegments.count(segment) != 0;
}

bool cKRPersistResourceManager::FlushSegments() {
    cKRAutoLock hold(mSegmentLock);
    // Flushing goes on after a failure so that the remaining segments still get written. The cache
    // segment has its own call, FlushCacheSegment.
    bool all = true;
    for (cIKRDBSegment* segment : mSegments)
        if (!segment->Flush()) all = false;
    return all;
}

bool cKRPersistResourceManager::FindSegmentByID(uint32_t id, cIKRDBSegment** out) {
    cKRAutoLock hold(mSegmentLock);
    for (cIKRDBSegment* segment : mSegments) {
        if (segment->GetSegmentID() != id) continue;
        // The reference is added under the lock, so the segment cannot be removed and destroyed
        // before the caller owns it.
        segment->AddRef();
        *out = segment;
        return true;
    }
    return false;
}

bool cKRPersistResourceManager::FindSegmentForKey(const cKRResKey& key, cIKRDBSegment** out) {
    cKRAutoLock hold(mSegmentLock);
    for (cIKRDBSegment* segment : mSegments) {
        // List order is priority: the first segment with the record is chosen.
        if (!segment->HasRecord(key)) continue;
        segment->AddRef();
        *out = segment;
        return true;
    }
    return false;
}

uint32_t cKRPersistResourceManager::GetSegmentCount() {
    cKRAutoLock hold(mSegmentLock);
    return uint32_t(mSegments.size());
}

cIKRDBSegment* cKRPersistResourceManager::GetSegmentByIndex(uint32_t index) {
    cKRAutoLock hold(mSegmentLock);
    // The pointer comes without a reference, unlike the results of the Find methods and
    // GetSegments.
    return index < mSegments.size() ? mSegments[index] : nullptr;
}

bool cKRPersistResourceManager::ForEachSegment(tKRSegmentCallback callback, void* user) {
    std::vector<cKRAutoRef<cIKRDBSegment>> segments;
    {
        cKRAutoLock hold(mSegmentLock);
        // The copy holds references, so the callback runs without the lock and may add or remove
        // segments. Such changes do not affect the walk already under way.
        segments.assign(mSegments.begin(), mSegments.end());
    }
    bool result = true;
    // The first false ends the walk and becomes the result. With no segments the result is true.
    for (cIKRDBSegment* segment : segments)
        if (!(result = callback(segment, user))) break;
    return result;
}

uint32_t cKRPersistResourceManager::GetSegments(cIKRDBSegment** segments, uint32_t* count) {
    cKRAutoLock hold(mSegmentLock);
    const uint32_t total = uint32_t(mSegments.size());
    // Leaving out either argument just asks how many segments there are.
    if (!segments || !count) return total;
    // On entry count is the room in the array, on return the number written. With 5 segments and
    // room for 3, it writes 3, sets count to 3 and returns 5. The caller must release each segment
    // written.
    const uint32_t filled = std::min(*count, total);
    for (uint32_t i = 0; i < filled; ++i) {
        segments[i] = mSegments[i];
        segments[i]->AddRef();
    }
    *count = filled;
    return total;
}

bool cKRPersistResourceManager::OpenRecordForKey(const cKRResKey& key, cIKRDBRecord** out, bool write) {
    cKRAutoRef<cIKRDBSegment> segment;
    if (!FindSegmentForKey(key, segment.Receive())) return false;
    // Only existing records are opened, and opening for writing does not shorten them as
    // SaveResource does.
    return segment->OpenRecord(key, out, write ? kAccessReadWrite : kAccessRead);
}

bool cKRPersistResourceManager::CloseRecordAndRelease(cIKRDBRecord* record) {
    if (!record) return false;
    // The result is taken before the release, which may destroy the record.
    const bool closed = record->Close();
    record->Release();
    return closed;
}

// --- Caches ---------------------------------------------------------------------------

bool cKRPersistResourceManager::AddCache(cIKRResourceCache* cache) {
    if (!cache) return false;
    cKRAutoLock hold(mCacheLock);
    // A cache can be listed only once, and adding it again does not move it, unlike a segment.
    if (std::find(mCaches.begin(), mCaches.end(), cache) != mCaches.end()) return false;
    cache->AddRef();
    mCaches.push_back(cache);
    return true;
}

bool cKRPersistResourceManager::RemoveCache(cIKRResourceCache* cache) {
    cKRAutoLock hold(mCacheLock);
    auto it = std::find(mCaches.begin(), mCaches.end(), cache);
    if (it == mCaches.end()) return false;
    mCaches.erase(it);
    // The cache is not purged, so it keeps its resources for as long as someone else holds it.
    cache->Release();
    return true;
}

bool cKRPersistResourceManager::AreCachesEnabled() {
    cKRAutoLock hold(mCacheLock);
    // One enabled cache is enough for true; an empty list gives false.
    return std::any_of(mCaches.begin(), mCaches.end(), [](cIKRResourceCache* cache) { return cache->IsEnabled(); });
}

void cKRPersistResourceManager::SetCachesEnabled(bool enabled) {
    cKRAutoLock hold(mCacheLock);
    for (cIKRResourceCache* cache : mCaches) cache->SetEnabled(enabled);
}

bool cKRPersistResourceManager::FlushUnusedCaches() {
    cKRAutoLock hold(mCacheLock);
    bool evicted = false;
    // All caches are flushed, even after one has already evicted something.
    for (cIKRResourceCache* cache : mCaches)
        if (cache->FlushUnused()) evicted = true;
    return evicted;
}

void cKRPersistResourceManager::SetCacheSegment(cIKRDBSegment* segment) {
    cKRAutoLock hold(mSegmentLock);
    // Referencing the new segment first keeps it alive when it is the one already set. Null just
    // drops the old one.
    if (segment) segment->AddRef();
    if (cIKRDBSegment* old = std::exchange(mCacheSegment, segment)) old->Release();
}

void cKRPersistResourceManager::FlushCacheSegment() {
    cKRAutoLock hold(mSegmentLock);
    if (mCacheSegment) mCacheSegment->Flush();
}
