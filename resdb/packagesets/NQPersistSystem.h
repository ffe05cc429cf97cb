#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWorkHook.h"
#include "framework/text/KRString.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/BQThread.h"
#include "framework/threads/BQTimer.h"
#include "resdb/packagesets/INQPersistSpecLoader.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/managers/KRGroupNameRegistry.h"
#include "resdb/managers/KRPersistResourceManager.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class cKRResourceCache;

// The game's resource manager: the framework's manager with what the game needs on top.
// It runs as system service 0x056B906E in the first band after the application
// directories, keeps four caches (objects, string sets, behaviour resources and the
// rest), tells listeners of loads, record opens and cache work, numbers and indexes the
// segments it registers, flushes its segments periodically when asked, and gives its
// caches their idle work. Its framework hook lets go of the caches at the start of
// shutdown, before the application and the other services stop.
class cNQPersistSystem final : public cKRPersistResourceManager,
                               public cINQPersistSystem,
                               public cIKRFrameWorkHook,
                               public cIKRGroupNameRegistry {
public:
    static constexpr int32_t kPriority = 1750001;
    // Id of the first registered segment; each registration takes the next.
    static constexpr uint32_t kFirstSegmentID = 5000;
    static constexpr size_t kCacheCount = 4;

    cNQPersistSystem();
    // A new manager's service part with one reference for the caller.
    static cNQPersistSystem* Make();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResourceManager::AddRef(); }
    uint32_t Release() override { return cKRPersistResourceManager::Release(); }

    // Service.
    int32_t GetServicePriority() override { return kPriority; }
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;
    bool OnIdle(uint32_t idle) override;
    // Called once by the creator after adding the service; true.
    bool Start();
    // The record stamp that the segment holding key reports; false when none holds it.
    bool GetKeyRecordStamp(const cKRResKey& key, uint32_t& stamp);
    // Removes every registered segment whose path, in the path map's form, begins with
    // prefix (given in that form).
    void RemoveSegmentsUnderPath(const char* prefix);

    // Overrides of the base.
    // Puts the segment first, then registers it: its write option, and when new a segment
    // id, a place in the segment list and the path map.
    bool AddSegmentFront(cIKRDBSegment* segment) override;
    bool AddSegment(cIKRDBSegment* segment) override { return AddSegmentFront(segment); }
    bool RemoveSegment(cIKRDBSegment* segment) override;
    bool OpenRecordForKey(const cKRResKey& key, cIKRDBRecord** out, bool write) override;
    bool FindCachedResource(const cKRResKey& key, uint32_t iid, void** out) override;
    // Offers the key to the behaviour, string-set and object caches before the general
    // cache 1, and only then to the base's own caches: the general caches take every key,
    // so asking them first would leave the typed caches empty.
    bool AddToCaches(const cKRResKey& key, cIKRPersistResource* resource) override;
    bool LoadResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2,
                      cIKRDBSegment* segment) override;

    // cINQPersistSystem
    cIKRPersistResourceManager* GetBase() override { return this; }
    void SetDefaultKind(int32_t kind) override { mDefaultKind = kind; }
    void FlushCaches() override;
    void AgeCaches() override;
    void RemoveAllSegments() override;
    bool Lock() override;
    bool Unlock() override;
    bool IsVersionSigPresent() override { return mVersionSigFound; }
    void AddListener(cINQResourceListener* listener) override;
    void RemoveListener(cINQResourceListener* listener) override;
    void SetFlushInterval(uint32_t interval) override { mFlushInterval = interval; }
    uint32_t GetFlushInterval() override { return mFlushInterval; }
    bool CreateMemoryRecord(uint32_t iid, void** out) override;
    void PauseSpecLoader() override;
    bool PrefetchResource(const cKRResKey& key, bool bypass, bool withDependencies, uint32_t priority,
                          uint32_t lifetime, uint32_t hold) override;
    bool GetPrefetchedResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2,
                               bool* held) override;
    bool IsPrefetchAvailable(const cKRResKey& key) override;
    bool IsPrefetchQueued(const cKRResKey& key) override;
    // The prefetch loader (null before Init, after shutdown or when it cannot be made).
    cINQPersistSpecLoader* GetSpecLoader() const { return mSpecLoader.Get(); }

    // Package sets and discovery.
    uint32_t GetSetId(const char* name) override;
    // Group names of resource names are set names: the group is the set id.
    uint32_t GetGroup(const char* name) override { return GetSetId(name); }
    bool OpenResources(uint32_t mask) override;
    void AddFolderFilter(uint32_t mask, const char* name) override;
    bool AddPackageFolder(const cKRString& folder, std::set<uint32_t>* groups) override;
    bool AddPackageFile(const cKRString& path) override;
    bool IsSetPresent(const cKRString& location, const char* name, int32_t kind) override;
    bool DeleteSet(const cKRString& name, bool onlyUserData) override;
    void MakeSegmentWritable(cIKRDBSegment* segment) override;
    bool CanWriteSegment(cIKRDBSegment* segment) override;
    bool GetSegmentLocation(cIKRDBSegment* segment, cKRString& out) override;
    bool OpenPackage(uint32_t iid, void** out, uint32_t mode, const cKRString& folder, const cKRString& name,
                     int32_t kind, bool addExtension) override;

    // Group index.
    bool SegmentHasGroup(cIKRDBSegment* segment, uint32_t group) override;
    void GetGroupSegments(uint32_t group, tNQSegmentList& out) override;
    bool RefreshSegment(cIKRDBSegment* segment) override;
    bool EnsureSegmentIndexed(cIKRDBSegment* segment, const cKRResKey& key, bool trustIndex) override;
    // Only the segments indexed under the key's group are asked.
    bool FindSegmentForKey(const cKRResKey& key, cIKRDBSegment** out) override;
    bool HasRecord(const cKRResKey& key) override;

    // Lookup, loading and saving.
    int32_t ScoreSegmentForKey(cIKRDBSegment* segment, const cKRResKey& key) override;
    bool OpenInBestSegment(const cKRResKey& key, uint32_t iid, void** out) override;
    bool OpenInBestGroupSegment(const cKRResKey& key, uint32_t iid, void** out) override;
    uint32_t ListGroupKeys(cKRResKeyList& out, uint32_t group) override;
    uint32_t ListGroupTypeKeys(cKRResKeyList& out, uint32_t group, uint32_t type) override;
    bool CopyRecord(const cKRResKey& sourceKey, cIKRDBSegment* source, const cKRResKey& targetKey,
                    cIKRDBSegment* target) override;
    bool ForEachSegmentKey(cIKRDBSegment* target, cIKRDBSegment* source, cIKRResKeyGroupMapper* mapper,
                           cIKRResKeyFilter* filter) override;
    bool SaveResourceInSegment(cIKRPersistResource* resource, cIKRDBSegment* segment) override;
    bool DeleteResource(const cKRResKey& key) override;
    bool CheckSegments(const std::vector<cINQPersistDBSegment*>& segments) override;
    bool SaveSegments(const std::vector<cINQPersistDBSegment*>& segments, bool backup) override;
    bool UndoSegmentChanges(const std::vector<cINQPersistDBSegment*>& segments) override;
    int32_t LoadResourceByKey(uint32_t type, cIKRGroupResourceFile* file, uint32_t instance, uint32_t iid,
                              void** out) override;
    bool OpenGroupRecord(cIKRGroupResourceFile* file, uint32_t type, uint32_t instance, uint32_t iid, void** out,
                         int32_t& status) override;
    bool WriteResourceRecord(cIKRGroupResourceFile* file, cIKRDBMemoryRecord* record, uint32_t type,
                             uint32_t instance, const char* name) override;
    int32_t SaveResourceToKey(cIKRPersistResource* resource, cIKRGroupResourceFile* file, uint32_t instance) override;
    bool SetResourceName(cIKRDBSegment* segment, const cKRResKey& key, const cKRString& name) override;
    bool GetResourceName(cIKRDBSegment* segment, const cKRResKey& key, cKRString& out) override;
    bool SaveResourceNames(cIKRDBSegment* segment) override;
    bool LoadOrCreateStringRef(const cKRResKey& key, uint32_t iid, void** out) override;
    bool OpenResourcesInBackground() override;
    void WaitForBackgroundOpen() override;
    bool GetSideCacheEntry(uint32_t tag, const cKRResKey& key, std::vector<uint32_t>& out) override;
    void SetSideCacheEntry(uint32_t tag, const cKRResKey& key, const std::vector<uint32_t>& data) override;
    // Runs of the background body so far.
    uint32_t GetBackgroundRuns() const { return mBackgroundRuns.load(); }

    // The framework hook: only the start of shutdown does work.
    bool PreFrameWorkInit(cIKRFrameWork*) override { return true; }
    bool PreAppInit(cIKRFrameWork*) override { return true; }
    bool PostAppInit(cIKRFrameWork*) override { return true; }
    // Flushes the segments and lets go of the caches.
    bool PreAppShutdown(cIKRFrameWork* framework) override;
    bool PostAppShutdown(cIKRFrameWork*) override { return true; }
    bool PostSystemServiceShutdown(cIKRFrameWork*) override { return true; }
    bool AbortiveQuit(cIKRFrameWork*) override { return true; }
    bool OnOtherStage(cIKRFrameWork*) override { return true; }

    // Entries the last scan found, by kind (1 package, 2 ".files" folder, 3 resource folder).
    uint32_t GetEntryCount(int32_t kind) const { return mEntryCounts[size_t(kind)]; }
    // State for the owner's statistics and for tests.
    int32_t GetDefaultKind() const { return mDefaultKind; }
    std::thread::id GetMainThreadId() const { return mMainThreadId; }
    // Registered segments in registration order (no references added).
    std::vector<cIKRDBSegment*> GetRegisteredSegments();
    // The registered segment whose path is path (compared as the path map keys it).
    bool FindSegmentByPath(const cKRString& path, cIKRDBSegment** out);
    // Group lists taken from the group cache, and computed by listing a segment's keys.
    uint32_t GetGroupListsReused() const { return mGroupListsReused; }
    uint32_t GetGroupListsComputed() const { return mGroupListsComputed; }
    // Listings that failed on a segment that could not be read.
    uint32_t GetGroupListsFailed() const { return mGroupListsFailed; }
    // Cache 1..4 (null when absent: before Init or after the start of shutdown).
    cIKRResourceCache* GetCache(size_t number) const;

    // The path map's key: lower case, backslash separators, one backslash at the end.
    static std::string PathKey(const cKRString& path);
    // The form under which a segment is remembered between runs: lower case, "/"
    // separators, no trailing "/", the user-data or game-data folder replaced by its macro.
    std::string MacroPath(const cKRString& path);
    // The set-name map's key: the name up to its first dot, ASCII letters folded.
    static std::string SetNameKey(std::string_view name);
    static void FoldSetNameKey(std::string_view name, std::string& key);
    // Sets up a new segment for its set: group, local group, origin mode, names found in
    // the package, string-package write modes and the instance matching rules.
    void SetUpSegment(const cKRString& path, const cKRString& name, uint32_t mode, int32_t kind,
                      cIKRDBSegment* segment);
    // Whether path lies under a folder of the id (the primary list first when overridden).
    bool UnderFolder(uint32_t id, const cKRString& path);

