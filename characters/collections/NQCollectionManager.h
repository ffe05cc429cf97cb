#pragma once
#include "catalogs/records/NQCatalogService.h"
#include "characters/collections/INQCollectionManager.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/resources/IShape.h"

#include <cstdint>
#include <map>
#include <vector>

class cIKRPersistResourceManager;
class cIKRPersistResourceFactory;

// The collection manager service. Init registers the resource factory of character
// descriptions, collections and bin entries and joins the tick list; everything else
// starts at the first call that needs the registry: the built-in collections are made in
// "CustomCollections.package" in the user's Collections/ folder, and the packages lying
// in the Bins/, Downloads/, SavedZums/ and Collections/ folders become its sources.
class cNQCollectionManager final : public cKRSystemService, public cINQCollectionManager {
public:
    static constexpr uint32_t kCLSID = 0x2c4f295b;
    static constexpr uint32_t kServiceID = kNQCollectionManagerServiceID;
    // Group of new keys that have none, and of the built-in collections.
    static constexpr uint32_t kDefaultGroup = 0x0c4f4019;
    static constexpr uint32_t kBuiltInGroup = 0x0ffefefe;
    static constexpr uint32_t kBuiltInInstanceBase = 0x0ffe0000;
    // Tag of the resource manager's side cache: an entry's bin key (type, group, instance).
    static constexpr uint32_t kBinSideCacheTag = 0x6d754ff5;
    // Polls of a waiting build stage before it moves on.
    static constexpr uint32_t kDefaultStepBudget = 9;
    static constexpr const char* kCustomPackageName = "CustomCollections";

    cNQCollectionManager();
    // Class factory: a new manager with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;

    cINQCollection* FindBuiltInCollection(uint32_t kind) override;
    bool AddCollection(cINQCollection* collection, cIKRDBSegment* segment) override;
    bool AddBinEntry(cINQBinCatalog* entry, cIKRDBSegment* segment) override;
    bool SaveCollections() override;
    void Reset() override;
    bool RemoveCollection(cINQCollection* collection) override;
    bool RemoveBinEntry(cINQBinCatalog* entry) override;
    uint32_t RescanSegments() override;
    uint32_t GetCollectionCount() override;
    void GetCollectionsOfKind(tNQCollectionList& out, uint32_t kindMask) override;
    void GetCollections(tNQCollectionList& out, cINQItemFilter* filter) override;
    void SortCollections() override;
    void GetBinEntries(tNQBinEntryList& out, cINQCollection* collection, cINQItemFilter* filter,
                       bool append) override;
    void GetBinEntriesOfCollections(tNQBinEntryList& out, cINQItemFilter* collectionFilter,
                                    cINQItemFilter* entryFilter) override;
    void GetBinEntriesOfKind(tNQBinEntryList& out, uint32_t kindMask, cINQItemFilter* entryFilter) override;
    void GetSortedBinEntries(cINQCollection* collection, tNQBinEntryList& out, cINQItemFilter* filter) override;
    bool HasBinEntries(cINQItemFilter* filter, cINQCollection* collection) override;
    bool AnyCollectionHasBinEntries(cINQItemFilter* filter, uint32_t kindMask) override;
    bool AddSegment(cIKRDBSegment* segment, bool scan) override;
    bool RemoveSegment(cIKRDBSegment* segment) override;
    bool HasSegment(cIKRDBSegment* segment) override;
    void ClearPending() override;
    bool TakePending(uint32_t key, cINQCharacterBuilder** out, bool finish) override;
    bool GetPending(uint32_t key, cINQCharacterBuilder** out, bool finish) override;
    bool IsPendingDone(uint32_t key) override;
    void AddPending(uint32_t key, cINQCharacterBuilder* character, uint32_t partSet) override;
    void GetSegmentPaths(std::vector<cKRString>& out) override;
    void SetCacheEnabled(bool on) override;
    void SetBinOrderMode(int32_t mode) override;
    uint32_t GetNextSortIndex(const cKRResKey& collection) override;

    // Tests replace the id generator (which waits for the next second).
    void SetIdSource(tNQCatalogIdSource source) { mIds = std::move(source); }
    bool IsInitialized() const { return mInitialized; }
    int32_t GetBinOrderMode() const { return mEntryOrderMode; }
    bool NeedsSort() const { return mNeedsSort; }
    const tNQCollectionList& GetBuiltInCollections() const { return mBuiltIns; }
    // The step budget every manager's waiting stages share.
    static uint32_t GetStepBudget() { return sStepBudget; }

    // A pending build's state word: stage in bits 0-7, part set in bits 8-23, step count
    // in bits 24-31; kPendingDone when finished.
    static constexpr uint32_t kPendingDone = 0xffffffffu;

private:
    ~cNQCollectionManager() override;

    struct sPendingBuild {
        uint32_t key;
        uint32_t state;
    };
    // What a build keeps between its steps besides the state word.
    struct sPendingCharacter {
        cKRAutoRef<cINQCharacterBuilder> character;
        cKRAutoRef<cICompositionTreeNode> model;
        std::vector<cKRAutoRef<cIShape>> shapes;
        size_t shapeIndex = 0;
    };

    void EnsureInitialized();
    void MakeBuiltInCollections(cIKRDBSegment* segment);
    void AddDirectorySegments(uint32_t directoryId);
    void AddSegmentsIn(const cKRString& folder);
    void ScanSegmentForCollections(cIKRDBSegment* segment);
    // The entries of the segment, of one collection when given, the filter accepts.
    void ScanSegmentForEntries(cIKRDBSegment* segment, cINQCollection* collection, cINQItemFilter* filter,
                               tNQBinEntryList& out);
    void Register(cINQCollection* collection);
    void SortIfNeeded();
    void RebuildRanks();
    void RebuildEntryCache();
    // The next free instance of the key (the counter moved past ids the manager holds).
    void AllocateInstance(cIKRPersistResourceManager& manager, cKRResKey& key);
    // Keeps the side cache's bin of an entry in step with the entry written or removed.
    void UpdateBinSideCache(const cKRResKey& entry, const cKRResKey* bin);
    // One step of the build at index; kPendingDone when it has ended.
    uint32_t StepPending(sPendingBuild& build);
    void RemovePendingBuild(uint32_t key);
    sPendingBuild* FindPendingBuild(uint32_t key);
    // Steps the build until it is done.
    void FinishPending(uint32_t key);

    bool mInitialized = false;
    uint32_t mScannedCollections = 0;
    std::vector<cKRAutoRef<cIKRDBSegment>> mSegments;
    bool mNeedsSort = true;
    uint32_t mInstanceCounter = 0;
    tNQCollectionList mSorted;
    std::map<uint32_t, std::map<uint32_t, cKRAutoRef<cINQCollection>>> mByGroup;
    tNQCollectionList mBuiltIns;
    std::vector<sPendingBuild> mPendingBuilds;
    std::map<uint32_t, sPendingCharacter> mPendingCharacters;
    std::map<cKRResKey, tNQBinEntryList> mEntryCache;
    bool mCacheEnabled = false;
    int32_t mEntryOrderMode = 1;
    std::map<cKRResKey, uint32_t> mRanks;
    tNQCatalogIdSource mIds = NQNewComponentId;
    cKRAutoRef<cIKRPersistResourceFactory> mFactory;

    static uint32_t sStepBudget;
};
