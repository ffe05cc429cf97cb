#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <set>
#include <vector>

class cKRString;
class cIKRDBSegment;
class cIKRDBMemoryRecord;
class cIKRGroupResourceFile;
class cIKRPersistResource;
class cIKRPersistResourceManager;
class cIKRResKeyFilter;
class cIKRResKeyGroupMapper;
class cINQPersistDBSegment;

// Segments handed out with a reference each.
using tNQSegmentList = std::vector<cKRAutoRef<cIKRDBSegment>>;

// Category masks of OpenResources: each nibble selects one group of the game's folders.
inline constexpr uint32_t kNQCategoryObjects = 0x0000000f;
inline constexpr uint32_t kNQCategoryMaterials = 0x000000f0;
inline constexpr uint32_t kNQCategoryUserData = 0x00000f00;
inline constexpr uint32_t kNQCategoryText = 0x0000f000;
inline constexpr uint32_t kNQCategorySound = 0x000f0000;
inline constexpr uint32_t kNQCategoryDownloads = 0x00f00000;
// Everything but the user-data folder: what the background opening scans.
inline constexpr uint32_t kNQCategoryGame = 0xffff00ff;

// Origin modes a segment's key mapper carries.
inline constexpr uint32_t kNQOriginRegistered = 0;
inline constexpr uint32_t kNQOriginUserData = 1;
inline constexpr uint32_t kNQOriginGame = 2;

// Kinds of the entries a scan registers: package files, ".files" folders, resource folders.
inline constexpr int32_t kNQKindPackage = 1;
inline constexpr int32_t kNQKindFilesFolder = 2;
inline constexpr int32_t kNQKindResourceFolder = 3;

// The group of resource-folder segments; their keys are also indexed by type.
inline constexpr uint32_t kNQResourceFolderGroup = 0x1c0532fa;

// Status codes of the load and save operations.
inline constexpr int32_t kNQStatusOk = 0;
inline constexpr int32_t kNQStatusFailed = -1;
inline constexpr int32_t kNQStatusWriteFailed = -91;
inline constexpr int32_t kNQStatusQueryFailed = -92;
inline constexpr int32_t kNQStatusNoWritableSegment = -94;
inline constexpr int32_t kNQStatusNotWritable = -96;
inline constexpr int32_t kNQStatusMissingArgument = -97;
inline constexpr int32_t kNQStatusNotFound = -98;

// What a resource-event listener is told, with the key it concerns (all zero for the
// events that concern no key).
enum eNQResourceEvent : int32_t {
    kNQEventListenerAdded = 0,
    kNQEventListenerRemoved = 1,  // also sent to every listener when the manager shuts down
    kNQEventBeforeLoad = 2,
    kNQEventAfterLoad = 3,
    kNQEventBeforeOpenRecord = 4,
    kNQEventAfterOpenRecord = 5,
    kNQEventBeforeCacheSearch = 6,
    kNQEventCacheHit = 7,
    kNQEventCacheMiss = 8,
    kNQEventBeforeCacheWork = 9,  // before the caches are flushed, aged or given idle time
    kNQEventAfterCacheWork = 10,
};

// Told of the game resource manager's work, on the thread that caused it, under the
// manager's listener lock.
class cINQResourceListener : public cIKRUnknown {
public:
    virtual void OnResourceEvent(int32_t event, const cKRResKey& key) = 0;
};

