/*
 * Runs the game's resource manager service: it builds the caches, registers factories, tracks
 * package segments and passes prefetch requests to a loader that may be absent. Init sets these up
 * in order, OnTick drives the loader and the periodic flush, and PreAppShutdown and Shutdown take
 * things down again, partly repeating each other's steps. Cache searches, loads and record opens
 * go to the base class between two events for the listeners. Segments are held in several
 * containers and indexes that have to change together under SegmentListLock, while the caches and
 * the listener list have locks of their own.
 */
#include "resdb/packagesets/NQPersistSystem.h"

#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRResKeyFilters.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/threads/KRAutoLock.h"
#include "platform/AsciiCase.h"
#include "resdb/managers/KRBasicResourceCache.h"
#include "resdb/segments/KRDBMemoryRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/persist/KRGroupResourceFile.h"
#include "resdb/managers/KRResourceCache.h"
#include "resdb/packagesets/NQPersistSpecLoaderThread.h"

#include <algorithm>
#include <string_view>

namespace {

// Passed with events that concern no single resource, such as cache work or a listener being
// added.
constexpr cKRResKey kNoKey{0, 0, 0, 0};

// Class ids of the game's resource factories, and the types each serves, in the order
// they are registered (the first registration of a type answers).
constexpr uint32_t kGenericFactoryCLSID = 0xaba91d51;
constexpr uint32_t kStringSetFactoryCLSID = 0xdb4cb1e8;

// One row per resource type; a class that serves several types appears in several rows.
struct sFactoryBinding {
    uint32_t classId;
    uint32_t type;
};

// Where a type is four letters, the first letter is the top byte: 'TTAB' is 0x54, 0x54, 0x41,
// 0x42.
constexpr sFactoryBinding kFactoryBindings[] = {
    {0xaba91de9, 0x54544142},  // 'TTAB'
    {0xcc3113e4, 0x2c310f46},
    {0xac870753, 0x8c870733},
    {0xac870757, 0x8c870743},
    {kGenericFactoryCLSID, 0x4f424a44},  // 'OBJD'
    {kGenericFactoryCLSID, 0x42434f4e},  // 'BCON'
    {kGenericFactoryCLSID, 0x43415252},  // 'CARR'
    {kGenericFactoryCLSID, 0x42484156},  // 'BHAV'
    {kGenericFactoryCLSID, 0x54524545},  // 'TREE'
    {kGenericFactoryCLSID, 0x4f424a66},  // 'OBJf'
    {kGenericFactoryCLSID, 0x0c06b721},
    {kGenericFactoryCLSID, 0xabd0dc63},
    {kGenericFactoryCLSID, 0xabcb5da4},
    {kGenericFactoryCLSID, 0x4e474248},  // 'NGBH'
    {kGenericFactoryCLSID, 0x0bf999e7},
    {kGenericFactoryCLSID, 0xcc2a6a34},
    {kGenericFactoryCLSID, 0xaace2efb},
    {kGenericFactoryCLSID, 0x46414d49},  // 'FAMI'
    {kGenericFactoryCLSID, 0x46414d68},  // 'FAMh'
    {kGenericFactoryCLSID, 0xcc8a6a69},
    {kGenericFactoryCLSID, 0xac8a7a2e},
    {kGenericFactoryCLSID, 0x54415454},  // 'TATT'
    {kGenericFactoryCLSID, 0xac506764},
    {kGenericFactoryCLSID, 0x53494d49},  // 'SIMI'
    {kStringSetFactoryCLSID, 0x53545223},  // 'STR#'
    {kStringSetFactoryCLSID, 0x43545353},  // 'CTSS'
    {kStringSetFactoryCLSID, 0x54544173},  // 'TTAs'
    {kGenericFactoryCLSID, 0xcd8b6498},
    {kGenericFactoryCLSID, 0x2db5c0f4},
    {kGenericFactoryCLSID, 0x6db6f410},
    {kStringSetFactoryCLSID, 0x46414d73},  // 'FAMs'
};

constexpr char kVersionSigName[] = "Version.sig";

}  // namespace

