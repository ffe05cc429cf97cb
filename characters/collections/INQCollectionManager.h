#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <vector>

class cIKRDBSegment;
class cIKRPersistResource;
class cINQBinCatalog;
class cINQCharacterBuilder;
class cINQCollection;

// Chooses collections or bin entries for the enumerations of the collection manager.
class cINQItemFilter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcec03a70;
    virtual bool Accept(cIKRPersistResource* item) = 0;
};

// Chooses resource keys.
class cINQKeyFilter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8865cd89;
    virtual bool Accept(const cKRResKey& key) = 0;
};

using tNQCollectionList = std::vector<cKRAutoRef<cINQCollection>>;
using tNQBinEntryList = std::vector<cKRAutoRef<cINQBinCatalog>>;

// Service id of the collection manager.
inline constexpr uint32_t kNQCollectionManagerServiceID = 0x0c4f252f;

// The collection manager: knows every collection (bin) and bin-catalog entry available to
// character creation, keeps the collections sorted, stores new ones with fresh instance
// ids and finishes character builds step by step on the tick. Its work starts at the
// first call that needs it.
class cINQCollectionManager : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2c4f2954;

    // The first built-in collection of the kind; no reference added.
    virtual cINQCollection* FindBuiltInCollection(uint32_t kind) = 0;
    // Stores a collection (its key completed) into the segment, else the one holding its
    // key, else the first source segment.
    virtual bool AddCollection(cINQCollection* collection, cIKRDBSegment* segment) = 0;
    // Stores an entry (its key completed) into the segment, else the one holding its key,
    // else the one holding its bin, else the first source segment.
    virtual bool AddBinEntry(cINQBinCatalog* entry, cIKRDBSegment* segment) = 0;
    // Writes every registered collection back where its key lives; true when all were.
    virtual bool SaveCollections() = 0;
    virtual void Reset() = 0;
    virtual bool RemoveCollection(cINQCollection* collection) = 0;
    virtual bool RemoveBinEntry(cINQBinCatalog* entry) = 0;
    // Scans the source segments for collections again; the number registered.
    virtual uint32_t RescanSegments() = 0;
    virtual uint32_t GetCollectionCount() = 0;
    virtual void GetCollectionsOfKind(tNQCollectionList& out, uint32_t kindMask) = 0;
    virtual void GetCollections(tNQCollectionList& out, cINQItemFilter* filter) = 0;
    virtual void SortCollections() = 0;
    virtual void GetBinEntries(tNQBinEntryList& out, cINQCollection* collection, cINQItemFilter* filter,
                               bool append) = 0;
    // Appends the entries of the collections the filter accepts (all when none).
    virtual void GetBinEntriesOfCollections(tNQBinEntryList& out, cINQItemFilter* collectionFilter,
                                            cINQItemFilter* entryFilter) = 0;
    // The entries of the collections of the kinds in the mask (-1: of all).
    virtual void GetBinEntriesOfKind(tNQBinEntryList& out, uint32_t kindMask, cINQItemFilter* entryFilter) = 0;
    virtual void GetSortedBinEntries(cINQCollection* collection, tNQBinEntryList& out, cINQItemFilter* filter) = 0;
    virtual bool HasBinEntries(cINQItemFilter* filter, cINQCollection* collection) = 0;
    virtual bool AnyCollectionHasBinEntries(cINQItemFilter* filter, uint32_t kindMask) = 0;
    // Holds the segment as a source (once per segment id); scan looks for its collections.
    virtual bool AddSegment(cIKRDBSegment* segment, bool scan) = 0;
    virtual bool RemoveSegment(cIKRDBSegment* segment) = 0;
    virtual bool HasSegment(cIKRDBSegment* segment) = 0;
    virtual void ClearPending() = 0;
    // Hands out a pending character and forgets it; with finish its build is completed
    // first. False when the key is unknown, or its build was left unfinished.
    virtual bool TakePending(uint32_t key, cINQCharacterBuilder** out, bool finish) = 0;
    // Hands out a pending character that stays pending; false while its build is
    // unfinished (unless finish completes it) or when the key is unknown.
    virtual bool GetPending(uint32_t key, cINQCharacterBuilder** out, bool finish) = 0;
    virtual bool IsPendingDone(uint32_t key) = 0;
    // Builds the character's model step by step on the tick (part set: the outfit
    // category to assemble).
    virtual void AddPending(uint32_t key, cINQCharacterBuilder* character, uint32_t partSet) = 0;
    virtual void GetSegmentPaths(std::vector<cKRString>& out) = 0;
    virtual void SetCacheEnabled(bool on) = 0;
    // 0: entries sorted per collection; 1: entries of several collections sorted together
    // by collection rank. Other values are ignored.
    virtual void SetBinOrderMode(int32_t mode) = 0;
    // One past the larger sort index of the collection's first and last sorted entries;
    // 0 when it has none.
    virtual uint32_t GetNextSortIndex(const cKRResKey& collection) = 0;
};
