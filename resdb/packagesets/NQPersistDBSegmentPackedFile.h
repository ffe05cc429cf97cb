#pragma once
#include "resdb/packagesets/INQPersistDBSegment.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/managers/KRResKeyTranslatorChain.h"

// The game's package segment: a packed file whose keys pass through the resource set's
// translators (unless the package declares itself untranslated with a 'PTBP' record), with
// per-type write modes for the resource manager, and whose changes are gathered in batches
// that are written or discarded as a whole. While a batch is open nothing is written to
// the file; a compaction asked for meanwhile runs when the batch is committed.
class cNQPersistDBSegmentPackedFile final : public cKRDBSegmentPackedFile,
                                            public cINQPersistDBSegment,
                                            public cIKRResKeyMapper,
                                            public cIKRResKeyConverter {
public:
    static constexpr uint32_t kCLSID = 0x9af5e892;
    // A package holding a record with this key keeps its stored keys as they are.
    static constexpr cKRResKey kIdentityKey{0x50544250, 0, 0, 0};

    cNQPersistDBSegmentPackedFile();
    // Class factory: a new segment, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRDBSegmentPackedFile::AddRef(); }
    uint32_t Release() override { return cKRDBSegmentPackedFile::Release(); }

    // Packed-file overrides.
    bool Open(bool read, bool write) override;
    // Ends a batch, then closes (which flushes).
    bool Close() override;
    // Holds the writes back while a batch runs.
    bool Flush() override;
    // Only noted while a batch runs; the commit compacts.
    bool Compact() override;
    bool Shutdown() override;
    // A written record tells the game's resource manager that this segment holds its key.
    bool CloseRecord(cIKRDBRecord* record) override;
    // Init again after a shutdown: the converter is set up anew.
    bool Init() override;
    bool GetPath(cKRString& path) override { return cKRDBSegmentPackedFile::GetPath(path); }
    bool SetPath(const cKRString& path) override { return cKRDBSegmentPackedFile::SetPath(path); }

    // cINQPersistDBSegment
    cIKRDBSegment* GetSegment() override { return static_cast<cIKRDBSegment*>(this); }
    bool BeginBatch() override;
    bool IsInBatch() override;
    bool IsClean() override { return !IsDirty(); }
    bool CommitBatch() override;
    bool DiscardBatch(bool keep) override;
    void SetDeleteWhenEmpty(bool on) override;

    // cIKRResKeyMapper
    uint32_t GetGroup() override { return mGroup; }
    void SetGroup(uint32_t group) override { mGroup = group; }
    uint32_t GetMode() override { return mMode; }
    void SetMode(uint32_t mode) override { mMode = mode; }
    void AddFromStoredTranslator(cIKRResKeyGroupMapper* translator) override;
    void AddToStoredTranslator(cIKRResKeyGroupMapper* translator) override;
    bool ToStoredKey(const cKRResKey& in, cKRResKey& out) override { return mChain.ToStored(in, out); }
    bool FromStoredKey(const cKRResKey& in, cKRResKey& out) override { return mChain.FromStored(in, out); }
    bool SetTypeMode(uint32_t type, int32_t value) override;
    int32_t GetTypeMode(uint32_t type) override;

    // cIKRResKeyConverter
    uint32_t GetGroupValue() override { return mGroupValue; }
    void SetGroupValue(uint32_t value) override { mGroupValue = value; }

    bool IsIdentity() const { return mChain.IsIdentity(); }

private:
    ~cNQPersistDBSegmentPackedFile() override = default;
    // Removes an emptied package from the manager and from the disk.
    void DeleteIfEmpty();

    bool mBatching = false;
    bool mDeleteWhenEmpty = false;
    bool mCompactionPostponed = false;
    uint32_t mGroup = 0;
    uint32_t mMode = 0;
    uint32_t mGroupValue = 0;
    cKRResKeyTranslatorChain mChain;
};