// The constructing thread is recorded as the main thread, so the object has to be created there.
cNQPersistSystem::cNQPersistSystem() : mMainThreadId(std::this_thread::get_id()) {}

cNQPersistSystem::~cNQPersistSystem() = default;

// The object is returned with one reference already counted, which the caller has to release.
cNQPersistSystem* cNQPersistSystem::Make() {
    auto* manager = new cNQPersistSystem;
    manager->AddRef();
    return manager;
}

bool cNQPersistSystem::QueryInterface(uint32_t iid, void** out) {
    if (iid == cINQPersistSystem::kIID) return KRAnswerInterface<cINQPersistSystem>(this, out);
    if (iid == cIKRFrameWorkHook::kIID) return KRAnswerInterface<cIKRFrameWorkHook>(this, out);
    if (iid == cIKRGroupNameRegistry::kIID) return KRAnswerInterface<cIKRGroupNameRegistry>(this, out);
    return cKRPersistResourceManager::QueryInterface(iid, out);
}

// --- Service ----------------------------------------------------------------------------

bool cNQPersistSystem::Init() {
    // The caches come first and the built-in sets last, so the default kind, the factories and the
    // loader are settled before EnterBuiltInSets runs.
    CreateCaches();
    FindVersionSig();
    RegisterFactories();
    StartSpecLoader();
    if (cIKRFrameWork* framework = KRGetFrameWork()) {
        framework->AddToTickList(this);
        // Remembered so that Shutdown removes the hook only if the framework accepted it.
        mHookAdded = framework->AddHook(this);
    }
    // Zero switches the periodic flush in OnTick off; the timer runs anyway, so an interval set
    // later is compared with time already counted.
    mFlushInterval = 0;
    mFlushTimer.SetMode(cBQTimer::kMilliseconds);
    mFlushTimer.Start();
    EnterBuiltInSets();
    return true;
}

bool cNQPersistSystem::Start() { return true; }

// False when no segment has the key or the segment gives no stamp. The auto reference keeps the
// segment alive during the query.
bool cNQPersistSystem::GetKeyRecordStamp(const cKRResKey& key, uint32_t& stamp) {
    cKRAutoRef<cIKRDBSegment> segment;
    return FindSegmentForKey(key, segment.Receive()) && segment->GetRecordStamp(key, stamp);
}

void cNQPersistSystem::CreateCaches() {
    // The holder's reference ends with the lambda, so the filter lives on only through a reference
    // the cache takes in SetFilter.
    auto filtered = [](cIKRResourceCache* cache, cIKRResKeyFilter* filter) {
        cKRAutoRef<cIKRResKeyFilter> holder(filter);
        cache->SetFilter(holder);
    };
    cKRAutoRef<cKRResourceCache> general(new cKRResourceCache);
    cKRAutoRef<cKRResourceCache> objects(new cKRResourceCache);
    objects->SetMode(2);
    filtered(objects, new cKRResKeyFilterObjectTypes);
    cKRAutoRef<cKRResourceCache> stringSets(new cKRResourceCache);
    filtered(stringSets, new cKRResKeyFilterStringSetType);
    stringSets->SetLimit(100);
    stringSets->SetMode(1);
    cKRAutoRef<cKRBasicResourceCache> behaviour(new cKRBasicResourceCache);
    filtered(behaviour, new cKRResKeyFilterBehaviorTypes);
    // The position here fixes the cache number used elsewhere: 1 general, 2 objects, 3 string
    // sets, 4 behaviour. Only the general cache has no filter. AgeCaches casts the first three to
    // cKRResourceCache, so another class must not be put in those places.
    mCaches = {general.Get(), objects.Get(), stringSets.Get(), behaviour.Get()};
    for (cIKRResourceCache* cache : mCaches) AddCache(cache);
}

// Numbers start at 1: GetCache(3) returns mCaches[2], the string set cache. The pointer carries no
// reference of its own and is null once DropCaches has run.
cIKRResourceCache* cNQPersistSystem::GetCache(size_t number) const {
    KR_ASSERT(number >= 1 && number <= kCacheCount);
    return mCaches[number - 1].Get();
}

