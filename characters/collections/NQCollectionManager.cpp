/*
 * Keeps a registry of the collections stored in a set of package segments, and moves pending
 * builds forward from the tick list. The count and list queries go through EnsureInitialized,
 * which on its first run makes the built-in collections, gathers the segments of the source
 * folders and scans them. A scan passes what it loads to Register, which files it by group and
 * instance and marks the sorted list as stale. Readers of mSorted therefore call SortIfNeeded
 * first, which also renews the ranks taken from that list. OnTick works on separate state, the
 * list of pending builds.
 */
#include "characters/collections/NQCollectionManager.h"

#include "characters/collections/INQBinCatalog.h"
#include "characters/collections/INQCollection.h"
#include "characters/collections/NQCharacterResourceFactory.h"
#include "characters/collections/NQCollectionFilters.h"
#include "characters/collections/NQCollectionOrder.h"
#include "characters/builder/INQCharacterBuilder.h"
#include "content/INQPackageMetadata.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "resdb/segments/KRDBSegment.h"

namespace {

constexpr const char* kCollectionLogGroup = "CollectionManager";
constexpr int32_t kCollectionMessageLevel = 8;
constexpr uint32_t kCollectionsDirectory = 0x8d470e6b;
constexpr uint32_t kBinsDirectory = 0x8c4f2dba;
// The folders whose packages are searched, in this order.
constexpr uint32_t kCollectionSourceDirectories[] = {kBinsDirectory, kNQDirDownloads, kNQDirSavedZums,
                                                     kCollectionsDirectory};
// The kinds of the built-in collections, in the order they are made.
constexpr uint32_t kBuiltInKinds[] = {1, 2, 4, 8, 16, 32, 64, 128};
// A collection that carries this value is given a product during the scan where one can be told; a
// collection with another value keeps its own.
constexpr uint16_t kCollectionUnknownProduct = 0xffff;

void LogCollectionSkipped(const cKRResKey& key, const char* reason) {
    cBQDebugMessage(kCollectionMessageLevel, __FILE__, __LINE__)
        .Log(kCollectionLogGroup, kKRLogWarning, "collection %08x-%08x-%08x skipped: %s\n", unsigned(key.mType),
             unsigned(key.mGroup), unsigned(key.mInstance), reason);
}

// The outcome of the lookup is not reported apart from the pointer, so callers test the pointer
// for empty before they use it.
cKRAutoRef<cIKRPersistResourceManager> CollectionResources() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    KRGetResourceManager(manager.Receive());
    return manager;
}

// The text with '/' separators and one at its end.
cKRString CollectionFolderForm(const cKRString& path) {
    cKRString folder(path);
    // Both sides of the comparison in AddSegmentsIn pass through here, so a difference in
    // separators or a missing one at the end does not hide a match.
    KRSetPathSeparators(folder, '/');
    return folder;
}

}  // namespace

uint32_t cNQCollectionManager::sStepBudget = cNQCollectionManager::kDefaultStepBudget;

cNQCollectionManager::cNQCollectionManager() : cKRSystemService(kServiceID, kNQCatalogServicePriority) { Reset(); }

cNQCollectionManager::~cNQCollectionManager() { Reset(); }

cIKRUnknown* cNQCollectionManager::Create() { return static_cast<cIKRSystemService*>(new cNQCollectionManager); }

