#pragma once
#include "framework/text/KRString.h"
#include "framework/threads/KRRandom.h"
#include "framework/threads/KRTimerObject.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/managers/KRPersistDBSegment.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class cKRDBSegmentDirectoryFilesRecord;
class cKRResTypeExtensionMap;

// The DB segment over the files directly inside one directory. Each file is one resource;
// its key comes from its name (the instance, and the group when it differs from the
// segment's, in hexadecimal) and its extension (the type, through the type-extension map
// that the "CN_DBSDF" configuration entries fill). One scan at Open builds the key list,
// which a cache segment may keep between runs; Refresh, on demand or on a timer, keeps it
// in step with the directory. A key has one writer or any number of readers at a time.
//
// All key entries are guarded by the segment's lock, also for the operations of
// cIKRPersistDBSegment and for the refresh timer, which runs on the timer thread. The
// timer holds a reference while it is scheduled: Shutdown (or switching auto refresh off)
// stops it.
class cKRDBSegmentDirectoryFiles : public cKRDBSegment, public cIKRPersistDBSegment {
public:
    static constexpr uint32_t kCLSID = 0xa079ce1b;
    // Type of the key-list cache record in the cache segment.
    static constexpr uint32_t kCacheRecordType = 0xa079ce1b;
    static constexpr uint32_t kDefaultRefreshSeconds = 120;
    static constexpr uint32_t kMinimumRefreshSeconds = 15;
    // Longest file name a cached key list may hold.
    static constexpr uint32_t kMaxCachedNameLength = 255;
    // Class name of the configuration entries in the name map.
    static constexpr const char* kConfigClassName = "CN_DBSDF";

    cKRDBSegmentDirectoryFiles();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRDBSegment::AddRef(); }
    uint32_t Release() override { return cKRDBSegment::Release(); }

    // cIKRDBSegment (Init, Shutdown, Open, GetPath and SetPath also serve cIKRPersistDBSegment)
    bool Init() override;
    bool Shutdown() override;
    bool Open(bool read, bool write) override;
    // The auto-open read and write flags: a record operation on a closed segment opens it.
    bool SetOpenOptions(uint8_t autoRead, uint8_t autoWrite) override;
    bool IsOpen() override;
    bool IsOpenForWrite() override;
    bool Close() override;
    bool Flush() override { return true; }
    bool GetPath(cKRString& path) override;
    bool SetPath(const cKRString& path) override;
    uint32_t GetSegmentID() override;
    // Also the group id while that is 0.
    bool SetSegmentID(const uint32_t& id) override;
    void Destroy() override;

    // cIKRPersistDBSegment
    cIKRDBSegment* GetSegment() override { return static_cast<cIKRDBSegment*>(this); }
    const cKRString* GetLocation() override { return &mDirectory; }
    void SetGroup(uint32_t group) override;
    uint32_t GetGroup() override;
    cIKRResTypeExtensionMap* GetTypeExtensionMap() override;
    bool CloneTypeExtensionMap(cIKRResTypeExtensionMap** out) override;
    bool AddTypeExtension(uint32_t type, const cIKRString& extension) override;
    void SetNameParsing(bool hexPrefixNames, bool hexSuffixNames) override;
    void SetFileNameAsInstanceId(bool on) override;
    bool GetStoredFileName(const cKRResKey& key, cIKRString& out) override;
    bool GetFullPath(const cKRResKey& key, cIKRString& out) override;
    bool GetKeyFromFileName(const cIKRString& name, const cIKRString& extension, cKRResKey& key) override;
    bool IsResourceFile(const cIKRString& path) override;
    bool MakeUniqueKey(uint32_t type, cKRResKey& key) override;
    uint32_t GetFileNames(cKRString* names, uint32_t capacity) override;
    void SetNameMapper(cIKRDBFileNameMapper* mapper) override;
    cIKRDBFileNameMapper* GetNameMapper() override;
    bool GetAutoRefresh() override;
    bool SetAutoRefresh(bool on, uint32_t seconds) override;
    bool Refresh() override;
    void SetMatchAnyHighInstance(bool on) override;
    void SetHighInstanceFallsBackToZero(bool on) override;
    void Report(const char*) override {}
    bool OpenRecordForWrite(const cKRResKey& key, cIKRDBRecord** record) override;
    bool OpenRecordInternal(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) override;
    bool BuildKeyList() override;
    bool UpdateFileEntry(const cIKRString& fileName, bool add) override;
    bool GetFileNameFromKey(const cKRResKey& key, cIKRString& name, cIKRString& extension) override;
    bool GetFileNameForNewKey(const cKRResKey& key, cIKRString& name, cIKRString& extension) override;

    void SetRequireWriteDirectory(bool on) { mRequireWriteDirectory = on; }
    uint32_t GetRefreshInterval() const { return mRefreshInterval; }
    // Whether the refresh timer is scheduled.
    bool IsRefreshTimerRunning() { return mTimer.IsRunning(); }