// Runs from both PreAppShutdown and Shutdown; the second pass finds empty entries and skips them.
// Each cache is taken from the base manager before it is purged.
void cNQPersistSystem::DropCaches() {
    for (cKRAutoRef<cIKRResourceCache>& cache : mCaches) {
        if (!cache) continue;
        RemoveCache(cache);
        cache->Purge();
        cache.Reset();
    }
}

void cNQPersistSystem::RegisterFactories() {
    // A class no module registers records no factory; its types stay without one.
    for (const sFactoryBinding& binding : kFactoryBindings) RegisterFactory(binding.classId, binding.type, nullptr);
}

// The game's "Version.sig" in any of its system folders: the first found decides.
void cNQPersistSystem::FindVersionSig() {
    // Without an app, a directory manager or a folder list, the default kind stays as it was.
    cIKRApp* app = KRGetApp();
    cKRAutoRef<cINQDirectoryManager> directories;
    if (!app || !app->QueryInterface(cINQDirectoryManager::kIID, directories.ReceiveVoid())) return;
    tNQPathList folders;
    if (!directories->GetDirectoryPathList(kNQDirSys, &folders, true, false, kNQAllProducts)) return;
    for (const cKRString& folder : folders) {
        cKRString path(folder);
        // The name is appended with no separator between, so the folder strings have to end in
        // one.
        path += kVersionSigName;
        if (!KRFileExists(path)) continue;
        SetDefaultKind(1);
        mVersionSigFound = true;
        return;
    }
}

void cNQPersistSystem::StartSpecLoader() {
    cIKRCOM* com = KRGetCOM();
    // A failure here or in Start leaves mSpecLoader null. That is a supported state: the prefetch
    // methods check for it, and Init goes on.
    if (!com || !com->CreateInstance(cNQPersistSpecLoaderThread::kCLSID, cINQPersistSpecLoader::kIID,
                                     mSpecLoader.ReceiveVoid()))
        return;
    if (!mSpecLoader->Start()) mSpecLoader.Reset();
}

// The worker is stopped before the loader's contents are cleared, so it is not still finishing
// records meanwhile. A second call finds no loader and returns.
void cNQPersistSystem::StopSpecLoader() {
    if (!mSpecLoader) return;
    mSpecLoader->Stop();
    mSpecLoader->Clear();
    mSpecLoader.Reset();
}

// Only empties the loader; it stays in place, so later prefetch requests still reach it.
void cNQPersistSystem::PauseSpecLoader() {
    if (mSpecLoader) mSpecLoader->Clear();
}

// A prefetch is only a hint, so without a loader the request counts as accepted and the caller
// need not handle an error.
bool cNQPersistSystem::PrefetchResource(const cKRResKey& key, bool bypass, bool withDependencies, uint32_t priority,
                                        uint32_t lifetime, uint32_t hold) {
    return !mSpecLoader || mSpecLoader->Request(key, bypass, withDependencies, priority, lifetime, hold);
}

bool cNQPersistSystem::GetPrefetchedResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                                             uint32_t value2, bool* held) {
    // The loader decides how to answer, including on a miss. Without one the resource is loaded
    // directly, and held, which may be null, reports false because nothing was read ahead.
    if (mSpecLoader) return mSpecLoader->Get(key, iid, out, value1, value2, held);
    if (held) *held = false;
    return LoadResourceUncached(key, iid, out, value1, value2);
}

bool cNQPersistSystem::IsPrefetchAvailable(const cKRResKey& key) {
    return mSpecLoader && mSpecLoader->IsAvailable(key);
}

bool cNQPersistSystem::IsPrefetchQueued(const cKRResKey& key) { return mSpecLoader && mSpecLoader->IsQueued(key); }

