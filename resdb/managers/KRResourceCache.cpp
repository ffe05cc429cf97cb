/*
 * Caches resources by key and evicts those that only the cache still references. Each entry's node
 * is stored inside the hash map and threaded on one of four circular lists, so lookups and ageing
 * work on the same object. Insert files a node on list 0, Find refreshes it, and Age walks the
 * lists from the front, evicting or promoting. OnIdle reaches Age through AdvanceSchedule, while
 * FlushUnused and Purge call it directly with force. mTick is advanced by passes, so idle time is
 * measured in passes rather than clock time.
 */
#include "resdb/managers/KRResourceCache.h"

#include "framework/com/KRResKeyFilters.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/log/BQDebugMessage.h"
#include "resdb/persist/KRPersistResource.h"

#include <algorithm>
#include <utility>

// Mode 0 keeps entries briefly and promotes early; mode 1 keeps unused entries for 30
// ticks and promotes late; mode 2 ages all lists at one pace.
const cKRResourceCache::tParams cKRResourceCache::kModeTables[3] = {
    {1, 100, 1, 2, 4, 8, 3, 10, 25, 0xFFFFFFFF},
    {30, 100, 1, 2, 3, 4, 60, 30, 30, 0xFFFFFFFF},
    {1, 100, 4, 4, 4, 4, 6, 3, 4, 0xFFFFFFFF},
};

cKRResourceCache::cKRResourceCache() : mMap(kInitialBuckets) {}

cKRResourceCache::~cKRResourceCache() {
    // Owners purge first; whatever is still held is released rather than leaked.
    Clear();
    if (mFilter) mFilter->Release();
}

bool cKRResourceCache::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRResourceCache::kIID)
        return KRAnswerInterface<cIKRResourceCache>(this, out);
    return false;
}

// Leaves the link pointing at itself, so unlinking it a second time changes nothing.
void cKRResourceCache::Unlink(sLink* link) {
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->next = link->prev = link;
}

void cKRResourceCache::PushBack(sLink& head, sLink* link) {
    link->prev = head.prev;
    link->next = &head;
    head.prev->next = link;
    head.prev = link;
}

// With A B C D and stop at C, the list becomes C D A B without visiting the nodes between. stop
// must be on this list.
void cKRResourceCache::RotateFront(sLink& head, sLink* stop) {
    sLink* first = head.next;
    if (first == stop || first == &head) return;
    sLink* last = stop->prev;
    // Cut [first, last] out, then hang it before the head.
    head.next = stop;
    stop->prev = &head;
    first->prev = head.prev;
    last->next = &head;
    head.prev->next = first;
    head.prev = last;
}

void cKRResourceCache::Purge() {
    // The forced pass lets go of unshared entries; Clear then drops the cache's reference to those
    // still in use elsewhere.
    Age(kListCount, true, kUnlimited);
    Clear();
}

void cKRResourceCache::SetFilter(cIKRResKeyFilter* filter) {
    // Referenced before the old filter is released, so setting the same filter again cannot free
    // it.
    if (filter) filter->AddRef();
    if (cIKRResKeyFilter* old = std::exchange(mFilter, filter)) old->Release();
}

bool cKRResourceCache::Find(const cKRResKey& key, cIKRPersistResource** out) {
    auto it = mMap.find(key);
    if (it == mMap.end()) return false;
    sNode* node = &it->second;
    if (!node->resource) {
        Evict(node);
        return false;
    }
    // Only the idle time restarts: level and survivals stay, so being found does not itself
    // promote an entry.
    node->idleSince = mTick;
    node->inUse = 1;
    Unlink(node);
    PushBack(mLists[node->level], node);
    node->resource->AddRef();
    *out = node->resource;
    return true;
}

bool cKRResourceCache::Insert(const cKRResKey& key, cIKRPersistResource* resource) {
    KR_ASSERT(resource);
    if (!resource) return false;
    auto [it, added] = mMap.try_emplace(key);
    // A duplicate stops here, before the resource gains a reference or has its key changed.
    if (!added) return false;
    resource->AddRef();
    resource->SetKey(key);
    sNode* node = &it->second;
    node->resource = resource;
    node->mapKey = key;
    // A new node also has inUse set, so the first pass that finds the resource unshared restarts
    // this clock.
    node->idleSince = mTick;
    PushBack(mLists[0], node);
    ++mEntryCount;
    return true;
}

bool cKRResourceCache::Remove(const cKRResKey& key) {
    auto it = mMap.find(key);
    if (it == mMap.end()) return false;
    Evict(&it->second);
    return true;
}

bool cKRResourceCache::Contains(const cKRResKey& key) { return mMap.count(key) != 0; }

bool cKRResourceCache::Accepts(const cKRResKey& key) { return !mFilter || mFilter->IsAccepted(&key); }

uint32_t cKRResourceCache::ListKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) {
    uint32_t count = 0;
    for (const auto& [mapKey, node] : mMap) {
        if (!node.resource) continue;
        // The resource's own key: it may have been changed since it was cached.
        cKRResKey key;
        node.resource->GetKey(&key);
        if (filter && !filter->IsAccepted(&key)) continue;
        if (list) list->push_back(key);
        ++count;
    }
    return count;
}

