#pragma once
#include "framework/text/KRString.h"
#include "resdb/segments/KRDBSegment.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// A read-only segment made of every packed resource file under one folder.
class cIKRDBSegmentPackedFileSet : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xe90f85f3;

    // The name pattern of the files ("*.dat" by default).
    virtual void SetFilter(const cKRString& filter) = 0;
    // Copies the records the filter accepts into a new packed file at path; the number
    // copied, or -1 when that file cannot be made.
    virtual int32_t MergeIntoFile(const cKRString& path, cIKRResKeyFilter* filter) = 0;
    // Copies the records the filter accepts, file by file, into target; the number copied.
    virtual uint32_t TransferRecords(cIKRDBSegment* target, cIKRResKeyFilter* filter) = 0;
    // The file segment that serves the key, with a reference; false when none does.
    virtual bool FindSegmentOfKey(const cKRResKey& key, cIKRDBSegment** segment) = 0;
    virtual uint32_t GetSegmentCount() = 0;
    // No reference added; null past the end.
    virtual cIKRDBSegment* GetSegment(uint32_t index) = 0;
    // Maps the key to the segment (replacing a mapping); null does nothing.
    virtual void SetKeySegment(const cKRResKey& key, cIKRDBSegment* segment) = 0;
    // The number of mappings removed.
    virtual uint32_t RemoveKey(const cKRResKey& key) = 0;
};

// Opening opens each matching file (the folder's own first, then each sub-folder depth
// first, in listing order) as a packed-file segment of its own; a key held by several
// files is served by the one opened last. Record reads are forwarded to that file.
class cKRDBSegmentPackedFileSet final : public cKRDBSegment, public cIKRDBSegmentPackedFileSet {
public:
    static constexpr uint32_t kCLSID = 0x090f8619;
    static constexpr const char* kDefaultFilter = "*.dat";

    cKRDBSegmentPackedFileSet();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRDBSegment::AddRef(); }
    uint32_t Release() override { return cKRDBSegment::Release(); }

    bool Init() override;
    bool Shutdown() override;
    // Reading only: false when write is asked, read is not, the folder is empty or no
    // file opens.
    bool Open(bool read, bool write) override;
    bool SetOpenOptions(uint8_t, uint8_t) override { return false; }
    bool IsOpen() override;
    bool IsOpenForWrite() override { return false; }
    bool Close() override;
    bool Flush() override { return true; }
    bool GetPath(cKRString& path) override;
    bool SetPath(const cKRString& path) override;
    uint32_t GetSegmentID() override;
    bool SetSegmentID(const uint32_t& id) override;
    void Destroy() override;

    void SetFilter(const cKRString& filter) override;
    int32_t MergeIntoFile(const cKRString& path, cIKRResKeyFilter* filter) override;
    uint32_t TransferRecords(cIKRDBSegment* target, cIKRResKeyFilter* filter) override;
    bool FindSegmentOfKey(const cKRResKey& key, cIKRDBSegment** segment) override;
    uint32_t GetSegmentCount() override;
    cIKRDBSegment* GetSegment(uint32_t index) override;
    void SetKeySegment(const cKRResKey& key, cIKRDBSegment* segment) override;
    uint32_t RemoveKey(const cKRResKey& key) override;

protected:
    ~cKRDBSegmentPackedFileSet() override;

    bool DoHasRecord(const cKRResKey& key) override;
    // 0, not -1, for a key no file holds.
    int32_t DoGetRecordSize(const cKRResKey& key) override;
    bool DoOpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) override;
    bool DoCreateRecord(const cKRResKey&, cIKRDBRecord**) override { return false; }
    bool DoCloseRecord(cIKRDBRecord* record) override;
    bool DoAbortRecord(cIKRDBRecord* record) override;
    bool DoDeleteRecord(const cKRResKey&) override { return false; }
    int32_t DoReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) override;
    bool DoWriteRecord(const cKRResKey&, const void*, uint32_t) override { return false; }
    // The number of distinct keys; the filter is not consulted.
    uint32_t DoGetRecordCount(cIKRResKeyFilter* filter) override;
    // Every file's keys in opening order: a key held by two files is listed twice.
    uint32_t DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) override;
    uint32_t DoGetSegmentStamp() override { return 0; }

private:
    // Keys hash by their instance word.
    struct sInstanceHash {
        size_t operator()(const cKRResKey& key) const { return key.mInstance; }
    };
    static constexpr size_t kInitialBuckets = 100;

    // The file segment of a key while the set is open; null otherwise.
    cIKRDBSegment* SegmentOf(const cKRResKey& key);
    // A packed-file segment for path, opened for reading; null when it does not open.
    // failed becomes true when the component system refused to make one.
    cIKRDBSegment* OpenFile(const cKRString& path, bool& refused);
    void CloseFiles();

    bool mInitialized = false;
    uint32_t mSegmentId = 0;
    cKRString mFolder;
    cKRString mFilter;
    bool mOpen = false;
    std::vector<cIKRDBSegment*> mFiles;  // one reference each
    std::unordered_map<cKRResKey, cIKRDBSegment*, sInstanceHash> mKeyMap;
};