bool cNQPersistSystem::OnTick(uint32_t tick) {
    if (mSpecLoader) mSpecLoader->OnTick();
    if (GetCacheSegment()) FlushCacheSegment();
    // The comparison is strict: with an interval of 5000 the flush comes on the first tick that
    // reads more than 5000 ms. The timer restarts after the flush, so the time spent writing does
    // not count towards the next interval.
    if (mFlushInterval != 0 && mFlushTimer.GetElapsed() > mFlushInterval) {
        FlushSegments();
        mFlushTimer.Reset();
        mFlushTimer.Start();
    }
    return cKRSystemService::OnTick(tick);
}

bool cNQPersistSystem::OnIdle(uint32_t idle) {
    Notify(kNQEventBeforeCacheWork, kNoKey);
    const bool result = cKRPersistResourceManager::OnIdle(idle);
    Notify(kNQEventAfterCacheWork, kNoKey);
    return result;
}

bool cNQPersistSystem::PreAppShutdown(cIKRFrameWork*) {
    // Waiting first lets a background open finish before the segments are flushed. The loader then
    // stops before the caches go, so it cannot deliver into caches that are being dropped.
    WaitForBackgroundOpen();
    FlushSegments();
    StopSpecLoader();
    FlushUnusedCaches();
    DropCaches();
    return true;
}

bool cNQPersistSystem::Shutdown() {
    // The worker must be gone before the state it scans into is torn down.
    WaitForBackgroundOpen();
    mBackgroundThread.reset();
    mFlushTimer.Stop();
    std::vector<cKRAutoRef<cINQResourceListener>> listeners;
    {
        cKRAutoLock hold(mListenerLock);
        // The member list is emptied before anyone is told, so a listener that calls
        // RemoveListener from the callback finds nothing to erase. The local copy keeps the
        // listeners alive until the function returns.
        listeners = std::exchange(mListeners, {});
        for (cINQResourceListener* listener : listeners) listener->OnResourceEvent(kNQEventListenerRemoved, kNoKey);
    }
    StopSpecLoader();
    DropCaches();
    if (cIKRFrameWork* framework = KRGetFrameWork(); framework && mHookAdded) framework->RemoveHook(this);
    mHookAdded = false;
    {
        // The indexes and the held segments are emptied under one lock, so no other thread that
        // takes it sees an index naming a segment that is already released.
        cKRAutoLock hold(SegmentListLock());
        mGroupIndex.clear();
        mSegmentGroups.clear();
        mUnreadableSegments.clear();
        ClearHeldSegments();
    }
    cKRGroupResourceFile::ClearNameIndexes();
    return cKRPersistResourceManager::Shutdown();
}

// --- Events -----------------------------------------------------------------------------

void cNQPersistSystem::Notify(int32_t event, const cKRResKey& key) {
    // The lock stays held during the callbacks, so it must be re-entrant for a listener that adds
    // or removes listeners from within one. Other threads wait here until the whole copy has been
    // told, and a listener removed midway can still receive the current event.
    cKRAutoLock hold(mListenerLock);
    if (mListeners.empty()) return;
    // A listener may add or remove listeners while it is told: walk a copy.
    std::vector<cKRAutoRef<cINQResourceListener>> listeners(mListeners);
    for (cINQResourceListener* listener : listeners) listener->OnResourceEvent(event, key);
}

void cNQPersistSystem::AddListener(cINQResourceListener* listener) {
    if (!listener) return;
    cKRAutoLock hold(mListenerLock);
    // There is no check for duplicates: a listener added twice hears each event twice and needs
    // two removals. Only the new listener is told of the addition.
    mListeners.emplace_back(listener);
    listener->OnResourceEvent(kNQEventListenerAdded, kNoKey);
}

void cNQPersistSystem::RemoveListener(cINQResourceListener* listener) {
    if (!listener) return;
    // The list may hold the last reference, so this one keeps the listener alive for its final
    // event.
    cKRAutoRef<cINQResourceListener> keep(listener);
    cKRAutoLock hold(mListenerLock);
    auto it = std::find_if(mListeners.begin(), mListeners.end(),
                           [&](const cKRAutoRef<cINQResourceListener>& held) { return held.Get() == listener; });
    if (it != mListeners.end()) mListeners.erase(it);
    // Sent whether or not the listener was found in the list.
    listener->OnResourceEvent(kNQEventListenerRemoved, kNoKey);
}

