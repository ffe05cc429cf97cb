#pragma once
#include "resdb/packagesets/INQPersistDBSegment.h"
#include "resdb/segments/KRDBSegmentDirectoryFiles.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/managers/KRResKeyTranslatorChain.h"

#include <vector>

// The game's resource-folder segment: a directory of files whose changes during a batch
// go to an overlay folder beside them (the directory's path with ".0" added) and reach
// the directory only when the batch is committed. Deletes during a batch are only noted,
// so the directory keeps every file until the commit; discarding the batch leaves the
// directory as it was and removes the overlay.
//
// The overlay folder holds a marker file written when the folder is made: a folder at
// that path is removed only when it carries the marker, so a batch never deletes what
// the program did not make. Keys of the packed file's directory type never take part in
// batches.
class cNQPersistDBSegmentDirectoryFiles final : public cKRDBSegmentDirectoryFiles,
                                                public cINQPersistDBSegment,
                                                public cIKRResKeyMapper {
public:
    static constexpr uint32_t kCLSID = 0x9af5e881;
    // Type of the packed file's directory records: always served by the directory itself.
    static constexpr uint32_t kDirectoryRecordType = 0xe86b1eef;
    // The file inside an overlay folder that shows the program made it.
    static constexpr const char* kOverlayMarkerName = "overlay-folder.marker";

    cNQPersistDBSegmentDirectoryFiles() = default;
    // Class factory: a new segment, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRDBSegmentDirectoryFiles::AddRef(); }
    uint32_t Release() override { return cKRDBSegmentDirectoryFiles::Release(); }

    // Commits an open batch first.
    bool Shutdown() override;
    // Flushes the overlay while a batch runs.
    bool Flush() override;
    // Messages go to the production log.
    void Report(const char* text) override;

    // One segment part answers all three interfaces.
    cIKRDBSegment* GetSegment() override { return static_cast<cIKRDBSegment*>(this); }
    // The directory's group for file names without one (mapper and directory alike).
    uint32_t GetGroup() override { return cKRDBSegmentDirectoryFiles::GetGroup(); }
    void SetGroup(uint32_t group) override { cKRDBSegmentDirectoryFiles::SetGroup(group); }

    // cINQPersistDBSegment
    bool BeginBatch() override;
    bool IsInBatch() override;
    bool IsClean() override;
    bool CommitBatch() override;
    bool DiscardBatch(bool keep) override;
    void SetDeleteWhenEmpty(bool on) override;

    // cIKRResKeyMapper: a folder's keys are never translated.
    uint32_t GetMode() override { return mMode; }
    void SetMode(uint32_t mode) override { mMode = mode; }
    void AddFromStoredTranslator(cIKRResKeyGroupMapper*) override {}
    void AddToStoredTranslator(cIKRResKeyGroupMapper*) override {}
    bool ToStoredKey(const cKRResKey& in, cKRResKey& out) override;
    bool FromStoredKey(const cKRResKey& in, cKRResKey& out) override;
    bool SetTypeMode(uint32_t type, int32_t value) override;
    int32_t GetTypeMode(uint32_t type) override;

    // The overlay folder of a directory path: ".0" added, inside the directory when the
    // path ends with a separator.
    static cKRString OverlayPath(const cKRString& directory);

protected:
    bool DoHasRecord(const cKRResKey& key) override;
    int32_t DoGetRecordSize(const cKRResKey& key) override;
    bool DoOpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) override;
    bool DoCreateRecord(const cKRResKey& key, cIKRDBRecord** record) override;
    bool DoCloseRecord(cIKRDBRecord* record) override;
    bool DoAbortRecord(cIKRDBRecord* record) override;
    bool DoDeleteRecord(const cKRResKey& key) override;
    int32_t DoReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) override;
    bool DoWriteRecord(const cKRResKey& key, const void* data, uint32_t size) override;
    uint32_t DoGetRecordCount(cIKRResKeyFilter* filter) override;
    uint32_t DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) override;

private:
    ~cNQPersistDBSegmentDirectoryFiles() override;

    // Whether the key is handled by the overlay (a batch runs and the type takes part).
    bool Batched(const cKRResKey& key) const { return mOverlay && key.mType != kDirectoryRecordType; }
    bool IsDeleted(const cKRResKey& key);
    void ForgetDeleted(const cKRResKey& key);
    // Marks a record of the overlay as this segment's, so that closing it comes back here.
    void Adopt(cIKRDBRecord* record);
    // A new overlay record holding a copy of the directory's record (when there is one).
    bool CopyIntoOverlay(const cKRResKey& key, cIKRDBRecord** record);
    // Makes the overlay folder with its marker, removing an earlier one of ours; false
    // (reported) when something else is at the path.
    bool PrepareOverlayFolder(const cKRString& path);
    // Removes the overlay folder when it carries the marker.
    void RemoveOverlayFolder(const cKRString& path);
    // Closes, shuts down and drops the overlay and removes its folder.
    void DropOverlay();
    bool CopyOverlayRecord(const cKRResKey& key);

    cKRDBSegmentDirectoryFiles* mOverlay = nullptr;  // one reference, during a batch
    cKRString mOverlayPath;
    std::vector<cKRResKey> mDeleted;
    bool mNeedsSort = false;
    bool mDeleteWhenEmpty = false;  // kept for the manager; a folder is never deleted
    uint32_t mMode = 0;
    cKRResKeyTranslatorChain mTypeModes;  // only its type modes are used
};
