#pragma once
#include "resdb/segments/KRDBSegmentRecord.h"

class cIKRDBSegmentPackedFile;

// What the record kinds of a packed file share: their kind number and the packed-file
// segment whose file holds their bytes (valid while the record is attached).
class cKRDBPackedFileRecordBase : public cKRDBSegmentRecord {
public:
    enum : uint32_t { kWindow = 1, kMemory = 2, kWritable = 3 };

    cKRDBPackedFileRecordBase(uint32_t kind, const cKRResKey& key, cIKRDBSegment* segment,
                              cIKRDBSegmentPackedFile* packed)
        : cKRDBSegmentRecord(key, segment, 1), mKind(kind), mPacked(packed) {}

    uint32_t GetKind() const { return mKind; }
    void Detach() override {
        cKRDBSegmentRecord::Detach();
        mPacked = nullptr;
    }

protected:
    cIKRDBSegmentPackedFile* Packed() const { return mPacked; }

private:
    uint32_t mKind;
    cIKRDBSegmentPackedFile* mPacked;
};