bool cNQPersistSystem::FindCachedResource(const cKRResKey& key, uint32_t iid, void** out) {
    // Each search sends two events, and the second one tells the outcome.
    Notify(kNQEventBeforeCacheSearch, key);
    const bool found = cKRPersistResourceManager::FindCachedResource(key, iid, out);
    Notify(found ? kNQEventCacheHit : kNQEventCacheMiss, key);
    return found;
}

bool cNQPersistSystem::LoadResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                                    uint32_t value2, cIKRDBSegment* segment) {
    Notify(kNQEventBeforeLoad, key);
    const bool loaded = cKRPersistResourceManager::LoadResource(key, iid, out, value1, value2, segment);
    // Sent after a failed load too; the event does not carry the result.
    Notify(kNQEventAfterLoad, key);
    return loaded;
}

bool cNQPersistSystem::OpenRecordForKey(const cKRResKey& key, cIKRDBRecord** out, bool write) {
    Notify(kNQEventBeforeOpenRecord, key);
    const bool opened = cKRPersistResourceManager::OpenRecordForKey(key, out, write);
    Notify(kNQEventAfterOpenRecord, key);
    return opened;
}

// --- Caches -----------------------------------------------------------------------------

bool cNQPersistSystem::AddToCaches(const cKRResKey& key, cIKRPersistResource* resource) {
    if (!resource) return false;
    cKRAutoLock hold(CacheLock());
    // The filtered caches are asked before the general one, which would otherwise take their
    // resources. The first cache that accepts the key gets the resource, so it lands in one cache
    // only: a key refused by 4 and accepted by 3 does not reach 2 or 1. The base class is the
    // fallback when none accepts, as after DropCaches.
    for (size_t number : {4u, 3u, 2u, 1u}) {
        cIKRResourceCache* cache = mCaches[number - 1].Get();
        if (!cache || !cache->Accepts(key)) continue;
        cache->Insert(key, resource);
        return true;
    }
    return cKRPersistResourceManager::AddToCaches(key, resource);
}

void cNQPersistSystem::FlushCaches() {
    // Both events are sent outside the cache lock taken here, so listeners do not run under it.
    // Cache 4 is not flushed by this method.
    Notify(kNQEventBeforeCacheWork, kNoKey);
    {
        cKRAutoLock hold(CacheLock());
        for (size_t number : {2u, 3u, 1u})
            if (cIKRResourceCache* cache = mCaches[number - 1].Get()) cache->FlushUnused();
    }
    Notify(kNQEventAfterCacheWork, kNoKey);
}

void cNQPersistSystem::AgeCaches() {
    Notify(kNQEventBeforeCacheWork, kNoKey);
    {
        cKRAutoLock hold(CacheLock());
        // Caches 1 to 3 age; the fourth is the plain keyed cache.
        for (size_t number : {3u, 2u, 1u})
            if (cIKRResourceCache* cache = mCaches[number - 1].Get())
                static_cast<cKRResourceCache*>(cache)->Age(1, false, cKRResourceCache::kUnlimited);
    }
    Notify(kNQEventAfterCacheWork, kNoKey);
}

// --- Segments ---------------------------------------------------------------------------

std::string cNQPersistSystem::PathKey(const cKRString& path) {
    // In one pass what KRSetPathSeparators and MakeLower do (which folds up to a zero byte).
    std::string key;
    key.reserve(path.Length() + 1);  // room for the separator at the end
    key.assign(path.View());
    // Without a zero byte find returns npos, and min turns that into the full length. With one,
    // letters behind it keep their case, while separators are still converted.
    const size_t foldedEnd = std::min(key.find('\0'), key.size());
    for (size_t i = 0; i < key.size(); ++i) {
        char& c = key[i];
        if (KRIsPathSeparator(c))
            c = '\\';
        else if (i < foldedEnd)
            c = platform::FoldAscii(c);
    }
    // The closing separator makes "C:/Games/Data" and "c:\games\data\" the same key,
    // "c:\games\data\". It also lets a prefix ending in a separator match whole folder names only.
    // An empty path becomes "\".
    if (key.empty() || key.back() != '\\') key += '\\';
    return key;
}

