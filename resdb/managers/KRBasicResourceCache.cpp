/*
 * Stores resources by key and keeps one counted reference for each entry. Insert takes that
 * reference, Find adds a separate one for the caller, and Remove, Age and Clear give the cache's
 * own back. Eviction goes through Age, reached from idle ticks once enabled or from FlushUnused at
 * any time. Nothing here locks; the resource manager calls in under its own cache lock.
 */
#include "resdb/managers/KRBasicResourceCache.h"

#include "framework/com/KRResKeyFilters.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/log/BQDebugMessage.h"
#include "resdb/persist/KRPersistResource.h"

#include <utility>

cKRBasicResourceCache::cKRBasicResourceCache() : mMap(kInitialBuckets) {}

cKRBasicResourceCache::~cKRBasicResourceCache() {
    Clear();
    if (mFilter) mFilter->Release();
}

bool cKRBasicResourceCache::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRResourceCache::kIID)
        return KRAnswerInterface<cIKRResourceCache>(this, out);
    return false;
}

void cKRBasicResourceCache::SetFilter(cIKRResKeyFilter* filter) {
    // The new filter is referenced before the old one is released, so setting the same filter
    // again cannot destroy it.
    if (filter) filter->AddRef();
    if (cIKRResKeyFilter* old = std::exchange(mFilter, filter)) old->Release();
}

bool cKRBasicResourceCache::Find(const cKRResKey& key, cIKRPersistResource** out) {
    auto it = mMap.find(key);
    if (it == mMap.end() || !it->second) return false;
    it->second->AddRef();
    *out = it->second;
    return true;
}

bool cKRBasicResourceCache::Insert(const cKRResKey& key, cIKRPersistResource* resource) {
    KR_ASSERT(resource);
    if (!resource) return false;
    // An existing entry for the key is left as it is. The reference is taken only after a
    // successful insertion, so a refused resource needs no release.
    auto [it, added] = mMap.try_emplace(key, resource);
    if (!added) return false;
    resource->AddRef();
    resource->SetKey(key);
    return true;
}

bool cKRBasicResourceCache::Remove(const cKRResKey& key) {
    auto it = mMap.find(key);
    if (it == mMap.end()) return false;
    cIKRPersistResource* resource = it->second;
    // The entry goes before the release, so code run by a last release no longer finds the key.
    mMap.erase(it);
    if (resource) resource->Release();
    return true;
}

bool cKRBasicResourceCache::Accepts(const cKRResKey& key) { return !mFilter || mFilter->IsAccepted(&key); }

uint32_t cKRBasicResourceCache::ListKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) {
    uint32_t count = 0;
    for (const auto& [mapKey, resource] : mMap) {
        if (!resource) continue;
        cKRResKey key;
        // Filters see the key the resource reports, not the map's key. A null list still yields
        // the count.
        resource->GetKey(&key);
        if (mFilter && !mFilter->IsAccepted(&key)) continue;
        if (filter && !filter->IsAccepted(&key)) continue;
        if (list) list->push_back(key);
        ++count;
    }
    return count;
}

uint32_t cKRBasicResourceCache::ListKeysOfType(cKRResKeyList* list, uint32_t type) {
    cKRResKeyFilterType filter(type);
    return ListKeys(list, &filter);
}

bool cKRBasicResourceCache::OnIdle(uint32_t) {
    if (!mEnabled) return true;
    if (++mIdleCount > kIdleTicksPerAge) {
        mIdleCount = 0;
        Age();
    }
    return true;
}

bool cKRBasicResourceCache::FlushUnused() {
    bool evicted = false;
    // Evicting one resource may drop its references to others already passed over, which only a
    // further pass can evict. A pass that evicts nothing ends the loop.
    for (int pass = 0; pass < kMaxFlushPasses && Age(); ++pass) evicted = true;
    return evicted;
}

void cKRBasicResourceCache::Clear() {
    // Empty the map before releasing: a resource's destructor may come back here.
    auto entries = std::move(mMap);
    mMap = decltype(mMap)(kInitialBuckets);
    for (auto& [key, resource] : entries)
        if (resource) resource->Release();
}

bool cKRBasicResourceCache::Age() {
    bool evicted = false;
    for (auto it = mMap.begin(); it != mMap.end();) {
        cIKRPersistResource* resource = it->second;
        // A count of 1 is the cache's own reference.
        if (resource && resource->GetRefCount() > 1) {
            ++it;
            continue;
        }
        it = mMap.erase(it);
        if (resource) resource->Release();
        evicted = true;
    }
    return evicted;
}