bool cNQCollectionManager::QueryInterface(uint32_t iid, void** out) {
    if (iid == cINQCollectionManager::kIID) return KRAnswerInterface<cINQCollectionManager>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cNQCollectionManager::Init() {
    if (!cKRSystemService::Init()) return false;
    if (auto manager = CollectionResources()) {
        // Adopt takes the pointer without counting it, so the AddRef below supplies the reference
        // that mFactory later gives up.
        mFactory.Adopt(static_cast<cKRPersistResourceFactory*>(cNQCharacterResourceFactory::Create()));
        mFactory->AddRef();
        for (uint32_t type : cNQCharacterResourceFactory::Types())
            manager->RegisterFactory(cNQCharacterResourceFactory::kCLSID, type, mFactory);
    }
    // The tick list is joined even when there is no resource manager, and Init still succeeds
    // then.
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->AddToTickList(this);
    return true;
}

// The registry lets go of its collections and builds before the factory reference is dropped and
// the base service shuts down.
bool cNQCollectionManager::Shutdown() {
    Reset();
    mFactory.Reset();
    return cKRSystemService::Shutdown();
}

bool cNQCollectionManager::OnTick(uint32_t tick) {
    // One step per build, from the front, while the builds only wait: a build that ends or
    // moves to another stage ends the walk, so a tick does one piece of real work.
    size_t i = 0;
    while (i < mPendingBuilds.size()) {
        // A build can already be marked done when the walk reaches it. Dropping it counts as the
        // work of this tick.
        if (mPendingBuilds[i].state == kPendingDone) {
            mPendingBuilds.erase(mPendingBuilds.begin() + ptrdiff_t(i));
            break;
        }
        // The stage is read before the step because StepPending gets the build by reference and
        // may change its state. Only the low byte counts: going from 0x01000502 to 0x02000502
        // stays in stage 2, so the walk moves on to the next build, while going to 0x00000503 ends
        // it.
        const uint32_t stage = mPendingBuilds[i].state & 0xff;
        const uint32_t state = StepPending(mPendingBuilds[i]);
        if (state == kPendingDone) {
            mPendingBuilds.erase(mPendingBuilds.begin() + ptrdiff_t(i));
            break;
        }
        if ((state & 0xff) != stage) break;
        ++i;
    }
    return cKRSystemService::OnTick(tick);
}

// Returns the registry to its state before the first query, so the next query runs the whole setup
// again. The cache switch, the order mode, the id source and the factory are kept; with the cache
// on, that setup fills it again.
void cNQCollectionManager::Reset() {
    mPendingBuilds.clear();
    mPendingCharacters.clear();
    mEntryCache.clear();
    mSegments.clear();
    mByGroup.clear();
    mSorted.clear();
    mRanks.clear();
    mBuiltIns.clear();
    mInitialized = false;
    mScannedCollections = 0;
    mNeedsSort = true;
}

// --- Lazy initialization ------------------------------------------------------------------

void cNQCollectionManager::EnsureInitialized() {
    if (mInitialized) return;
    // Set before the work, not after it: RescanSegments below calls back into this method while
    // the flag is false, and the two would call each other without end.
    mInitialized = true;
    // Without an id source, or when it fails, the counter starts at 0.
    if (!mIds || !mIds(&mInstanceCounter)) mInstanceCounter = 0;
    cKRString folder;
    cINQPersistSystem* game = nullptr;
    // When one of these conditions fails, no built-in collections are made, but the source folders
    // below are still searched.
    if (NQGetDirectoryPath(kCollectionsDirectory, &folder) && !folder.IsEmpty() && KREnsureDirectory(folder) &&
        NQGetPersistSystem(&game)) {
        cKRAutoRef<cINQPersistSystem> hold;
        hold.Adopt(game);
        cKRAutoRef<cIKRResKeyMapper> mapper;
        if (game->OpenPackage(cIKRResKeyMapper::kIID, mapper.ReceiveVoid(), kNQOriginUserData, folder,
                              cKRString(kCustomPackageName), kNQKindPackage, true) &&
            mapper && mapper->GetSegment()) {
            // The built-in collections are written before the scan at the end of this method, so
            // that scan already meets their records.
            MakeBuiltInCollections(mapper->GetSegment());
            AddSegment(mapper->GetSegment(), false);
        } else {
            cBQDebugMessage(kCollectionMessageLevel, __FILE__, __LINE__)
                .Log(kCollectionLogGroup, kKRLogWarning, "\"%s%s.package\" does not open\n", folder.CStr(),
                     kCustomPackageName);
        }
    }
    // Segments are only gathered here, without a scan, and the single rescan afterwards reads them
    // all. The custom package may turn up again in its own folder; AddSegment then sees that it is
    // held.
    for (uint32_t directory : kCollectionSourceDirectories) AddDirectorySegments(directory);
    RescanSegments();
}

void cNQCollectionManager::MakeBuiltInCollections(cIKRDBSegment* segment) {
    auto manager = CollectionResources();
    if (!manager) return;
    bool written = false;
    for (uint32_t kind : kBuiltInKinds) {
        // The kind is added to the base instance, which gives each built-in collection a fixed
        // key: kind 4 has instance 0x0ffe0004 and kind 128 has 0x0ffe0080. A later run finds the
        // stored record by the same key.
        const cKRResKey key(cNQCollectionKeyFilter::kType, kBuiltInGroup, kBuiltInInstanceBase + kind, 0);
        cKRAutoRef<cINQCollection> collection;
        if (!manager->GetResource(key, cINQCollection::kIID, collection.ReceiveVoid(), 0, 0) || !collection) {
            collection.Reset();
            cIKRCOM* com = KRGetCOM();
            if (!com || !com->CreateInstance(cNQCollectionKeyFilter::kType, cINQCollection::kIID,
                                             collection.ReceiveVoid()) ||
                !collection)
                continue;
            collection->SetKey(key);
            collection->SetKind(kind);
            // A failed write is only logged. The object still joins the resource manager and
            // mBuiltIns, so the collection can be used until the registry is reset.
            if (!manager->SaveResource(collection, key, segment)) LogCollectionSkipped(key, "the write failed");
            // The scan then finds this object, so the built-in and the registered one are one.
            manager->AddResource(collection);
            written = true;
        }
        mBuiltIns.emplace_back(collection);
    }
    // One flush covers the whole set, and none happens when every kind was found.
    if (written) segment->Flush();
}

void cNQCollectionManager::AddDirectorySegments(uint32_t directoryId) {
    if (!CollectionResources()) return;
    if (NQDirectoryExists(directoryId)) {
        tNQPathList general;
        NQGetDirectoryPathList(directoryId, &general, true, true);
        for (const cKRString& folder : general) AddSegmentsIn(folder);
    }
    // This list is asked for even when the directory does not exist. A folder named by both lists
    // does no harm, since AddSegment keeps a segment once.
    tNQPathList all;
    NQGetDirectoryPathList(directoryId, &all, true, false);
    for (const cKRString& folder : all) AddSegmentsIn(folder);
}

// Opens nothing itself: it picks, from the segments the resource manager already has, those whose
// package lies directly in the folder. A package in a subfolder is taken only when that subfolder
// is passed too.
void cNQCollectionManager::AddSegmentsIn(const cKRString& folder) {
    auto manager = CollectionResources();
    if (!manager || folder.IsEmpty() || !KRDirectoryExists(folder)) return;
    const cKRString wanted = CollectionFolderForm(folder);
    for (uint32_t i = 0, count = manager->GetSegmentCount(); i < count; ++i) {
        cIKRDBSegment* segment = manager->GetSegmentByIndex(i);
        cKRString path, location;
        if (!segment || !segment->GetPath(path) || !KRGetDirectoryPart(path, location)) continue;
        if (KRComparePathText(CollectionFolderForm(location), wanted) == 0) AddSegment(segment, false);
    }
}

// --- Segments -----------------------------------------------------------------------------

bool cNQCollectionManager::AddSegment(cIKRDBSegment* segment, bool scan) {
    if (!segment) return false;
    if (HasSegment(segment)) return true;
    mSegments.emplace_back(segment);
    if (!scan) return true;
    ScanSegmentForCollections(segment);
    if (mCacheEnabled) {
        tNQBinEntryList entries;
        ScanSegmentForEntries(segment, nullptr, nullptr, entries);
        // Collects the bins that gained entries, so only their lists are sorted again. Three new
        // entries in two bins cost two sorts, however many bins the cache holds.
        std::map<cKRResKey, bool> touched;
        for (auto& entry : entries) {
            mEntryCache[*entry->GetBinKey()].push_back(entry);
            touched[*entry->GetBinKey()] = true;
        }
        for (const auto& [bin, unused] : touched) {
            tNQBinEntryList& list = mEntryCache[bin];
            NQSortBinEntries(list.begin(), list.end());
        }
    }
    return true;
}

bool cNQCollectionManager::HasSegment(cIKRDBSegment* segment) {
    if (!segment) return false;
    // Segments are compared by id, so two different pointers with the same id count as one
    // segment.
    const uint32_t id = segment->GetSegmentID();
    for (const auto& held : mSegments)
        if (held->GetSegmentID() == id) return true;
    return false;
}

bool cNQCollectionManager::RemoveSegment(cIKRDBSegment* segment) {
    if (!segment) return false;
    const uint32_t id = segment->GetSegmentID();
    for (auto held = mSegments.begin(); held != mSegments.end(); ++held) {
        if ((*held)->GetSegmentID() != id) continue;
        // This must come before the erase below, because the segment is still asked which records
        // it has. erase_if keeps the order of the remaining entries, so the lists stay sorted.
        if (mCacheEnabled) {
            for (auto& [bin, list] : mEntryCache)
                std::erase_if(list, [&](const cKRAutoRef<cINQBinCatalog>& entry) {
                    cKRResKey key;
                    entry->GetKey(&key);
                    return (*held)->HasRecord(key);
                });
        }
        mSegments.erase(held);
        return true;
    }
    return false;
}

// Appends to the list and does not start the setup, so before the first query it may add nothing.
void cNQCollectionManager::GetSegmentPaths(std::vector<cKRString>& out) {
    for (const auto& segment : mSegments) {
        cKRString path;
        segment->GetPath(path);
        out.push_back(path);
    }
}

// --- Collections --------------------------------------------------------------------------

void cNQCollectionManager::ScanSegmentForCollections(cIKRDBSegment* segment) {
    auto manager = CollectionResources();
    if (!manager || !segment) return;
    cKRAutoRef<cNQCollectionKeyFilter> filter(new cNQCollectionKeyFilter);
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, filter);
    if (keys.empty()) return;
    // The product depends only on the path of the package, so it is looked up once and used for
    // all records of the segment.
    uint16_t product = kCollectionUnknownProduct;
    bool answered = false;
    cKRString path;
    cKRAutoRef<cINQPackageMetadata> metadata;
    if (cIKRFrameWork* framework = KRGetFrameWork())
        framework->GetSystemService(kNQPackageMetadataServiceID, cINQPackageMetadata::kIID, metadata.ReceiveVoid());
    if (metadata && segment->GetPath(path) && !path.IsEmpty())
        answered = metadata->FindRegistryForPath(path, product);
    for (const cKRResKey& key : keys) {
        cKRAutoRef<cINQCollection> collection;
        if (!manager->GetResourceFromSegment(key, cINQCollection::kIID, collection.ReceiveVoid(), 0, 0, segment) ||
            !collection) {
            LogCollectionSkipped(key, "the record does not load as a collection");
            continue;
        }
        // With 0xffff in the record, the product of the package wins if the registry gave one;
        // otherwise a built-in collection gets 0 and the rest stay at 0xffff.
        if (collection->GetProduct() == kCollectionUnknownProduct) {
            if (answered)
                collection->SetProduct(product);
            else if (key.mGroup == kBuiltInGroup)
                collection->SetProduct(0);
        }
        Register(collection);
        // Counts loaded records, not distinct collections: a key present in two segments adds 2
        // here but has one place in mByGroup.
        ++mScannedCollections;
    }
}

