#pragma once
#include "resdb/INQPersistDBSegment.h"
#include "resdb/KRDBSegmentPackedFile.h"
#include "resdb/KRResKeyMapping.h"
#include "resdb/KRResKeyTranslatorChain.h"

// The game's package segment: a packed file whose keys pass through the resource set's
// translators (unless the package declares itself untranslated with a 'PTBP' record) and
// whose changes are gathered in batches. While a batch is open nothing is written to the
// file; a compaction asked for meanwhile runs when the batch is committed.
class cNQPersistDBSegmentPackedFile final : public cKRDBSegmentPackedFile,
                                            public cINQPersistDBSegment,
                                            public cIKRResKeyMapper,
                                            public cIKRResKeyConverter {
public:
    static constexpr uint32_t kCLSID = 0x9af5e892;
    // A package holding a record with this key keeps its stored keys as they are.
    static constexpr cKRResKey kIdentityKey{0x50544250, 0, 0, 0};

    cNQPersistDBSegmentPackedFile();
    // The creation function of the class id: a new segment answering iid, or nothing left
    // alive when it does not.
    static bool Create(uint32_t iid, void** out);

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRDBSegment::AddRef(); }
    uint32_t Release() override { return cKRDBSegment::Release(); }

    // Overrides of the packed file.
    bool Open(bool read, bool write) override;
    bool Close() override;
    bool Flush() override;
    bool Compact() override;
    bool Shutdown() override;

    // cINQPersistDBSegment
    cIKRDBSegment* GetSegment() override { return cKRDBSegmentPackedFile::GetSegment(); }
    bool BeginBatch() override;
    bool IsInBatch() override;
    bool IsClean() override;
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
    bool ToStoredKey(const cKRResKey& in, cKRResKey& out) override;
    bool FromStoredKey(const cKRResKey& in, cKRResKey& out) override;
    bool SetTypeMode(uint32_t type, int32_t value) override;
    int32_t GetTypeMode(uint32_t type) override;

    // cIKRResKeyConverter
    uint32_t GetGroupValue() override { return mGroupValue; }
    void SetGroupValue(uint32_t value) override { mGroupValue = value; }

    bool IsIdentity() const { return mChain.IsIdentity(); }

private:
    ~cNQPersistDBSegmentPackedFile() override = default;

    bool mBatching = false;
    bool mDeleteWhenEmpty = false;
    bool mCompactionPostponed = false;
    uint32_t mGroup = 0;
    uint32_t mMode = 0;
    uint32_t mGroupValue = 0;
    cKRResKeyTranslatorChain mChain;
};
