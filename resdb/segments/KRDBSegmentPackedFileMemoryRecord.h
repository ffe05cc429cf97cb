#pragma once
#include "framework/com/KRRefCounted.h"
#include "resdb/segments/KRDBPackedFileRecordBase.h"

#include <atomic>
#include <cstdint>

// A shared, reference-counted copy of a record's bytes: readers of the same key share it.
class cKRDBPackedSharedBuffer final : public cKRRefCountedMT {
public:
    // A buffer of size bytes (contents undefined), count 0; null when memory runs out.
    static cKRDBPackedSharedBuffer* Create(uint32_t size);
    ~cKRDBPackedSharedBuffer() override { delete[] mBytes; }
    uint8_t* Bytes() { return mBytes; }
    uint32_t Size() const { return mSize; }

private:
    cKRDBPackedSharedBuffer() = default;
    uint32_t mSize = 0;
    uint8_t* mBytes = nullptr;
};

// A read-only view of a shared buffer: small plain records and decompressed records.
class cKRDBSegmentPackedFileMemoryRecord final : public cKRDBPackedFileRecordBase {
public:
    cKRDBSegmentPackedFileMemoryRecord(cKRDBPackedSharedBuffer* buffer, uint32_t size, const cKRResKey& key,
                                       cIKRDBSegment* segment, cIKRDBSegmentPackedFile* packed);

    bool ReadBytes(void* buffer, uint32_t length) override;
    // The bytes are shared with other readers: writing is refused.
    bool WriteBytes(const void*, uint32_t) override { return false; }
    uint32_t GetSize() override { return GetAccessMode() ? mSize : 0; }
    bool SetSize(uint32_t) override { return false; }
    uint32_t GetPosition() override { return GetAccessMode() ? mPosition : 0; }
    bool SeekAbsolute(uint32_t position) override;
    bool SeekRelative(int32_t offset) override;
    void Detach() override;

    cKRDBPackedSharedBuffer* GetBuffer() const { return mBuffer; }

protected:
    ~cKRDBSegmentPackedFileMemoryRecord() override;

private:
    cKRDBPackedSharedBuffer* mBuffer;
    uint32_t mPosition = 0;
    uint32_t mSize;
};