void cNQCollectionManager::Register(cINQCollection* collection) {
    cKRResKey key;
    collection->GetKey(&key);
    // The collection registered last under a group and instance replaces the one before it, so the
    // order of mSegments decides between packages that hold the same key.
    mByGroup[key.mGroup][key.mInstance] = collection;
    // Any registration changes the sorted list, not only one that opens a new group: a
    // new collection in a known group would otherwise be missing from it.
    mNeedsSort = true;
}

uint32_t cNQCollectionManager::RescanSegments() {
    if (!mInitialized) {
        // The setup ends by calling this method again with the flag set, so the count is already
        // there and a second scan is not needed.
        EnsureInitialized();
        return mScannedCollections;
    }
    mScannedCollections = 0;
    // The copy holds its own references, so the loop stays valid if mSegments changes while
    // records load.
    const auto segments = mSegments;
    for (const auto& segment : segments) ScanSegmentForCollections(segment);
    if (mScannedCollections != 0) mNeedsSort = true;
    // Comes after the scan because the cache is built from the sorted list of registered
    // collections.
    if (mCacheEnabled) RebuildEntryCache();
    return mScannedCollections;
}

void cNQCollectionManager::SortIfNeeded() {
    if (mNeedsSort) SortCollections();
}

void cNQCollectionManager::SortCollections() {
    // The list is refilled in key order, by group and then instance, before it is sorted.
    mSorted.clear();
    for (const auto& [group, instances] : mByGroup)
        for (const auto& [instance, collection] : instances) mSorted.push_back(collection);
    NQSortCollections(mSorted);
    mNeedsSort = false;
    RebuildRanks();
}