private:
    ~cNQPersistSystem() override;

    void CreateCaches();
    // Removes the caches from the base, purges and drops them.
    void DropCaches();
    void RegisterFactories();
    void StartSpecLoader();
    void StopSpecLoader();
    // Tells every listener, in registration order.
    void Notify(int32_t event, const cKRResKey& key);
    void FindVersionSig();
    // Forgets segment in the segment list and the path map (under the segment lock).
    void Unregister(cIKRDBSegment* segment);
    // The segment list, the set of its members and the path map, kept in step: a
    // registration asks whether a segment is held once per package, which a search of the
    // list made quadratic in the package count.
    bool HoldsSegment(cIKRDBSegment* segment) const { return mHeldSegments.count(segment) != 0; }
    void HoldSegment(cIKRDBSegment* segment, const cKRString& path);
    void ClearHeldSegments();
    // Registration after the base's list took the segment: open options, id, path map and
    // group list.
    void RegisterSegment(cIKRDBSegment* segment, const cKRString& path, bool writable);
    // AddSegmentFront for a scan entry, whose kind (and so its writable flag) the listing
    // already told: no look at the disk.
    bool AddScannedSegment(cIKRDBSegment* segment, bool writable);
    void EnterBuiltInSets();
    // Keys of the group's segments accepted by filter, each listed once.
    uint32_t ListKeys(cKRResKeyList& out, uint32_t indexGroup, uint32_t group, const uint32_t* type);
    static uint32_t BackgroundBody(void* manager);
    // Scans one folder (recursively when asked, not into filtered folder names) and
    // registers what it finds; created segments are appended to out when given.
    bool AddFolder(uint32_t mode, const cKRString& folder, bool recursive, const std::vector<std::string>* filters,
                   tNQSegmentList* out);
    static void KeepDamagedFile(cIKRDBSegment* segment);
    // Registers a segment found by the scan: carried over from the last scan, or new.
    void AddScannedEntry(uint32_t mode, const cKRString& path, const cKRString& name, int32_t kind, bool writable,
                         tNQSegmentList* out);
    void ScanCategory(uint32_t mask, uint32_t index);
    // The group cache file "Groups.cache" in the user-data folder.
    void ReadGroupsCache();
    void WriteGroupsCache();
    // Whether path holds the entries mGroupsCache holds now, as read at the scan's start.
    bool GroupsCacheUnchanged(const cKRString& path) const;
    // Reads the set names a package defines in its NREF and GLOB records.
    void ReadPackageSetNames(cIKRDBSegment* segment);
    void EnterSetName(std::string_view name, uint32_t id, bool replace);
    // GetSetId for a name given as a view (its key folded into a buffer kept for it).
    uint32_t SetIdOf(std::string_view name);
    // A new segment of the kind's class for path, set up (packages also given the group
    // translators) and initialised; null when it cannot be made or its Init fails.
    cKRAutoRef<cIKRDBSegment> MakeSegment(const cKRString& path, const cKRString& name, uint32_t mode, int32_t kind);
    void AddGroupTranslators(cIKRDBSegment* segment, uint32_t setId);
    // Group index (under the segment lock).
    using tGroupList = std::shared_ptr<std::vector<uint32_t>>;
    struct sGroupsCacheEntry {
        uint32_t time = 0;
        uint32_t setValue = 0;
        tGroupList groups;
    };
    void IndexSegmentGroups(cIKRDBSegment* segment);
    void InvalidateSegmentGroups(cIKRDBSegment* segment);
    std::vector<cIKRDBSegment*>& BuildGroupIndex(uint32_t group);
    // The segments indexed under the key's group (its type for resource-folder keys).
    std::vector<cIKRDBSegment*>& GroupListFor(const cKRResKey& key);
    void RemoveFromGroupIndex(cIKRDBSegment* segment);
    tGroupList LookupGroupsCache(const cKRString& path, uint32_t setValue);
    // The folders MacroPath names by a macro, normalised (none when unknown).
    struct sMacroRoots {
        std::optional<std::string> userData;
        std::array<std::optional<std::string>, 2> gameData;
    };
    static sMacroRoots FindMacroRoots();
    static std::string MacroPathUnder(const sMacroRoots& roots, const cKRString& path);
    // The scan's end forgets what a scan may keep because it changes no folder.
    void ForgetScanFolders();
    tGroupList NewGroupsCacheEntry(const cKRString& path, uint32_t setValue);
    // The file's modification time as the group cache stores it; 1 for a missing file.
    static uint32_t GetPathTime(const cKRString& path);
    static void AddKeyGroups(const cKRResKeyList& keys, uint32_t setValue, std::vector<uint32_t>& groups);
    // Resource names of one segment: by type, by (group, instance).
    using tNameMap = std::map<uint32_t, std::map<std::pair<uint32_t, uint32_t>, std::string>>;
    // The segment's name maps, read from its name-map records on first use; null when
    // they cannot be read (under the segment lock).
    tNameMap* LoadNameMaps(cIKRDBSegment* segment);

    bool mVersionSigFound = false;
    uint32_t mNextSegmentID = kFirstSegmentID;
    std::vector<cKRAutoRef<cIKRDBSegment>> mSegments;
    std::unordered_set<const cIKRDBSegment*> mHeldSegments;  // the members of mSegments
    std::array<cKRAutoRef<cIKRResourceCache>, kCacheCount> mCaches;
    int32_t mDefaultKind = 1;
    std::unordered_multimap<std::string, cIKRDBSegment*> mPathMap;
    cBQTimer mFlushTimer{cBQTimer::kMilliseconds};
    uint32_t mFlushInterval = 0;
    cBQCriticalSection mListenerLock;
    std::vector<cKRAutoRef<cINQResourceListener>> mListeners;
    std::thread::id mMainThreadId;
    bool mHookAdded = false;
    cKRAutoRef<cINQPersistSpecLoader> mSpecLoader;

    // Looked up by view: a name asked for needs no string of its own (the same hash as
    // std::hash<std::string>).
    struct sTextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, uint32_t, sTextHash, std::equal_to<>> mSetNames;
    std::string mSetNameKey;  // SetIdOf's folded key (under the segment lock)
    uint32_t mNextLocalSetNumber = 1;
    std::unordered_map<uint32_t, std::vector<cIKRDBSegment*>> mGroupIndex;  // references held by mSegments
    std::unordered_map<uint32_t, tGroupList> mSegmentGroups;
    // Segments (by id) whose keys could not be listed, with their file's time then: such a
    // segment is listed again only once its file has changed, not for every group index.
    std::unordered_map<uint32_t, uint32_t> mUnreadableSegments;
    std::unordered_map<std::string, sGroupsCacheEntry> mGroupsCache;
    // What "Groups.cache" held when the scan began (its path and its entries, copied), so
    // a scan that changed nothing does not write the same entries again.
    struct sGroupsCacheAsRead {
        std::string path;
        std::unordered_map<std::string, std::tuple<uint32_t, uint32_t, std::vector<uint32_t>>> entries;
    };
    std::optional<sGroupsCacheAsRead> mGroupsCacheAsRead;
    bool mScanning = false;
    // The folders of each id asked during a scan: resolving them again for every package
    // found cost more than the package's registration; a scan changes no folder.
    std::unordered_map<uint32_t, std::vector<cKRString>> mScanFolders;
    // The same for MacroPath's folders; and its last path and answer, since a package's
    // registration asks for the macro path of the same path up to three times.
    std::optional<sMacroRoots> mScanMacroRoots;
    std::optional<std::pair<std::string, std::string>> mLastMacroPath;
    std::array<uint32_t, 4> mEntryCounts{};
    std::unordered_map<std::string, cKRAutoRef<cIKRDBSegment>> mCarriedOver;
    std::unordered_map<std::string, cIKRDBSegment*> mCreatedThisScan;
    std::map<uint32_t, std::vector<std::string>> mFolderFilters;
    std::unique_ptr<cBQThread> mBackgroundThread;
    cBQCriticalSection mBackgroundLock;
    std::atomic<uint32_t> mBackgroundRuns{0};
    uint32_t mGroupListsReused = 0;
    uint32_t mGroupListsComputed = 0;
    uint32_t mGroupListsFailed = 0;
    std::unordered_map<uint32_t, tNameMap> mNameMaps;  // by segment id
    // The side cache: by tag, then by key. Loader threads may ask it too.
    cBQCriticalSection mSideCacheLock;
    std::map<uint32_t, std::map<cKRResKey, std::vector<uint32_t>>> mSideCache;
};
