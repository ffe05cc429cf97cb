/*
 * Writes collections and bin entries to package segments and keeps the resource manager, the
 * registered collections and the entry cache in step with them. Adding first completes the key,
 * then picks a segment, saves the record and updates the caches; removing deletes the record and
 * then takes the object out of the caches. The entry cache maps a bin's key to its sorted entries
 * and is touched only while mCacheEnabled is set.
 */
#include "characters/collections/NQCollectionManager.h"

#include "catalogs/records/NQResKeyProperties.h"
#include "characters/collections/INQBinCatalog.h"
#include "characters/collections/INQCollection.h"
#include "characters/collections/NQBinCatalog.h"
#include "characters/collections/NQCollection.h"
#include "characters/collections/NQCollectionOrder.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/segments/KRDBSegment.h"

#include <algorithm>

namespace {

// Takes every cached entry of the key out of the entry cache.
void ForgetCachedEntry(std::map<cKRResKey, tNQBinEntryList>& cache, const cKRResKey& key) {
    for (auto& [bin, list] : cache)
        std::erase_if(list, [&](const cKRAutoRef<cINQBinCatalog>& entry) {
            cKRResKey held;
            entry->GetKey(&held);
            return held == key;
        });
}

}  // namespace

// Group and type must be set before the call, because the whole key is tested against records and
// cached resources. Instance 0, reached when the counter wraps, is skipped: the callers read it as
// not yet assigned.
void cNQCollectionManager::AllocateInstance(cIKRPersistResourceManager& manager, cKRResKey& key) {
    do {
        key.mInstance = ++mInstanceCounter;
    } while (key.mInstance == 0 || manager.HasRecord(key) || manager.IsCached(key));
}

bool cNQCollectionManager::AddCollection(cINQCollection* collection, cIKRDBSegment* segment) {
    EnsureInitialized();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!collection || !KRGetResourceManager(manager.Receive())) return false;
    // Keeps the collection alive through the manager calls below, which may drop other references
    // to it.
    cKRAutoRef<cINQCollection> hold(collection);
    cKRResKey key;
    collection->GetKey(&key);
    if (key.mGroup == 0) key.mGroup = kDefaultGroup;
    key.mType = cNQCollection::kCLSID;
    if (key.mInstance == 0) AllocateInstance(*manager, key);
    cKRAutoRef<cIKRDBSegment> target(segment);
    // Without a segment from the caller, the one already holding the key is used, so a changed
    // collection goes back to its own package; a new one goes to the first of mSegments.
    if (!target && !(manager->FindSegmentForKey(key, target.Receive()) && target)) {
        target.Reset();
        if (!mSegments.empty()) target = mSegments.front();
    }
    if (!target) return false;
    // Has to come before AddResource: removal goes by key and would otherwise take out the
    // collection just added.
    if (target->HasRecord(key)) manager->RemoveResource(key);
    collection->SetKey(key);
    manager->AddResource(collection);
    if (!manager->SaveResource(collection, key, target)) return false;
    Register(collection);
    target->Flush();
    // An existing list of entries is left alone; a collection not cached yet starts with an empty
    // one.
    if (mCacheEnabled) mEntryCache.try_emplace(key);
    return true;
}