void cNQCollectionManager::RebuildRanks() {
    mRanks.clear();
    // Ranks serve only order mode 1, so in mode 0 the map stays empty. They are copies: a sort
    // index changed on a collection shows up here at the next rebuild.
    if (mEntryOrderMode != 1) return;
    for (const auto& collection : mSorted) {
        cKRResKey key;
        collection->GetKey(&key);
        mRanks[key] = collection->GetSortIndex();
    }
}

uint32_t cNQCollectionManager::GetCollectionCount() {
    EnsureInitialized();
    SortIfNeeded();
    return uint32_t(mSorted.size());
}

void cNQCollectionManager::GetCollectionsOfKind(tNQCollectionList& out, uint32_t kindMask) {
    out.clear();
    EnsureInitialized();
    SortIfNeeded();
    for (const auto& collection : mSorted)
        if (collection->GetKind() & kindMask) out.push_back(collection);
}

void cNQCollectionManager::GetCollections(tNQCollectionList& out, cINQItemFilter* filter) {
    out.clear();
    EnsureInitialized();
    SortIfNeeded();
    if (!filter) {
        out = mSorted;
        return;
    }
    for (const auto& collection : mSorted)
        if (filter->Accept(collection)) out.push_back(collection);
}

// Wants the exact kind, unlike the mask queries, so 5 finds nothing among the single-bit kinds.
// The reference stays with mBuiltIns.
cINQCollection* cNQCollectionManager::FindBuiltInCollection(uint32_t kind) {
    EnsureInitialized();
    for (const auto& collection : mBuiltIns)
        if (collection->GetKind() == kind) return collection;
    return nullptr;
}

void cNQCollectionManager::SetBinOrderMode(int32_t mode) {
    // Values other than 0 and 1 are ignored and leave the mode as it was.
    if (mode == mEntryOrderMode || (mode != 0 && mode != 1)) return;
    mEntryOrderMode = mode;
    // If a sort is still due, it rebuilds the ranks itself with the new mode; otherwise they have
    // to be brought up to date now.
    if (!mNeedsSort) RebuildRanks();
}