bool cNQPersistSystem::AddSegmentFront(cIKRDBSegment* segment) {
    // Nothing is registered unless the base class accepts the segment.
    if (!cKRPersistResourceManager::AddSegmentFront(segment)) return false;
    cKRString path;
    const bool hasPath = segment->GetPath(path) && !path.IsEmpty();
    // A package file registered here is someone's content (the game's, a download): it is
    // read only, whatever the disk allows, so a fault while browsing can never damage it.
    // It is written only when the program saves into it, which reopens it for writing then
    // (KRReopenForWrite); one its owner opened for writing already stays so.
    RegisterSegment(segment, path, hasPath && (KRDirectoryExists(path) || segment->IsOpenForWrite()));
    return true;
}

bool cNQPersistSystem::AddScannedSegment(cIKRDBSegment* segment, bool writable) {
    // Calls the base method directly, because the override above would choose writability itself;
    // here the scanning caller decides it.
    if (!cKRPersistResourceManager::AddSegmentFront(segment)) return false;
    cKRString path;
    segment->GetPath(path);
    RegisterSegment(segment, path, writable);
    return true;
}

void cNQPersistSystem::RegisterSegment(cIKRDBSegment* segment, const cKRString& path, bool writable) {
    cKRAutoLock hold(SegmentListLock());
    segment->SetOpenOptions(1, writable);
    // A segment registered again keeps its ID and its place in the list; only its open options and
    // group index are renewed. IDs are handed out in rising order and not reused here.
    if (!HoldsSegment(segment)) {
        segment->SetSegmentID(mNextSegmentID++);
        HoldSegment(segment, path);
    }
    InvalidateSegmentGroups(segment);
    IndexSegmentGroups(segment);
}

void cNQPersistSystem::Unregister(cIKRDBSegment* segment) {
    cKRAutoLock hold(SegmentListLock());
    // Also protects the erase from mSegments below: if the segment were missing there, find_if
    // would return end(), and erasing that is undefined.
    if (!HoldsSegment(segment)) return;
    cKRString path;
    segment->GetPath(path);
    // The path must still be the one the segment was registered under, or its entry would stay in
    // the map. Several segments can share a key, so only the entry naming this segment goes, and
    // the loop stops because the erase invalidates the iterator.
    auto [first, last] = mPathMap.equal_range(PathKey(path));
    for (auto it = first; it != last; ++it) {
        if (it->second != segment) continue;
        mPathMap.erase(it);
        break;
    }
    mNameMaps.erase(segment->GetSegmentID());
    // The caller holds its own reference: erasing ours cannot destroy the segment here.
    mSegments.erase(std::find_if(mSegments.begin(), mSegments.end(),
                                 [&](const cKRAutoRef<cIKRDBSegment>& held) { return held.Get() == segment; }));
    mHeldSegments.erase(segment);
}

// These three containers describe the same set and have to change together; Unregister and
// ClearHeldSegments are the counterparts. No lock is taken here, so the caller must hold
// SegmentListLock.
void cNQPersistSystem::HoldSegment(cIKRDBSegment* segment, const cKRString& path) {
    mSegments.emplace_back(segment);
    mHeldSegments.insert(segment);
    mPathMap.emplace(PathKey(path), segment);
}

void cNQPersistSystem::ClearHeldSegments() {
    mSegments.clear();
    mHeldSegments.clear();
    mPathMap.clear();
}