// The game's resource manager as the rest of the program sees it: system service
// 0x056B906E, reached through this interface or through cIKRPersistResourceManager.
class cINQPersistSystem : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x9af5e924;

    // The base-interface part of the same object (no reference added).
    virtual cIKRPersistResourceManager* GetBase() = 0;
    // Kind given to package sets outside the neighborhood folder.
    virtual void SetDefaultKind(int32_t kind) = 0;
    // FlushUnused on the string-set, object and default caches, between events 9 and 10.
    virtual void FlushCaches() = 0;
    // One unforced ageing pass of list 0 of each ageing cache, between events 9 and 10.
    virtual void AgeCaches() = 0;
    // Removes and shuts down every registered segment, each once.
    virtual void RemoveAllSegments() = 0;
    // Hold and leave the segment lock across several calls.
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
    // Whether the game's "Version.sig" was found at start.
    virtual bool IsVersionSigPresent() = 0;
    // Adds a reference and sends event 0 before returning.
    virtual void AddListener(cINQResourceListener* listener) = 0;
    // Drops the listener when registered; sends it event 1 in any case.
    virtual void RemoveListener(cINQResourceListener* listener) = 0;
    // Periodic flush of the segments (milliseconds; 0 = never).
    virtual void SetFlushInterval(uint32_t interval) = 0;
    virtual uint32_t GetFlushInterval() = 0;
    // A new in-memory record open for reading and writing, answered as iid.
    virtual bool CreateMemoryRecord(uint32_t iid, void** out) = 0;

    // The prefetch loader made at Init (cINQPersistSpecLoader); without one, a prefetch
    // answers true and does nothing, and a get loads directly.
    // Drops the loader's queued work.
    virtual void PauseSpecLoader() = 0;
    virtual bool PrefetchResource(const cKRResKey& key, bool bypass, bool withDependencies, uint32_t priority,
                                  uint32_t lifetime, uint32_t hold) = 0;
    // The held prefetch of key, else a direct uncached load; held tells which.
    virtual bool GetPrefetchedResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                                       uint32_t value2, bool* held) = 0;
    virtual bool IsPrefetchAvailable(const cKRResKey& key) = 0;
    virtual bool IsPrefetchQueued(const cKRResKey& key) = 0;

    // Package sets and discovery.
    // The set id of a file or set name (compared without case up to the first dot); an
    // unknown name gets the next id valid for this run.
    virtual uint32_t GetSetId(const char* name) = 0;
    // Finds and registers the packages and resource folders of the categories in mask.
    virtual bool OpenResources(uint32_t mask) = 0;
    // A recursive scan of the category does not descend into folders of this name.
    virtual void AddFolderFilter(uint32_t mask, const char* name) = 0;
    // Registers one ".package" file (or refreshes it when registered).
    virtual bool AddPackageFile(const cKRString& path) = 0;
    // Registers every package below folder; groups receives the groups of their keys.
    virtual bool AddPackageFolder(const cKRString& folder, std::set<uint32_t>* groups) = 0;
    // Kind 0 any segment, 1 packed files, 2 and 3 folders; an empty location takes any.
    virtual bool IsSetPresent(const cKRString& location, const char* name, int32_t kind) = 0;
    // Removes the set's segments (only those found in the user-data folder when asked)
    // and deletes their files.
    virtual bool DeleteSet(const cKRString& name, bool onlyUserData) = 0;
    virtual void MakeSegmentWritable(cIKRDBSegment* segment) = 0;
    virtual bool CanWriteSegment(cIKRDBSegment* segment) = 0;
    virtual bool GetSegmentLocation(cIKRDBSegment* segment, cKRString& out) = 0;
    // The segment of set name in folder, made and registered when it does not exist yet:
    // kind 1 a package file, 2 a ".files" folder, 3 a resource folder, 0 the kind the
    // folder calls for (packages in the neighborhood folder, else the default kind). With
    // addExtension the kind's extension is appended to name. Answered as iid.
    virtual bool OpenPackage(uint32_t iid, void** out, uint32_t mode, const cKRString& folder, const cKRString& name,
                             int32_t kind, bool addExtension) = 0;

    // Group index.
    virtual bool SegmentHasGroup(cIKRDBSegment* segment, uint32_t group) = 0;
    // Appends the segments that hold keys of group, folders before packed files.
    virtual void GetGroupSegments(uint32_t group, tNQSegmentList& out) = 0;
    // Recomputes a registered segment's groups, or registers it.
    virtual bool RefreshSegment(cIKRDBSegment* segment) = 0;
    virtual bool EnsureSegmentIndexed(cIKRDBSegment* segment, const cKRResKey& key, bool trustIndex) = 0;

    // Lookup, loading and saving.
    // 0..4: how well the segment suits a new or changed record of key.
    virtual int32_t ScoreSegmentForKey(cIKRDBSegment* segment, const cKRResKey& key) = 0;
    // The best-scoring segment of all, or of the key's group, answered as iid.
    virtual bool OpenInBestSegment(const cKRResKey& key, uint32_t iid, void** out) = 0;
    virtual bool OpenInBestGroupSegment(const cKRResKey& key, uint32_t iid, void** out) = 0;
    // Keys of the group (of one type) over all its segments, each listed once.
    virtual uint32_t ListGroupKeys(cKRResKeyList& out, uint32_t group) = 0;
    virtual uint32_t ListGroupTypeKeys(cKRResKeyList& out, uint32_t group, uint32_t type) = 0;
    virtual bool CopyRecord(const cKRResKey& sourceKey, cIKRDBSegment* source, const cKRResKey& targetKey,
                            cIKRDBSegment* target) = 0;
    virtual bool ForEachSegmentKey(cIKRDBSegment* target, cIKRDBSegment* source, cIKRResKeyGroupMapper* mapper,
                                   cIKRResKeyFilter* filter) = 0;
    // Writes the resource under its key into segment, or into the best segment of its group.
    virtual bool SaveResourceInSegment(cIKRPersistResource* resource, cIKRDBSegment* segment) = 0;
    virtual bool DeleteResource(const cKRResKey& key) = 0;
    // Begins a batch on each segment not yet in one; false at the first failure.
    virtual bool CheckSegments(const std::vector<cINQPersistDBSegment*>& segments) = 0;
    // Commits every batch; on failure discards them and puts back the files backed up.
    virtual bool SaveSegments(const std::vector<cINQPersistDBSegment*>& segments, bool backup) = 0;
    virtual bool UndoSegmentChanges(const std::vector<cINQPersistDBSegment*>& segments) = 0;
    // Status codes kNQStatus...
    virtual int32_t LoadResourceByKey(uint32_t type, cIKRGroupResourceFile* file, uint32_t instance, uint32_t iid,
                                      void** out) = 0;
    virtual bool OpenGroupRecord(cIKRGroupResourceFile* file, uint32_t type, uint32_t instance, uint32_t iid,
                                 void** out, int32_t& status) = 0;
    virtual bool WriteResourceRecord(cIKRGroupResourceFile* file, cIKRDBMemoryRecord* record, uint32_t type,
                                     uint32_t instance, const char* name) = 0;
    virtual int32_t SaveResourceToKey(cIKRPersistResource* resource, cIKRGroupResourceFile* file,
                                      uint32_t instance) = 0;

    // Resource names, kept per segment and resource type and stored in the segment's
    // name-map records; a folder segment names a resource by its file's name.
    virtual bool SetResourceName(cIKRDBSegment* segment, const cKRResKey& key, const cKRString& name) = 0;
    virtual bool GetResourceName(cIKRDBSegment* segment, const cKRResKey& key, cKRString& out) = 0;
    // Writes the segment's name maps into it, one record per resource type.
    virtual bool SaveResourceNames(cIKRDBSegment* segment) = 0;
    // The cached resource of key, else a new string reference (group, instance) added to
    // the caches; answered as iid.
    virtual bool LoadOrCreateStringRef(const cKRResKey& key, uint32_t iid, void** out) = 0;

    // Background opening of the game's own categories: one worker at a time; a call while
    // it runs starts nothing and answers true.
    virtual bool OpenResourcesInBackground() = 0;
    // Waits for the worker to end (at once when none runs or on the worker itself).
    virtual void WaitForBackgroundOpen() = 0;

    // A cache of small blocks of words per key, grouped by a tag, kept in memory for the
    // run. It only spares loads: a missing entry is never an error. Setting an empty block
    // drops the entry.
    virtual bool GetSideCacheEntry(uint32_t tag, const cKRResKey& key, std::vector<uint32_t>& out) = 0;
    virtual void SetSideCacheEntry(uint32_t tag, const cKRResKey& key, const std::vector<uint32_t>& data) = 0;
};

// The running game resource manager as a system service; false (out untouched) when
// there is none.
bool NQGetPersistSystem(cINQPersistSystem** out);