protected:
    ~cKRDBSegmentDirectoryFiles() override;

    bool DoHasRecord(const cKRResKey& key) override;
    int32_t DoGetRecordSize(const cKRResKey& key) override;
    bool DoOpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) override;
    bool DoCreateRecord(const cKRResKey& key, cIKRDBRecord** record) override;
    bool DoCloseRecord(cIKRDBRecord* record) override;
    bool DoAbortRecord(cIKRDBRecord* record) override;
    bool DoDeleteRecord(const cKRResKey& key) override;
    int32_t DoReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) override;
    bool DoWriteRecord(const cKRResKey&, const void*, uint32_t) override { return false; }
    uint32_t DoGetRecordCount(cIKRResKeyFilter* filter) override;
    uint32_t DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) override;
    uint32_t DoGetSegmentStamp() override { return 0; }
    bool DoGetRecordStamp(const cKRResKey& key, uint32_t& stamp) override;

    // Passes a formatted message to Report.
    void ReportFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    struct sEntry {
        cKRResKey key;
        cKRString fileName;  // relative to the directory
        std::vector<cKRDBSegmentDirectoryFilesRecord*> open;  // each holds a reference
    };
    // What a wildcard high-instance lookup found for an instance.
    struct sHighInstance {
        bool found = false;
        uint32_t highInstance = 0;
    };
    using EntryMap = std::map<cKRResKey, sEntry, cKRResKeyLess>;

    // Opens a closed segment with the auto-open flags.
    void EnsureOpen();
    sEntry* FindEntry(const cKRResKey& key);
    void ForgetHighInstance(uint32_t instance) { mHighInstances.erase(instance); }
    // Adds the type-extension pairs the "CN_DBSDF" entries give for the group; false when
    // they cannot be enumerated.
    bool ApplyConfiguration();
    // The directory's file names in a stable order; false when the directory is missing.
    bool ListFiles(std::vector<cKRString>& names);
    // Reads the key list from the cache segment; true when it was whole and current.
    bool ReadKeyListCache(uint32_t stamp);
    void WriteKeyListCache(uint32_t stamp);
    cKRResKey CacheKey() const;
    // Splits a file name into stem and extension (without its dot).
    static void SplitFileName(const cIKRString& fileName, cKRString& stem, cKRString& extension);
    bool KeyOfFileName(const cIKRString& fileName, cKRResKey& key);
    // Commits or aborts an open record and drops it from its entry.
    bool FinishRecord(cIKRDBRecord* record, bool commit);
    void DropAllRecords();
    void StartRefreshTimer(bool restart);
    void StopRefreshTimer();
    static void OnRefreshTimer(uintptr_t segment);

    EntryMap mEntries;
    std::unordered_map<uint32_t, sHighInstance> mHighInstances;
    bool mInitialized = false;
    bool mRequireWriteDirectory = false;
    uint32_t mNextInstance = 1;
    uint32_t mOpenState = 0;
    bool mAutoOpenRead = false;
    bool mAutoOpenWrite = false;
    cKRString mDirectory;
    uint32_t mGroupId = 0;
    uint32_t mSegmentId = 0;
    bool mHexPrefixNames = true;
    bool mHexSuffixNames = false;
    bool mFileNameAsInstanceId = false;
    cKRResTypeExtensionMap* mTypeMap;  // one reference
    cIKRDBFileNameMapper* mMapper = nullptr;
    bool mMatchAnyHighInstance = false;
    bool mHighInstanceFallsBackToZero = false;
    bool mAutoRefresh = false;
    uint32_t mRefreshInterval = kDefaultRefreshSeconds;
    cKRTimerObject mTimer;
    cKRRandom mRandom;
};