uint32_t cKRResourceCache::ListKeysOfType(cKRResKeyList* list, uint32_t type) {
    cKRResKeyFilterType filter(type);
    return ListKeys(list, &filter);
}

bool cKRResourceCache::OnIdle(uint32_t) {
    if (mEnabled) AdvanceSchedule(false);
    return true;
}

bool cKRResourceCache::FlushUnused() {
    ++mTick;
    bool evicted = false;
    // Releasing one resource can drop the last outside reference to another that an earlier step
    // of the pass had to keep, so passes repeat while they evict.
    for (int pass = 0; pass < 8; ++pass) {
        if (!Age(kListCount, true, kUnlimited)) break;
        evicted = true;
    }
    return evicted;
}

void cKRResourceCache::Clear() {
    for (sLink& head : mLists) {
        while (head.next != &head) {
            auto* node = static_cast<sNode*>(head.next);
            Unlink(node);
            if (node->resource) node->resource->Release();
            node->resource = nullptr;
        }
    }
    mMap.clear();
    mEntryCount = 0;
}

void cKRResourceCache::SetMode(uint32_t mode) {
    if (mode < std::size(kModeTables)) mParams = &kModeTables[mode];
}

bool cKRResourceCache::AdvanceSchedule(bool flag) {
    const tParams& params = *mParams;
    uint32_t lists = 0;
    // The counters carry like digits: a list's counter advances only when the one before it
    // reaches its period and resets. Age then gets one list more than the number that carried.
    // With periods 1, 2, 4, 8, step 1 ages lists 0 and 1, step 2 ages lists 0 to 2, and step 8
    // ages all four.
    while (lists < kListCount) {
        uint32_t& counter = mPeriodCounters[lists];
        ++counter;
        if (counter < params[kFirstPeriod + lists] && !(lists == 0 && flag)) break;
        counter = 0;
        ++lists;
    }
    return Age(lists + 1, false, params[kListBudget]);
}

void cKRResourceCache::Evict(sNode* node) {
    if (cIKRPersistResource* resource = std::exchange(node->resource, nullptr)) resource->Release();
    // The node lives in its map entry, so it must leave its list before the erase destroys it.
    // Callers must not touch the node afterwards.
    Unlink(node);
    --mEntryCount;
    // The node is the map's entry under the key it was inserted with, so the entry goes
    // even when the resource's own key was changed since.
    mMap.erase(node->mapKey);
}

void cKRResourceCache::FollowResourceKey(sNode* node) {
    cKRResKey key;
    node->resource->GetKey(&key);
    // Another entry under the key stays the one Find answers.
    if (key == node->mapKey || mMap.count(key) != 0) return;
    // The entry moves to the new key without moving the node: lists keep pointing at it.
    auto entry = mMap.extract(node->mapKey);
    entry.key() = key;
    node->mapKey = key;
    mMap.insert(std::move(entry));
}

bool cKRResourceCache::Age(uint32_t listCount, bool force, uint32_t budget) {
    if (!force && mEntryCount <= mLimit) return false;
    // AdvanceSchedule asks for five lists when all four counters carry, at step 64 with periods 1,
    // 2, 4, 8.
    listCount = std::min(listCount, kListCount);
    const tParams& params = *mParams;
    const uint32_t minIdle = params[kMinIdleTicks];
    bool evicted = false;
    for (uint32_t k = 0; k < listCount; ++k) {
        sLink& head = mLists[k];
        sLink* link = head.next;
        for (uint32_t examined = 0; link != &head && examined < budget; ++examined) {
            // Read now, because the node may be destroyed by Evict or moved to another list below.
            sLink* next = link->next;
            auto* node = static_cast<sNode*>(link);
            const uint32_t count = node->resource ? node->resource->GetRefCount() : 0;
            // One reference is the cache's own, so a higher count means someone else holds the
            // resource. The first pass that finds it unshared again starts the idle time, which
            // therefore runs from that pass and not from the actual release.
            if (count > 1) {
                node->inUse = 1;
            } else if (node->inUse) {
                node->inUse = 0;
                node->idleSince = mTick;
            }
            // With a minimum of 1, an entry marked idle at tick 5 stays at tick 6 (1 > 1 fails)
            // and can go at tick 7. Force skips the wait but still spares held resources.
            if (count <= 1 && (force || mTick - node->idleSince > minIdle)) {
                Evict(node);
                evicted = true;
                if (!force && mEntryCount <= mLimit) {
                    ++mTick;
                    return true;
                }
            } else if (k + 1 < kListCount && ++node->survivals >= uint8_t(params[kFirstPromotion + k])) {
                // Survivals count for held and idle entries alike; with a threshold of 3 the third
                // one promotes. The node joins the back of the next list, so the same pass may
                // examine it again there. Entries on the last list stay there.
                Unlink(node);
                PushBack(mLists[k + 1], node);
                node->survivals = 0;
                node->level = uint8_t(k + 1);
                FollowResourceKey(node);
            }
            link = next;
        }
        // Budget spent before the end: the next pass starts with the first node not seen.
        if (link != &head) RotateFront(head, link);
    }
    ++mTick;
    return evicted;
}

int32_t cKRResourceCache::GetLevel(const cKRResKey& key) const {
    auto it = mMap.find(key);
    return it == mMap.end() ? -1 : it->second.level;
}
