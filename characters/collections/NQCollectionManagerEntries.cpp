/*
 * Finds the bin entries of collections, either by scanning the records of the held segments or
 * from the entry cache, and puts them in order. GetBinEntries makes that choice and the other
 * entry queries build on it. Each cached list is kept sorted, so callers sort a single
 * collection's result only while the cache is off. Scans for one collection also use a side cache
 * of bin keys in the persist system, which spares loading entries that belong elsewhere.
 */
#include "characters/collections/NQCollectionManager.h"

#include "characters/collections/INQBinCatalog.h"
#include "characters/collections/INQCollection.h"
#include "characters/collections/NQBinCatalog.h"
#include "characters/collections/NQCollectionFilters.h"
#include "characters/collections/NQCollectionOrder.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/segments/KRDBSegment.h"

#include <algorithm>

namespace {

constexpr uint32_t kAllKindsMask = 0xffffffffu;
constexpr size_t kBinSideCacheWords = 3;

// Returns an empty pointer when there is no persist system; the callers then do without the side
// cache.
cKRAutoRef<cINQPersistSystem> EntryGameResources() {
    cINQPersistSystem* game = nullptr;
    cKRAutoRef<cINQPersistSystem> hold;
    if (NQGetPersistSystem(&game)) hold.Adopt(game);
    return hold;
}

std::vector<uint32_t> BinSideCacheWords(const cKRResKey& bin) { return {bin.mType, bin.mGroup, bin.mInstance}; }

// Entries of out from first on that the filter accepts (all without one) stay.
void KeepAccepted(tNQBinEntryList& out, size_t first, cINQItemFilter* filter) {
    if (!filter) return;
    // Entries before first are not shown to the filter: with first at 2, the first two stay
    // whatever it would say. remove_if keeps the order of the rest, so a sorted list stays sorted.
    auto end = std::remove_if(out.begin() + ptrdiff_t(first), out.end(),
                              [&](const cKRAutoRef<cINQBinCatalog>& entry) { return !filter->Accept(entry); });
    out.erase(end, out.end());
}

}  // namespace

void cNQCollectionManager::UpdateBinSideCache(const cKRResKey& entry, const cKRResKey* bin) {
    auto game = EntryGameResources();
    if (!game) return;
    // A null bin stores an empty list. The scan trusts only answers of three words, so an empty
    // one makes it load the entry.
    game->SetSideCacheEntry(kBinSideCacheTag, entry, bin ? BinSideCacheWords(*bin) : std::vector<uint32_t>());
}

// Without a collection the entries of all bins are taken and the side cache is neither read nor
// filled.
void cNQCollectionManager::ScanSegmentForEntries(cIKRDBSegment* segment, cINQCollection* collection,
                                                 cINQItemFilter* filter, tNQBinEntryList& out) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!segment || !KRGetResourceManager(manager.Receive())) return;
    auto game = EntryGameResources();
    cKRResKey wanted;
    if (collection) collection->GetKey(&wanted);
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    for (const cKRResKey& key : keys) {
        if (key.mType != cNQBinCatalog::kCLSID) continue;
        bool known = false;
        if (collection && game) {
            std::vector<uint32_t> words;
            if (game->GetSideCacheEntry(kBinSideCacheTag, key, words) && words.size() == kBinSideCacheWords) {
                // Only a bin that differs is certain: a collection with a high instance word
                // still needs the entry's full key, so it is loaded and compared below.
                if (words != BinSideCacheWords(wanted)) continue;
                known = true;
            }
        }
        cKRAutoRef<cINQBinCatalog> entry;
        if (!manager->GetResourceFromSegment(key, cINQBinCatalog::kIID, entry.ReceiveVoid(), 0, 0, segment) || !entry)
            continue;
        if (collection) {
            const cKRResKey bin = *entry->GetBinKey();
            // Stored before the comparison, so entries of other bins are remembered too. If 5 of
            // 100 entries belong to the collection, a first scan loads 100 and a repeat can skip
            // the other 95.
            if (!known && game) game->SetSideCacheEntry(kBinSideCacheTag, key, BinSideCacheWords(bin));
            if (bin != wanted) continue;
        }
        // Runs after the bin test, so the filter sees only entries of the wanted collection.
        if (filter && !filter->Accept(entry)) continue;
        out.push_back(entry);
    }
}

void cNQCollectionManager::GetBinEntries(tNQBinEntryList& out, cINQCollection* collection, cINQItemFilter* filter,
                                         bool append) {
    if (!append) out.clear();
    EnsureInitialized();
    if (!mCacheEnabled) {
        const auto segments = mSegments;
        for (const auto& segment : segments) ScanSegmentForEntries(segment, collection, filter, out);
        return;
    }
    auto appendList = [&](const tNQBinEntryList& list) {
        // The plain copy is right only when there is nothing to keep and nothing to filter;
        // otherwise the list is added at the end and only the added part is filtered.
        if (out.empty() && !filter) {
            out = list;
            return;
        }
        const size_t first = out.size();
        out.insert(out.end(), list.begin(), list.end());
        KeepAccepted(out, first, filter);
    };
    if (collection) {
        cKRResKey key;
        collection->GetKey(&key);
        appendList(mEntryCache[key]);
        return;
    }
    // The lists follow each other in the order of their bin keys. Each is sorted in itself, but
    // the joined result is not.
    for (const auto& [bin, list] : mEntryCache) appendList(list);
}