bool cNQCollectionManager::AddBinEntry(cINQBinCatalog* entry, cIKRDBSegment* segment) {
    EnsureInitialized();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!entry || !KRGetResourceManager(manager.Receive())) return false;
    cKRAutoRef<cINQBinCatalog> hold(entry);
    const cKRResKey bin = *entry->GetBinKey();
    cKRResKey key;
    entry->GetKey(&key);
    if (key.mGroup == 0) key.mGroup = bin.mGroup ? bin.mGroup : kDefaultGroup;
    key.mType = cNQBinCatalog::kCLSID;
    const bool fresh = key.mInstance == 0;
    if (fresh) AllocateInstance(*manager, key);
    cKRAutoRef<cIKRDBSegment> holder;
    // A fresh instance was just chosen because no record has it, so only an older key can have a
    // record to find.
    if (!fresh) manager->FindSegmentForKey(key, holder.Receive());
    cKRAutoRef<cIKRDBSegment> target(segment);
    if (!target) target = holder;
    // The order of choice is the caller's segment, the one with the entry's old record, the one
    // with its bin, then the first of mSegments.
    if (!target && !(manager->FindSegmentForKey(bin, target.Receive()) && target)) {
        target.Reset();
        if (!mSegments.empty()) target = mSegments.front();
    }
    if (!target) return false;
    entry->SetKey(key);
    // The new record is written over the old one: a failed write leaves the old record
    // where it was. Only once the write succeeded does a record in another package go.
    if (!manager->SaveResource(entry, key, target)) return false;
    if (holder && holder->GetSegmentID() != target->GetSegmentID() && holder->DeleteRecord(key)) holder->Flush();
    if (manager->IsCached(key)) manager->RemoveResource(key);
    manager->AddResource(entry);
    UpdateBinSideCache(key, &bin);
    if (mCacheEnabled) {
        // Searches every bin's list, because the entry may have been in another bin before and
        // would then be listed under both.
        ForgetCachedEntry(mEntryCache, key);
        tNQBinEntryList& list = mEntryCache[bin];
        list.emplace_back(entry);
        NQSortBinEntries(list.begin(), list.end());
    }
    return true;
}

bool cNQCollectionManager::RemoveCollection(cINQCollection* collection) {
    EnsureInitialized();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!collection || !KRGetResourceManager(manager.Receive())) return false;
    cKRAutoRef<cINQCollection> hold(collection);
    cKRResKey key;
    collection->GetKey(&key);
    auto group = mByGroup.find(key.mGroup);
    // Done before the segment is looked up, so a collection without a stored record is also
    // unregistered, although the answer is then false.
    if (group != mByGroup.end() && group->second.erase(key.mInstance) != 0) {
        if (group->second.empty()) mByGroup.erase(group);
        mNeedsSort = true;
    }
    cKRAutoRef<cIKRDBSegment> segment;
    if (!manager->FindSegmentForKey(key, segment.Receive()) || !segment) return false;
    const bool deleted = segment->DeleteRecord(key);
    DeleteUnusedResourceKeyList(segment, key);
    segment->Flush();
    manager->RemoveResource(key);
    if (deleted && mCacheEnabled) mEntryCache.erase(key);
    return deleted;
}

bool cNQCollectionManager::RemoveBinEntry(cINQBinCatalog* entry) {
    EnsureInitialized();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!entry || !KRGetResourceManager(manager.Receive())) return false;
    cKRAutoRef<cINQBinCatalog> hold(entry);
    cKRResKey key;
    entry->GetKey(&key);
    cKRAutoRef<cIKRDBSegment> segment;
    if (!manager->FindSegmentForKey(key, segment.Receive()) || !segment) return false;
    const bool deleted = segment->DeleteRecord(key);
    // True only when the record was deleted and the flush succeeded; the entry cache below depends
    // on both, the side cache on the deletion alone.
    const bool removed = deleted && segment->Flush();
    DeleteUnusedResourceKeyList(segment, key);
    manager->RemoveResource(key);
    if (deleted) UpdateBinSideCache(key, nullptr);
    if (removed && mCacheEnabled) {
        auto cached = mEntryCache.find(*entry->GetBinKey());
        if (cached != mEntryCache.end())
            std::erase_if(cached->second, [&](const cKRAutoRef<cINQBinCatalog>& held) {
                cKRResKey heldKey;
                held->GetKey(&heldKey);
                // Compared by key, so a different object for the same record goes too.
                return heldKey == key;
            });
    }
    return removed;
}

bool cNQCollectionManager::SaveCollections() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    // Without a manager this succeeds only if there is nothing to save.
    if (!KRGetResourceManager(manager.Receive())) return mByGroup.empty();
    bool all = true;
    for (const auto& [group, instances] : mByGroup)
        for (const auto& [instance, collection] : instances) {
            cKRResKey key;
            collection->GetKey(&key);
            cKRAutoRef<cIKRDBSegment> segment;
            if (!manager->FindSegmentForKey(key, segment.Receive()) || !segment) {
                all = false;
                continue;
            }
            // The save stands first in the &&, so that one failure does not stop the remaining
            // collections from being saved.
            all = manager->SaveResource(collection, key, segment) && all;
        }
    return all;
}