bool cNQPersistSystem::RemoveSegment(cIKRDBSegment* segment) {
    // Unregister gives up the list's reference, so this one keeps the segment valid for the base
    // class call at the end.
    cKRAutoRef<cIKRDBSegment> keep(segment);
    {
        cKRAutoLock hold(SegmentListLock());
        // An unknown segment, or one already removed, ends here with nothing changed.
        if (!HoldsSegment(segment)) return false;
    }
    if (segment->IsOpen()) {
        // Resources of a segment that goes must not be served from the caches.
        cKRResKeyList keys;
        segment->GetRecordKeys(&keys, nullptr);
        for (const cKRResKey& key : keys) RemoveResource(key);
    }
    {
        // Index, file and registration go under a single hold of the lock, so other threads that
        // take it see the segment either complete or gone.
        cKRAutoLock hold(SegmentListLock());
        RemoveFromGroupIndex(segment);
        if (segment->IsOpen()) segment->Close();
        Unregister(segment);
    }
    return cKRPersistResourceManager::RemoveSegment(segment);
}

void cNQPersistSystem::RemoveAllSegments() {
    cKRAutoLock hold(SegmentListLock());
    // RemoveSegment erases from mSegments, so the loop needs a copy. The copy's references also
    // keep each segment alive for the Shutdown call after its removal. RemoveSegment takes the
    // lock again, which therefore has to be re-entrant.
    std::vector<cKRAutoRef<cIKRDBSegment>> segments(mSegments);
    for (cIKRDBSegment* segment : segments) {
        RemoveSegment(segment);
        segment->Shutdown();
    }
    mGroupIndex.clear();
    mSegmentGroups.clear();
    mUnreadableSegments.clear();
    ClearHeldSegments();
}

void cNQPersistSystem::RemoveSegmentsUnderPath(const char* prefix) {
    KR_ASSERT(prefix);
    cKRAutoLock hold(SegmentListLock());
    std::vector<cKRAutoRef<cIKRDBSegment>> segments(mSegments);
    // The prefix is compared as given with folded keys, so it must already be lower case with
    // backslashes: "c:\games\" matches "c:\games\data\", but "C:/Games/" does not. Without the
    // closing separator, "c:\games" would also match "c:\games2\". An empty prefix matches any
    // segment that reports a path.
    const std::string_view start(prefix);
    for (cIKRDBSegment* segment : segments) {
        cKRString path;
        if (!segment->GetPath(path)) continue;
        // The temporary key lives to the end of the whole condition, so the view into it stays
        // valid. A key shorter than the prefix gives a shorter substr and compares unequal.
        if (std::string_view(PathKey(path)).substr(0, start.size()) == start) RemoveSegment(segment);
    }
}

std::vector<cIKRDBSegment*> cNQPersistSystem::GetRegisteredSegments() {
    // The pointers carry no references, so they hold good only while the segments stay registered;
    // a caller can keep Lock held while using them.
    cKRAutoLock hold(SegmentListLock());
    std::vector<cIKRDBSegment*> segments;
    for (cIKRDBSegment* segment : mSegments) segments.push_back(segment);
    return segments;
}

bool cNQPersistSystem::FindSegmentByPath(const cKRString& path, cIKRDBSegment** out) {
    // The reference for the caller is added under the lock, before another thread can unregister
    // the segment. When nothing matches, out is left untouched. If several segments share the
    // path, any one of them may be returned.
    cKRAutoLock hold(SegmentListLock());
    auto it = mPathMap.find(PathKey(path));
    if (it == mPathMap.end()) return false;
    *out = it->second;
    (*out)->AddRef();
    return true;
}

bool cNQPersistSystem::Lock() {
    // The lock is the one the segment methods use. Each call needs a matching Unlock on the same
    // thread, and other threads' segment calls wait until then.
    SegmentListLock().Lock();
    return true;
}

bool cNQPersistSystem::Unlock() {
    SegmentListLock().Unlock();
    return true;
}

bool cNQPersistSystem::CreateMemoryRecord(uint32_t iid, void** out) {
    // The local reference ends on return, so the record lives on only through the one
    // QueryInterface hands out; if the interface is refused, the record goes away here.
    cKRAutoRef<cIKRUnknown> record(cKRDBMemoryRecord::Create());
    return record->QueryInterface(iid, out);
}