void cNQCollectionManager::GetBinEntriesOfCollections(tNQBinEntryList& out, cINQItemFilter* collectionFilter,
                                                      cINQItemFilter* entryFilter) {
    EnsureInitialized();
    SortIfNeeded();
    // The walk uses a copy, so it stays valid if mSorted is rebuilt while entries are fetched.
    const tNQCollectionList sorted = mSorted;
    // Mode 0 keeps the entries grouped by collection, in the order of the sorted collections. Only
    // the part just added is sorted, so earlier groups and what the caller already had in the list
    // stay in place.
    if (mEntryOrderMode == 0) {
        for (const auto& collection : sorted) {
            if (collectionFilter && !collectionFilter->Accept(collection)) continue;
            const size_t first = out.size();
            GetBinEntries(out, collection, entryFilter, true);
            if (!mCacheEnabled) NQSortBinEntries(out.begin() + ptrdiff_t(first), out.end());
        }
        return;
    }
    if (collectionFilter) {
        for (const auto& collection : sorted)
            if (collectionFilter->Accept(collection)) GetBinEntries(out, collection, entryFilter, true);
    } else {
        // One pass over all entries instead of one for each collection.
        GetBinEntries(out, nullptr, entryFilter, true);
    }
    // Sorts the whole list by rank, including entries the caller had in it before the call.
    if (out.size() > 1) NQSortBinEntriesRanked(out, mRanks);
}

void cNQCollectionManager::GetBinEntriesOfKind(tNQBinEntryList& out, uint32_t kindMask, cINQItemFilter* entryFilter) {
    // The full mask goes on as no filter at all, which allows the single pass of mode 1. It also
    // lets in a collection of kind 0, which no mask could match.
    if (kindMask == kAllKindsMask) {
        GetBinEntriesOfCollections(out, nullptr, entryFilter);
        return;
    }
    cNQKindMaskFilter kinds(kindMask);
    GetBinEntriesOfCollections(out, &kinds, entryFilter);
}

void cNQCollectionManager::GetSortedBinEntries(cINQCollection* collection, tNQBinEntryList& out,
                                               cINQItemFilter* filter) {
    GetBinEntries(out, collection, filter, false);
    // The cached list of one collection is already sorted, and filtering it does not disturb the
    // order.
    if (!mCacheEnabled && out.size() > 1) NQSortBinEntries(out.begin(), out.end());
}

bool cNQCollectionManager::HasBinEntries(cINQItemFilter* filter, cINQCollection* collection) {
    tNQBinEntryList entries;
    GetBinEntries(entries, collection, filter, false);
    return !entries.empty();
}

bool cNQCollectionManager::AnyCollectionHasBinEntries(cINQItemFilter* filter, uint32_t kindMask) {
    EnsureInitialized();
    SortIfNeeded();
    const tNQCollectionList sorted = mSorted;
    for (const auto& collection : sorted) {
        // The kind is tested first because the call below may scan every segment.
        if (kindMask != kAllKindsMask && (collection->GetKind() & kindMask) == 0) continue;
        if (HasBinEntries(filter, collection)) return true;
    }
    return false;
}

void cNQCollectionManager::RebuildEntryCache() {
    // Returns at once when the call comes from the first rescan, since the flag is already set by
    // then.
    EnsureInitialized();
    mEntryCache.clear();
    SortIfNeeded();
    const tNQCollectionList sorted = mSorted;
    for (const auto& collection : sorted) {
        cKRResKey key;
        collection->GetKey(&key);
        // Creates the list even for a collection without entries, so each registered collection
        // has one after a rebuild.
        tNQBinEntryList& list = mEntryCache[key];
        // Each collection scans each segment: 10 collections and 4 segments make 40 scans.
        for (const auto& segment : mSegments) ScanSegmentForEntries(segment, collection, nullptr, list);
        if (list.size() > 1) NQSortBinEntries(list.begin(), list.end());
    }
}

void cNQCollectionManager::SetCacheEnabled(bool on) {
    if (on == mCacheEnabled) return;
    mCacheEnabled = on;
    if (!on) {
        mEntryCache.clear();
        return;
    }
    // Before the setup nothing is built here; the rescan that ends the setup fills the cache
    // instead.
    if (mInitialized) RebuildEntryCache();
}

uint32_t cNQCollectionManager::GetNextSortIndex(const cKRResKey& collectionKey) {
    tNQBinEntryList entries;
    if (mCacheEnabled) {
        // Uses find so that asking for an unknown collection adds no empty list to the cache.
        auto cached = mEntryCache.find(collectionKey);
        if (cached == mEntryCache.end()) return 0;
        entries = cached->second;
    } else {
        cKRAutoRef<cIKRPersistResourceManager> manager;
        cKRAutoRef<cINQCollection> collection;
        if (!KRGetResourceManager(manager.Receive()) ||
            !manager->GetResource(collectionKey, cINQCollection::kIID, collection.ReceiveVoid(), 0, 0) || !collection)
            return 0;
        GetSortedBinEntries(collection, entries, nullptr);
    }
    if (entries.empty()) return 0;
    // Both ends are compared, so the direction of the order does not matter: ends of 3 and 17 give
    // 18 either way round.
    return 1 + std::max(entries.front()->GetSortIndex(), entries.back()->GetSortIndex());
}
